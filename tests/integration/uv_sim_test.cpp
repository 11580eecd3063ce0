// The UV glass procedures against orbane-sim through a pseudo-terminal: the UV365H calibration brings the
// glass's F365 onto its certified emission (far off before), the UV256 calibration brings its F256
// intensity between 480 and 630 nm to two thirds of F365 (0.55 before), the UV365 peak on white asks
// first and measures only on yes; a stop ends each procedure within one reply time, an unplugged
// instrument ends it naming the step with nothing sent afterwards, a reference file that cannot serve
// ends it before the first command; and the same through orbane-cli calibrate uv365h | uv256 | uv-peak.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "calibration/eepromimage.h"
#include "calibration/protocolfiles.h"
#include "calibration/referenceemission.h"
#include "calibration/uvcalibration.h"
#include "link/eeprommap.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

using namespace orbane;
using namespace orbane::calibration;

namespace {

// The simulator's noise (control "noise F", 1 = its default): an F365 or F256 pixel scatters by 0.15 %
// of its signal plus a read noise of 6 counts over the UV gain 16 (0.375 counts). Where the glass's
// certified emission is at least a tenth of its peak (440..517 nm) the sensor counts at least 80 there,
// so one reading scatters by at most sqrt(0.15² + (0.375 / 80 x 100)²) % = 0.49 %. A calibrated reading
// carries its own scatter and that of the average of n = 3 readings behind its factor:
// sigma <= 0.49 % x sqrt(1 + 1/3) = 0.57 %. We allow 4 sigma at the worst nm and 1 sigma on the mean.
constexpr double kSigmaF365 = 0.0057;
// An intensity over 480..630 nm sums 151 nm, dominated by the ~25 independent pixels of 480..530 nm:
// its scatter is below 0.57 % / sqrt(25) = 0.12 %; the F256:F365 ratio of a check divides two such
// sums made with a ratio from two more: sigma <= 0.12 % x 2 = 0.24 %. We allow 4 sigma.
constexpr double kSigmaRatio = 0.0024;

class Uv : public SimSessionTest {
protected:
    void SetUp() override {
        SimSessionTest::SetUp();
        // Pauses (220 ms after each of ~290 writes) and time-outs at a tenth; the simulator answers at
        // once (--speed 0).
        link().setTimeScale(0.1);
        sim.control("sample uv-glass");
        QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEF365F256.txt"),
                    port.home.filePath(QString::fromLatin1(kReferenceEmissionFile)));
        ASSERT_TRUE(run.connect());
        const ReferenceResult ref = readReferenceEmission(port.home.path());
        ASSERT_TRUE(ref.ok && !ref.reference.fallback);
        reference = ref.reference;
    }

    std::uint32_t peek(std::uint32_t address, int bytes) {
        const QByteArray a = sim.control(QStringLiteral("peek %1 %2").arg(address, 0, 16).arg(bytes).toLatin1());
        const QList<QByteArray> f = a.mid(a.indexOf("ok peek")).trimmed().split(' ');
        EXPECT_EQ(f.size(), 4) << a.constData();
        return f.value(3).toUInt(nullptr, 16);
    }
    std::vector<std::uint32_t> uvTable() {
        std::vector<std::uint32_t> t;
        for (std::uint32_t k = 0; k < 288; ++k)
            t.push_back(peek(kUV365HTable + 4 * k, 4));
        return t;
    }
    // Worst and mean relative deviation of the glass's F365 from its certificate where the certificate is
    // at least a tenth of its peak, between 440 and 698 nm.
    std::pair<double, double> f365Deviation() {
        const acquisition::MeasureResult m = measure("FS10000");
        EXPECT_TRUE(m.ok) << m.text().toStdString();
        double worst = 0, sum = 0;
        int count = 0;
        for (int nm = 440; nm <= 698; ++nm) {
            const double ref = reference.at(nm);
            if (ref < 0.1 * reference.at(445))
                continue;
            const double d = std::fabs(static_cast<double>(ORBANE.spectrumPoint(m.curve, nm)) / ref - 1);
            worst = std::max(worst, d);
            sum += d;
            ++count;
        }
        EXPECT_GT(count, 70);
        return {worst, sum / std::max(1, count)};
    }
    // F256 : F365 of the glass, each summed over 480..630 nm.
    double f256ToF365() {
        auto band = [this](const QByteArray &command) {
            const acquisition::MeasureResult m = measure(command);
            EXPECT_TRUE(m.ok) << m.text().toStdString();
            double s = 0;
            for (int nm = 480; nm <= 630; ++nm)
                s += static_cast<double>(ORBANE.spectrumPoint(m.curve, nm));
            return s;
        };
        const double f365 = band("FS10000");
        return band("FS00000") / f365;
    }
    // Stops as soon as a status beginning with prefix is shown; the time of the stop goes to *at.
    void stopAt(const QString &prefix, QElapsedTimer *at) {
        QObject::connect(&run, &CalibrationRun::statusChanged, &run, [this, prefix, at](const QString &t) {
            if (t.startsWith(prefix) && !at->isValid()) {
                at->start();
                run.stop();
            }
        });
    }
    QString protocolFile(const QString &suffix) { return run.protocolFolder() + QStringLiteral("/12345") + suffix; }

