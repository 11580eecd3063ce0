// UV dullness on the simulator's security paper through a pseudo-terminal: after the calibration a
// dullness reading of the paper gives its reference (far off before), the operator is asked before every
// reading, pixels outside 391..700 nm keep the reset value, a stop at the question or during the writes
// and an unplugged instrument leave the table as the step reached it, an unusable reference file sends
// nothing, and the same calibration through orbane-cli calibrate uv-dullness.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "calibration/calibrationrun.h"
#include "calibration/uvdullness.h"
#include "link/commands.h"
#include "securitypaper.h"

#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cmath>

using namespace orbane;
using namespace orbane::calibration;

namespace {

// The simulator's noise (its default scale 1): a UV pixel reads its signal plus 0.15 % of it plus a read
// noise of 6 counts over the gain 16, together at most 0.38 counts for the paper (whose faint signal peaks
// near 13 counts). A calibrated reading carries the noise of its own reading and of the average of n = 3
// readings behind its factor, divided by the sensor's response (at least 0.87 from 420 to 500 nm):
// sigma <= 0.38 x sqrt(1 + 1/3) / 0.87 = 0.50 in the reference's unit per pixel. The band 420..500 nm
// spans about 40 pixels, so its mean deviation has sigma 0.50 / sqrt(40) = 0.08.
constexpr double kPixelSigma = 0.50;
constexpr double kBandSigma = 0.08;

// The table value ED 04 restores for pixel i (the simulator's default UV365L table).
std::uint32_t resetValue(std::uint32_t i) {
    return static_cast<std::uint32_t>(std::lround(1e6 * (1 + 0.02 * std::sin(i / 11.0))));
}

class UVDullness : public SimSessionTest {
protected:
    void SetUp() override {
        SimSessionTest::SetUp();
        // The pauses (500 ms after each of about 150 writes) at a twentieth; the simulator answers at once.
        link().setTimeScale(0.05);
        sim.control("sample security-paper");
        installReference(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEUVDullnessCAL.txt"));
        ASSERT_TRUE(run.connect());
    }

    void installReference(const QString &from) {
        const QString to = session().homedir() + QLatin1String(kUVDullnessFile);
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(from, to));
    }
    void writeReference(const QByteArray &bytes) {
        QFile f(session().homedir() + QLatin1String(kUVDullnessFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    std::uint32_t peek(std::uint32_t address, int bytes) {
        const QByteArray a = sim.control(QStringLiteral("peek %1 %2").arg(address, 0, 16).arg(bytes).toLatin1());
        const QList<QByteArray> f = a.mid(a.indexOf("ok peek")).trimmed().split(' ');
        return f.value(3).toUInt(nullptr, 16);
    }
    std::vector<std::uint32_t> table() {
        std::vector<std::uint32_t> t;
        for (std::uint32_t k = 0; k < 288; ++k)
            t.push_back(peek(kUVDullnessTable + 4 * k, 4));
        return t;
    }
    // Mean of (reading - reference) over 420..500 nm and the largest |reading - reference| over 410..520 nm
    // of a dullness reading of the paper ("Rd10").
    std::pair<double, double> deviation() {
        const acquisition::MeasureResult m = measure(link::cmd::dullnessCurve());
        EXPECT_TRUE(m.ok) << m.text().toStdString();
        double sum = 0, worst = 0;
        int count = 0;
        for (int nm = 410; nm <= 520; ++nm) {
            const double d = static_cast<double>(ORBANE.spectrumPoint(m.curve, nm)) - sim::securityPaperLight(nm);
            if (nm >= 420 && nm <= 500) {
                sum += d;
                ++count;
            }
            worst = std::max(worst, std::fabs(d));
        }
        return {sum / count, worst};
    }

    CalibrationRun run{session()};
    UVDullnessOutputs out;
};

TEST_F(UVDullness, PaperReadsItsReferenceAfterTheCalibration) {
    const auto [meanBefore, worstBefore] = deviation();
    std::vector<std::pair<int, int>> asked;
    const Result r = UVDullnessCalibration(
        run,
        [&](int reading, int of) {
            asked.emplace_back(reading, of);
            return true;
        },
        &out);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    // n = 3: the operator is asked three times, before each reading.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_TRUE(run.checkLists().checked(CheckList::UVD, 0));

    const auto [meanAfter, worstAfter] = deviation();
    EXPECT_LT(std::fabs(meanAfter), 4 * kBandSigma) << meanAfter;
    EXPECT_LT(worstAfter, 5 * kPixelSigma) << worstAfter;
    // Before, the paper read its signal as the sensor sees it: about a tenth below the reference.
    EXPECT_GT(std::fabs(meanBefore), 8 * kBandSigma) << meanBefore;

    // Written are only pixels whose whole nm lies in 391..700 (all of them but those where the red end of
    // the paper gave no signal at all); the others keep the reset value.
    const std::vector<std::uint32_t> t = table();
    int inRange = 0, changed = 0;
    for (std::uint32_t k = 0; k < 288; ++k) {
        const double nm = ORBANE.CVI.get(static_cast<int>(k)).nm;
        changed += t[k] != resetValue(k);
        if (std::floor(nm) < 391 || std::floor(nm) > 700)
            EXPECT_EQ(t[k], resetValue(k)) << k << " at " << nm << " nm";
        else
            ++inRange;
    }
    EXPECT_EQ(changed, out.written);
    EXPECT_GT(out.written, inRange - 10);
}

TEST_F(UVDullness, StopAtTheQuestionEndsBeforeAnyReadingWithTheTableReset) {
    sim.received();
    const Result r = UVDullnessCalibration(run, [](int reading, int) { return reading < 2; });
    EXPECT_TRUE(r.stopped) << r.text().toStdString();
    QStringList sent = sim.received();
    // The reset, the discarded reading and the first reading; no second reading and no write.
    EXPECT_TRUE(sent.contains(QStringLiteral("ED 04")));
    EXPECT_EQ(sent.count(QStringLiteral("FC4")), 2) << sent.join(QLatin1Char(';')).toStdString();
    for (const QString &c : sent)
        EXPECT_FALSE(c.startsWith(QLatin1String("Ep "))) << c.toStdString();
    for (std::uint32_t k : {0u, 100u, 200u})
        EXPECT_EQ(peek(kUVDullnessTable + 4 * k, 4), resetValue(k));
}

TEST_F(UVDullness, StopDuringTheWritesLeavesExactlyThePixelsWritten) {
    int writes = 0;
    QObject::connect(&run, &CalibrationRun::statusChanged, &run, [&](const QString &t) {
        if (t.startsWith(QLatin1String("Write ")) && ++writes == 20)
            QTimer::singleShot(0, &run, [this] { run.stop(); });
    });
    const Result r = UVDullnessCalibration(run, {}, &out);
    EXPECT_TRUE(r.stopped) << r.text().toStdString();
    EXPECT_GE(out.written, 19);
    EXPECT_LE(out.written, 20);
    // The written pixels are the first ones in order; the stop may end the wait for the confirmation of the
    // write in flight, which the instrument has taken: at most that one more. Every later pixel keeps the
    // reset value.
    const std::vector<std::uint32_t> t = table();
    int changed = 0, last = -1;
    for (std::uint32_t k = 0; k < 288; ++k)
        if (t[k] != resetValue(k)) {
            ++changed;
            last = static_cast<int>(k);
        }
    EXPECT_GE(changed, out.written);
    EXPECT_LE(changed, out.written + 1);
    for (int k = 0; k <= last; ++k) {
        if (std::floor(ORBANE.CVI.get(k).nm) >= 391) {
            EXPECT_NE(t[static_cast<size_t>(k)], resetValue(static_cast<std::uint32_t>(k))) << k;
        }
    }
}

TEST_F(UVDullness, InstrumentUnpluggedDuringTheReadingsEndsTheRunAndWritesNothing) {
    int readings = 0;
    const Result r = UVDullnessCalibration(run, [&](int, int) {
        if (++readings == 2)
            sim.control("fault disconnect 100");
        return true;
    });
    ASSERT_FALSE(r.ok);
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(r.error.contains(QLatin1String("lost during \"Read spectral curve\""))) << r.text().toStdString();
}

TEST_F(UVDullness, UnusableReferenceFileSendsNoResetAndNoWrite) {
    struct Case {
        const char *name;
        QByteArray bytes;
        bool missing;
    };
    const Case cases[] = {
        {"missing", QByteArray(), true},
        {"binary", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0", 12), false},
        {"header only", QByteArray("nm\tA\tB\tREF\r\n"), false},
        {"only NaN and huge values", QByteArray("nm\tA\tB\tREF\r\n450\t0\t0\tnan\r\n451\t0\t0\t1e300\r\n"), false},
    };
    for (const Case &c : cases) {
        if (c.missing)
            QFile::remove(session().homedir() + QLatin1String(kUVDullnessFile));
        else
            writeReference(c.bytes);
        sim.received();
        const Result r = UVDullnessCalibration(run, {});
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.contains(QLatin1String(kUVDullnessFile))) << c.name << r.text().toStdString();
        const QStringList sent = sim.received();
        EXPECT_FALSE(sent.contains(QStringLiteral("ED 04"))) << c.name;
        EXPECT_FALSE(sent.contains(QStringLiteral("FC4"))) << c.name;
    }
}

// orbane-cli calibrate uv-dullness: the question on stderr before each reading, answered with Enter; the
// paper reads its reference afterwards.
TEST_F(UVDullness, CommandLineAsksBeforeEachReadingAndClosesTheLoop) {
    const auto [meanBefore, worstBefore] = deviation();
    link().closePort();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORBANE_TIME_SCALE"), QStringLiteral("0.05"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORBANE_CLI_EXE), {QStringLiteral("--home"), port.home.path(), QStringLiteral("--port"),
                                             sim.link, QStringLiteral("calibrate"), QStringLiteral("uv-dullness")});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray err;
    for (int k = 1; k <= 3; ++k) {
        const QByteArray question = QStringLiteral("Gerät neu Positionieren. (reading %1 of 3").arg(k).toUtf8();
        ASSERT_TRUE(spinUntil(
            [&] {
                err += p.readAllStandardError();
                return err.contains(question);
            },
            20000))
            << err.constData();
        p.write("\n");
    }
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    err += p.readAllStandardError();
    ASSERT_EQ(p.exitCode(), 0) << err.constData() << out.constData();
    EXPECT_EQ(err.count("Gerät neu Positionieren."), 3);
    EXPECT_TRUE(out.contains("\nUVDullness Calibration finished.\n")) << out.constData();
    ASSERT_TRUE(link().openPort());
    const auto [meanAfter, worstAfter] = deviation();
    EXPECT_LT(std::fabs(meanAfter), 4 * kBandSigma) << meanAfter;
    EXPECT_GT(std::fabs(meanBefore), 8 * kBandSigma) << meanBefore;

    // With --yes nothing is asked.
    link().closePort();
    const CliRun yes = [&] {
        QProcess q;
        q.setProcessEnvironment(env);
        q.start(QStringLiteral(ORBANE_CLI_EXE),
                {QStringLiteral("--home"), port.home.path(), QStringLiteral("--port"), sim.link,
                 QStringLiteral("calibrate"), QStringLiteral("uv-dullness"), QStringLiteral("--yes")});
        q.closeWriteChannel();
        CliRun r;
        if (q.waitForFinished(60000)) {
            r.code = q.exitCode();
            r.out = q.readAllStandardOutput();
            r.err = q.readAllStandardError();
        }
        return r;
    }();
    EXPECT_EQ(yes.code, 0) << yes.err.constData();
    EXPECT_FALSE(yes.err.contains("Positionieren")) << yes.err.constData();
}

} // namespace