    CalibrationRun run{session()};
    UvOutputs out;
    ReferenceEmission reference;
};

TEST_F(Uv, UV365HBringsTheGlassOntoItsCertifiedEmission) {
    const auto [worstBefore, meanBefore] = f365Deviation();
    sim.received();
    // What the instrument received before the first factor (the simulator keeps the last 256 commands).
    QStringList beforeWrites;
    QObject::connect(&run, &CalibrationRun::statusChanged, &run, [&](const QString &t) {
        if (t == QLatin1String("Write Hamamatsu Calibration to EEPROM..."))
            beforeWrites = sim.received();
    });
    const Result r = UV365HSpectralCalibration(run, out);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    const auto [worstAfter, meanAfter] = f365Deviation();
    EXPECT_LT(worstAfter, 4 * kSigmaF365);
    EXPECT_LT(meanAfter, kSigmaF365);
    // The factory-default table reads the glass at 82 % of its certificate, with a ripple.
    EXPECT_GT(meanBefore, 0.1);
    EXPECT_GT(worstBefore, 10 * worstAfter);
    RecordProperty("f365_worst_before", QString::number(worstBefore).toStdString());
    RecordProperty("f365_mean_before", QString::number(meanBefore).toStdString());
    RecordProperty("f365_worst_after", QString::number(worstAfter).toStdString());
    RecordProperty("f365_mean_after", QString::number(meanAfter).toStdString());

    // The defaults are restored before the first factor is written.
    EXPECT_TRUE(beforeWrites.contains(QStringLiteral("ED 02"))) << beforeWrites.join(QLatin1String("; ")).toStdString();
    for (const QString &s : beforeWrites)
        EXPECT_FALSE(s.startsWith(QLatin1String("Ep 71"))) << s.toStdString();
    // The readings' integration-time code (the simulator's F365 point-by-point block: IT 7, UV 7, IR 4).
    EXPECT_EQ(peek(kUV365ITAddress, 2), 4u * 256 + 7 * 16 + 7);
    EXPECT_EQ(peek(0x57F00 + 2 * link::EE_WLRES, 2), 0u);
    EXPECT_EQ(peek(0x57F00 + 2 * link::EE_SUBSTRATE, 2), 0u);
    for (int item = SpectralWavelengths; item <= SpectralTestMeasured; ++item)
        EXPECT_TRUE(run.checkLists().checked(CheckList::Spectral, item)) << item;
    EXPECT_FALSE(run.checkLists().checked(CheckList::Spectral, SpectralUV256));
    EXPECT_GT(out.IntGlasEdit.toDouble(), 0.0) << out.IntGlasEdit.toStdString();
    EXPECT_TRUE(QFile::exists(protocolFile(QStringLiteral("_ORBANE_UV365H.txt"))));
}

TEST_F(Uv, UV256BringsF256ToTwoThirdsOfF365AndWritesTheIntegrals) {
    const double before = f256ToF365();
    const Result r = UV256IntensityCalibration(run, out);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    const double after = f256ToF365();
    EXPECT_NEAR(after, 2.0 / 3.0, 4 * kSigmaRatio * 2.0 / 3.0);
    EXPECT_NEAR(before, 0.55, 4 * kSigmaRatio); // the sensor's F256 response before the ratio
    RecordProperty("f256_to_f365_before", QString::number(before).toStdString());
    RecordProperty("f256_to_f365_after", QString::number(after).toStdString());
    const std::uint32_t ratio = peek(k256F365Address, 4);
    EXPECT_EQ(QString::number(ratio), out.F256zuF365Edit);
    EXPECT_NEAR(ratio, 10000 * (2.0 / 3.0) / 0.55, 10000 * 4 * kSigmaRatio);
    EXPECT_NEAR(peek(kF365IntUvAddress, 4), out.IntVisF365Edit.toDouble() * 100, 1.0);
    EXPECT_NEAR(peek(kF256IntUvAddress, 4), out.IntVis256Edit.toDouble() * 100, 1.0);
    // The "2/3" series is the F256 average times the ratio.
    const ChartModel &chart = session().ResChart;
    ASSERT_EQ(chart.series(17).title, QStringLiteral("2/3"));
    ASSERT_EQ(chart.series(17).points.size(), chart.series(16).points.size());
    const auto &avg = chart.series(16).points[445 - 310];
    EXPECT_NEAR(chart.series(17).points[445 - 310].y(), avg.y() * ratio / 10000.0, 1e-9);
    EXPECT_GT(avg.y(), 100.0);
    EXPECT_TRUE(run.checkLists().checked(CheckList::Spectral, SpectralUV256));
    EXPECT_TRUE(QFile::exists(protocolFile(QStringLiteral("_ORBANE_UV256.txt"))));
}

TEST_F(Uv, StopEndsEachProcedureWithinOneReplyTime) {
    struct Case {
        const char *at;
        std::function<Result()> procedure;
    };
    const Case cases[] = {
        {"Read spectral curve F365 FC1(2x)", [&] { return UV365HSpectralCalibration(run, out); }},
        {"Write 4", [&] { return UV365HSpectralCalibration(run, out); }},
        {"Read spectral curve F256 (2x)", [&] { return UV256IntensityCalibration(run, out); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        QElapsedTimer stopped;
        const QMetaObject::Connection watch =
            QObject::connect(&run, &CalibrationRun::statusChanged, &run, [&](const QString &t) {
                if (t.startsWith(QLatin1String(c.at)) && !stopped.isValid()) {
                    stopped.start();
                    run.stop();
                }
            });
        const std::uint32_t ratioBefore = peek(kF256IntUvAddress, 4);
        const Result r = c.procedure();
        const qint64 took = stopped.isValid() ? stopped.elapsed() : -1;
        QObject::disconnect(watch);
        EXPECT_TRUE(r.stopped) << r.text().toStdString();
        EXPECT_GE(took, 0);
        EXPECT_LT(took, 1000); // the instrument's reply time
        EXPECT_FALSE(run.checkLists().checked(CheckList::Spectral, SpectralTestMeasured));
        if (QByteArray(c.at).contains("F256")) {
            // Between the F365 reference and the ratio the instrument holds unity; nothing else changed.
            EXPECT_EQ(peek(k256F365Address, 4), 10000u);
            EXPECT_EQ(peek(kF256IntUvAddress, 4), ratioBefore);
        }
    }
}

TEST_F(Uv, StopDuringTheFactorWritesLeavesDefaultsBeyondThePixelsWritten) {
    QElapsedTimer at;
    stopAt(QStringLiteral("Write 5"), &at); // the middle pass has reached 500 nm
    sim.control("reset");                   // factory defaults: the reference the table is compared with
    const std::vector<std::uint32_t> defaults = uvTable();
    sim.received();
    const Result r = UV365HSpectralCalibration(run, out);
    ASSERT_TRUE(r.stopped) << r.text().toStdString();
    const QStringList sent = sim.received();
    int written = 0;
    for (const QString &s : sent)
        written += s.startsWith(QLatin1String("Ep 71")) ? 1 : 0;
    const std::vector<std::uint32_t> now = uvTable();
    int changed = 0;
    for (size_t k = 0; k < now.size(); ++k)
        changed += now[k] != defaults[k] ? 1 : 0;
    EXPECT_GT(written, 10);
    EXPECT_LT(written, 288);
    EXPECT_EQ(changed, written); // every write is a pixel of its own in the middle pass
    EXPECT_EQ(now[287], defaults[287]);
    EXPECT_FALSE(run.checkLists().checked(CheckList::Spectral, SpectralFactorsWritten));
}

TEST_F(Uv, InstrumentUnpluggedMidProcedureEndsNamingTheStepAndSendsNothingMore) {
    struct Case {
        const char *at;
        const char *step;
        std::function<Result()> procedure;
    };
    const Case cases[] = {
        {"Write 45", "Write Hamamatsu Calibration to EEPROM", [&] { return UV365HSpectralCalibration(run, out); }},
        {"Read spectral curve F256 (2x)", "Read spectral curve F256",
         [&] { return UV256IntensityCalibration(run, out); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        ASSERT_TRUE(link().openPort());
        ASSERT_TRUE(run.connect());
        bool pulled = false;
        const QMetaObject::Connection watch =
            QObject::connect(&run, &CalibrationRun::statusChanged, &run, [&](const QString &t) {
                if (t.startsWith(QLatin1String(c.at)) && !pulled) {
                    pulled = true;
                    sim.control("fault disconnect 3");
                }
            });
        const Result r = c.procedure();
        QObject::disconnect(watch);
        ASSERT_FALSE(r.ok);
        EXPECT_FALSE(r.stopped);
        EXPECT_TRUE(r.error.contains(QStringLiteral("lost during \"%1\"").arg(QLatin1String(c.step))))
            << r.text().toStdString();
        // The instrument comes back (after 2 s): the ended procedure sends it nothing.
        sim.received();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 2600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(sim.received().isEmpty());
        link().closePort();
    }
}

TEST_F(Uv, ReferenceFileThatCannotServeEndsTheRunBeforeTheFirstCommand) {
    const QString path = port.home.filePath(QString::fromLatin1(kReferenceEmissionFile));
    const struct {
        QByteArray bytes;
        const char *says;
    } cases[] = {{QByteArray("\x7F"
                             "ELF\x02\x01\x01\0\0\0",
                             10),
                  "not a text file"},
                 {"nm\tA\tB\tE\r\n440\t0\t0\t0.3\r\n", "no emission at 441 nm"},
                 {"nm\tA\tB\tE\r\n445\t0\t0\tnan\r\n", "not a value"}};
    for (const auto &c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        sim.received();
        const Result r = UV365HSpectralCalibration(run, out);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.says))) << r.text().toStdString();
        EXPECT_TRUE(sim.received().isEmpty());
    }
}

TEST_F(Uv, PeakOnWhiteMeasuresOnlyAfterYesAndKeepsTheEmission) {
    sim.control("sample white");
    sim.received();
    Result r = UV365Peak(
        run, [] { return false; }, out);
    EXPECT_TRUE(r.stopped);
    for (const QString &s : sim.received())
        EXPECT_FALSE(s.startsWith(QLatin1String("FS")) || s == QLatin1String("Ce")) << s.toStdString();
    EXPECT_FALSE(run.checkLists().checked(CheckList::White, WhiteUv365Peak));

    r = UV365Peak(
        run, [] { return true; }, out);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    const QStringList sent = sim.received();
    EXPECT_GT(sent.indexOf(QStringLiteral("Ce")), sent.indexOf(QStringLiteral("FS10000")));
    EXPECT_GE(sent.indexOf(QStringLiteral("FS10000")), 0);
    EXPECT_GT(out.IntWEdit.toDouble(), 0.0) << out.IntWEdit.toStdString();
    EXPECT_TRUE(run.checkLists().checked(CheckList::White, WhiteUv365Peak));
    EXPECT_TRUE(QFile::exists(protocolFile(QStringLiteral("_ORBANE_UVPEAK.txt"))));
}

TEST_F(Uv, CommandLineCalibratesTheGlassAndThePeak) {
    link().closePort();
    const QString home = port.home.path();
    auto cli = [&](const QStringList &args, QString *text) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORBANE_TIME_SCALE"), QStringLiteral("0.1"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBANE_CLI_EXE), QStringList{QStringLiteral("--home"), home, QStringLiteral("--port"),
                                                            sim.link, QStringLiteral("calibrate")} +
                                                    args);
        EXPECT_TRUE(p.waitForFinished(90000));
        *text = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    };
    QString text;
    EXPECT_EQ(cli({QStringLiteral("uv365h"), QStringLiteral("--avg"), QStringLiteral("2")}, &text), 0)
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("glass-integral="))) << text.toStdString();
    EXPECT_EQ(cli({QStringLiteral("uv256")}, &text), 0) << text.toStdString();
    const QRegularExpressionMatch ratio = QRegularExpression(QStringLiteral("ratio=(\\d+)")).match(text);
    ASSERT_TRUE(ratio.hasMatch()) << text.toStdString();
    EXPECT_EQ(ratio.captured(1).toUInt(), peek(k256F365Address, 4));
    ASSERT_TRUE(link().openPort());
    const auto [worst, mean] = f365Deviation();
    EXPECT_LT(worst, 4 * kSigmaF365 * 1.25); // two readings behind the factors: sqrt(1 + 1/2) / sqrt(1 + 1/3)
    EXPECT_NEAR(f256ToF365(), 2.0 / 3.0, 4 * kSigmaRatio * 2.0 / 3.0);
    link().closePort();
    sim.control("sample white");
    EXPECT_EQ(cli({QStringLiteral("uv-peak"), QStringLiteral("--yes")}, &text), 0) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("white-integral="))) << text.toStdString();
    for (const char *suffix :
         {"_ORBANE_UV365H.txt", "_ORBANE_UV256.txt", "_ORBANE_UVPEAK.txt", "_ORBANE_F365H.bmp", "_ORBANE_256.bmp"})
        EXPECT_TRUE(QFile::exists(home + QStringLiteral("FACTORYCALIBRATION/12345") + QLatin1String(suffix))) << suffix;
}

} // namespace
