// The white tile against orbane-sim through a pseudo-terminal: the whole sequence closes the loop (a VIS
// measurement of the tile reads 99 % afterwards, the check reports the real deviation), a stop during the
// readings leaves the VIS table as it was, a stop during the writes leaves exactly the pixels written,
// a lost instrument ends the run naming the step, a failed LED power stops the sequence, the F365 offset
// goes before each LED as a two's complement word, and the same
// sequence through orbane-cli calibrate white.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "calibration/calibrationrun.h"
#include "calibration/eepromimage.h"
#include "calibration/ledpower.h"
#include "calibration/protocolfiles.h"
#include "calibration/white.h"
#include "link/commands.h"
#include "link/eeprommap.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace orbane;
using namespace orbane::calibration;

namespace {

// The simulator's noise (control "noise F", 1 = its default): a pixel's reading scatters by 0.15 % of
// the signal plus a read noise of 6 counts over the gain 2^step, and the instrument's own step search
// puts every pixel at >= 1500 counts, so one reading's relative scatter is at most
// sqrt(0.0015^2 + 0.004^2) = 0.43 %. A calibrated reading carries that of its own reading and of the
// average of n = 3 readings behind its factor: sigma <= 0.43 % x sqrt(1 + 1/3) = 0.49 % of 99.
constexpr double kSigma = 0.0049 * 99;

class White : public SimSessionTest {
protected:
    void SetUp() override {
        SimSessionTest::SetUp();
        // The program's pauses (200 ms after each of 288 writes) and time-outs at a twentieth: the
        // simulator answers at once (--speed 0).
        link().setTimeScale(0.05);
        sim.control("sample white");
        // The connect of the window: the instrument's serial number names the protocol files.
        ASSERT_TRUE(run.connect());
    }

    std::uint32_t peek(std::uint32_t address, int bytes) {
        const QByteArray a = sim.control(QStringLiteral("peek %1 %2").arg(address, 0, 16).arg(bytes).toLatin1());
        const QList<QByteArray> f = a.mid(a.indexOf("ok peek")).trimmed().split(' ');
        EXPECT_EQ(f.size(), 4) << a.constData();
        return f.value(3).toUInt(nullptr, 16);
    }
    std::vector<std::uint32_t> visTable() {
        std::vector<std::uint32_t> t;
        for (std::uint32_t k = 0; k < 288; ++k)
            t.push_back(peek(kVisTable + 4 * k, 4));
        return t;
    }
    // Mean and largest |v - 99| of a VIS measurement of the tile over 400..700 nm.
    std::pair<double, double> visDeviation() {
        const acquisition::MeasureResult m = measure("FS20000");
        EXPECT_TRUE(m.ok) << m.text().toStdString();
        double sum = 0, worst = 0;
        for (int nm = 400; nm <= 700; ++nm) {
            const double d = std::fabs(static_cast<double>(ORBANE.spectrumPoint(m.curve, nm)) - 99.0);
            sum += d;
            worst = std::max(worst, d);
        }
        return {sum / 301, worst};
    }
    // Calls the stop as soon as the status of a step begins with prefix (after that status is shown).
    void stopAt(const QString &prefix) {
        QObject::connect(&run, &CalibrationRun::statusChanged, &run, [this, prefix](const QString &t) {
            if (t.startsWith(prefix))
                QTimer::singleShot(0, &run, [this] { run.stop(); });
        });
    }
    QString protocolFile(const QString &suffix) { return run.protocolFolder() + QStringLiteral("/12345") + suffix; }

    CalibrationRun run{session()};
    WhiteOutputs out;
};

TEST_F(White, SequenceCalibratesTheTileTo99AndTheCheckReportsTheRealDeviation) {
    ASSERT_TRUE(run.connect());
    // Before the run an earlier spectrum (at 30 °C, hundredths in its end line) and a battery query
    // (whole degrees) leave their temperatures behind: neither may become the table's.
    sim.control("temperature 30");
    const auto [meanBefore, worstBefore] = visDeviation();
    ASSERT_TRUE(link().RSSendWaitStr(link::cmd::frame(link::cmd::battery()), QStringLiteral("Battery"), 40000));
    ASSERT_NEAR(ORBANE.Temp, 30, 1); // whole degrees
    sim.control("temperature 27.3");
    const SequenceResult r = CalibOnWhite(run, out);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_TRUE(r.finished.startsWith(QStringLiteral("Calibration finished: 0min ")));
    // The check curve does not rescale the chart: the tile's lines (about 4950) stay on the fixed scale.
    EXPECT_FALSE(session().ResChart.left.automaticMaximum);
    EXPECT_EQ(session().ResChart.left.maximum, 7500);

    const auto [meanAfter, worstAfter] = visDeviation();
    EXPECT_LT(worstAfter, 5 * kSigma);
    EXPECT_LT(meanAfter, 1.5 * kSigma);
    // The factory defaults are a few percent off: the calibration is tighter by a clear margin.
    EXPECT_GT(meanBefore, 3 * meanAfter);
    EXPECT_GT(worstBefore, 2 * worstAfter);

    // The check's deviation is the real one: noise-limited, neither 0 nor the 100 % of an empty factor
    // table, of the size a calibrated measurement shows.
    const double check = run.CalWProtocol.noise[1];
    EXPECT_GT(check, 0.0002);
    EXPECT_LT(check, 0.01);
    EXPECT_NEAR(check, meanAfter / 99, 2 * kSigma / 99);
    EXPECT_TRUE(out.NoiseLabel.contains(QStringLiteral(" -> ±"))) << out.NoiseLabel.toStdString();
    EXPECT_GT(run.CalWProtocol.noise[0], 0.0);
    EXPECT_LT(run.CalWProtocol.noise[0], 0.03);
    // CALF holds the factors written, per nm.
    const std::uint32_t at500 = run.CalWProtocol.CALF[100];
    EXPECT_GT(at500, 0u);
    EXPECT_NEAR(static_cast<double>(at500), static_cast<double>(peek(kVisTable + 4 * 100, 4)), 0.5 * at500);

    // The temperature comes from the check measurement's end line (point-by-point blocks carry none).
    EXPECT_EQ(peek(kTemp0Address, 2), 2730u);
    EXPECT_DOUBLE_EQ(run.CalWProtocol.TempVis, 27.3);
    EXPECT_EQ(out.TempVISEdit, QStringLiteral("27.3"));
    // The LED results, the integration steps as the instrument stored them, the check lists, the files.
    EXPECT_EQ(out.grid.cell(1, 1).toInt(), static_cast<int>(peek(0x70000 + 2 * link::EE_MAXPWR365, 2)));
    EXPECT_EQ(run.CalWProtocol.LEDPWR[2], static_cast<int>(peek(0x70000 + 2 * link::EE_MAXPWRW, 2)));
    EXPECT_GT(run.CalWProtocol.IT[2], 0.0);
    for (int p : {0, 1, 2, 3, 100, 287})
        EXPECT_EQ(run.CalWProtocol.SPIT[static_cast<size_t>(p)], peek(whiteITAddress(p), 1) & 0x0F) << p;
    for (int item : {WhitePeakPolyReset, WhiteLedMaxPower, WhiteIntegrationTime, WhiteCalibrated})
        EXPECT_TRUE(run.checkLists().checked(CheckList::White, item)) << item;
    EXPECT_FALSE(run.checkLists().checked(CheckList::White, WhiteLedPower));
    QFile led(protocolFile(QStringLiteral("_ORBANE_LEDPWR.txt"))), wit(protocolFile(QStringLiteral("_ORBANE_WIT.txt"))),
        vis(protocolFile(QStringLiteral("_ORBANE_VISCAL.txt")));
    ASSERT_TRUE(led.open(QIODevice::ReadOnly));
    ASSERT_TRUE(wit.open(QIODevice::ReadOnly));
    ASSERT_TRUE(vis.open(QIODevice::ReadOnly));
    EXPECT_TRUE(led.readAll().contains("CALLEDPOWER 2"));
    EXPECT_TRUE(wit.readAll().contains("IT Calibration done"));
    EXPECT_TRUE(vis.readAll().contains("EE_PUL"));
}

TEST_F(White, StopDuringTheReadingsLeavesTheVisTableByteIdentical) {
    const std::vector<std::uint32_t> before = visTable();
    const std::uint32_t temp0 = peek(kTemp0Address, 2);
    sim.received();
    stopAt(QStringLiteral("Read spectral curve (2x)"));
    const Result r = PerformWhiteCalibration(run, out);
    EXPECT_TRUE(r.stopped) << r.text().toStdString();
    EXPECT_EQ(visTable(), before);
    EXPECT_EQ(peek(kTemp0Address, 2), temp0);
    for (const QString &c : sim.received())
        EXPECT_FALSE(c.startsWith(QLatin1String("Ep")) || c.startsWith(QLatin1String("EP"))) << c.toStdString();
    EXPECT_FALSE(run.checkLists().checked(CheckList::White, WhiteCalibrated));
}

TEST_F(White, StopDuringTheWritesLeavesExactlyThePixelsWrittenSoFar) {
    std::vector<std::uint32_t> expected = visTable();
    sim.received();
    stopAt(QStringLiteral("Write 100 "));
    const Result r = PerformWhiteCalibration(run, out);
    EXPECT_TRUE(r.stopped) << r.text().toStdString();
    // Every long write the instrument received is in its table, nothing else changed.
    static const QRegularExpression write(QStringLiteral("^Ep ([0-9A-F]{5}) ([0-9A-F]{8})$"));
    int writes = 0;
    for (const QString &c : sim.received()) {
        const QRegularExpressionMatch m = write.match(c);
        if (!m.hasMatch())
            continue;
        const std::uint32_t address = m.captured(1).toUInt(nullptr, 16);
        ASSERT_GE(address, kVisTable);
        expected[(address - kVisTable) / 4] = m.captured(2).toUInt(nullptr, 16);
        ++writes;
    }
    EXPECT_GE(writes, 50); // the pixels from 390 nm up to pixel 100
    EXPECT_LE(writes, 101);
    EXPECT_EQ(visTable(), expected);
    EXPECT_FALSE(run.checkLists().checked(CheckList::White, WhiteCalibrated));
}

TEST_F(White, InstrumentUnpluggedMidSequenceEndsTheRunNamingTheStepAndWritesNothing) {
    ASSERT_TRUE(run.connect());
    const std::vector<std::uint32_t> before = visTable();
    QObject::connect(&run, &CalibrationRun::statusChanged, &run, [this](const QString &t) {
        if (t.startsWith(QLatin1String("Read spectral curve (2x)...")) && !t.contains(QLatin1String("average")))
            sim.control("fault disconnect 20");
    });
    const SequenceResult r = CalibOnWhite(run, out);
    ASSERT_FALSE(r.ok);
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(r.error.contains(QLatin1String("lost during \"Read spectral curve\""))) << r.text().toStdString();
    // What was done is ticked, what was not is not; the VIS table is untouched.
    for (int item : {WhitePeakPolyReset, WhiteLedMaxPower, WhiteIntegrationTime})
        EXPECT_TRUE(run.checkLists().checked(CheckList::White, item)) << item;
    EXPECT_FALSE(run.checkLists().checked(CheckList::White, WhiteCalibrated));
    EXPECT_EQ(visTable(), before);
    EXPECT_TRUE(QFile::exists(protocolFile(QStringLiteral("_ORBANE_WIT.txt"))));
    EXPECT_FALSE(QFile::exists(protocolFile(QStringLiteral("_ORBANE_VISCAL.txt"))));
}

TEST_F(White, CalledPowerFailedStopsTheSequenceBeforeTheWhiteSteps) {
    ASSERT_TRUE(run.connect());
    sim.control("fault ledpower");
    sim.received();
    const SequenceResult r = CalibOnWhite(run, out);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QLatin1String("CALLEDPOWER FAILED!"))) << r.text().toStdString();
    const QStringList sent = sim.received();
    EXPECT_TRUE(sent.contains(QStringLiteral("CU1")));
    for (const char *never : {"CU2", "CE2", "FC2", "FS21000"})
        EXPECT_FALSE(sent.contains(QLatin1String(never))) << never;
    EXPECT_TRUE(run.checkLists().checked(CheckList::White, WhiteLedMaxPower)); // the LED step was reached
    EXPECT_FALSE(run.checkLists().checked(CheckList::White, WhiteIntegrationTime));
    EXPECT_TRUE(out.grid.cell(1, 1).isEmpty());
}

TEST_F(White, LedMaximumPowerWritesTheOffsetAsTwosComplementBeforeEachLed) {
    sim.received();
    const Result r = UVPowerCalibration(run, out.grid, -2);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_EQ(peek(kBase365Address, 2), 0xFFFEu);
    EXPECT_EQ(sim.received(), (QStringList{"ED 3F", "EP 7002A FFFE", "CU1", "EP 7002A FFFE", "CU2"}));
    EXPECT_EQ(out.grid.cell(2, 1).toInt(), static_cast<int>(peek(0x70000 + 2 * link::EE_MAXPWRW, 2)));
    EXPECT_TRUE(run.checkLists().checked(CheckList::White, WhiteLedMaxPower));
    EXPECT_TRUE(QFile::exists(run.protocolFolder() + QLatin1Char('/') + protocolSerial(run) +
                              QStringLiteral("_ORBANE_LEDPWR.txt")));
}

// Regression: a damaged point-by-point reading (a value cut, not a number, beyond a double, or a point
// missing) was averaged and wrong VIS factors were written, reported as success.
TEST_F(White, DamagedPointByPointReadingFailsNamingTheReadingAndWritesNothing) {
    const std::vector<std::uint32_t> before = visTable();
    const std::uint32_t temp0 = peek(kTemp0Address, 2);
    struct Case {
        const char *fault, *says;
    };
    const Case cases[] = {{"fault pointvalue 1e999", "could not be read"},
                          {"fault pointvalue none", "could not be read"},
                          {"fault pointvalue x12", "could not be read"},
                          {"fault pointvalue nan", "could not be read"},
                          {"fault omit CVi 1", "287 points instead of 288"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        WhiteOutputs o;
        sim.received();
        const QMetaObject::Connection inject =
            QObject::connect(&run, &CalibrationRun::statusChanged, &run, [&](const QString &t) {
                if (t == QLatin1String("Read spectral curve (2x)..."))
                    sim.control(c.fault);
            });
        const Result r = PerformWhiteCalibration(run, o);
        QObject::disconnect(inject);
        ASSERT_FALSE(r.ok);
        EXPECT_FALSE(r.stopped);
        EXPECT_TRUE(r.error.contains(QLatin1String("reading 2 of 3 is damaged: ")) && r.error.contains(QLatin1String(c.says)))
            << r.text().toStdString();
        for (const QString &cmd : sim.received())
            EXPECT_FALSE(cmd.startsWith(QLatin1String("Ep")) || cmd.startsWith(QLatin1String("EP"))) << cmd.toStdString();
        EXPECT_FALSE(run.checkLists().checked(CheckList::White, WhiteCalibrated));
        EXPECT_TRUE(o.TempVISEdit.isEmpty());
        EXPECT_FALSE(o.check.has_value());
    }
    EXPECT_EQ(visTable(), before);
    EXPECT_EQ(peek(kTemp0Address, 2), temp0);
}

// Regression: a run that wrote no factor, or whose check counted no point, reported "check=0.00%" and
// ticked the white calibration as done.
TEST_F(White, NoFactorWrittenOrNothingCheckedFailsInsteadOfReportingZeroDeviation) {
    {
        SCOPED_TRACE("a white curve of zeros");
        sim.control("sample dark");
        sim.control("noise 0");
        const Result r = PerformWhiteCalibration(run, out);
        ASSERT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String("no calibration factor was written"))) << r.text().toStdString();
        EXPECT_FALSE(out.check.has_value());
        EXPECT_FALSE(out.NoiseLabel.contains(QLatin1String(" -> "))) << out.NoiseLabel.toStdString();
        EXPECT_FALSE(run.checkLists().checked(CheckList::White, WhiteCalibrated));
    }
    {
        SCOPED_TRACE("a check measurement without points");
        sim.control("sample white");
        sim.control("noise 1");
        QObject::connect(&run, &CalibrationRun::statusChanged, &run, [this](const QString &t) {
            if (t.startsWith(QLatin1String("Write 287 ")))
                sim.control("fault omit SPC 2000");
        });
        const Result r = PerformWhiteCalibration(run, out);
        ASSERT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String("the check measurement gave no value between 400 and 699 nm")))
            << r.text().toStdString();
        EXPECT_FALSE(out.check.has_value());
        EXPECT_FALSE(out.NoiseLabel.contains(QLatin1String(" -> "))) << out.NoiseLabel.toStdString();
        EXPECT_FALSE(run.checkLists().checked(CheckList::White, WhiteCalibrated));
    }
}

// Regression: below 0 °C the temperature was not written to EE_TEMP0 at all.
TEST_F(White, TemperatureBelowZeroIsWrittenAsTwosComplementWord) {
    sim.control("temperature -5");
    const Result r = PerformWhiteCalibration(run, out);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_EQ(peek(kTemp0Address, 2), 0xFE0Cu); // -500 hundredths
    EXPECT_DOUBLE_EQ(run.CalWProtocol.TempVis, -5.0);
    EXPECT_EQ(out.TempVISEdit, QStringLiteral("-5.0"));
    EXPECT_DOUBLE_EQ(out.temperature.value_or(99), -5.0);
}

// Regression: a "CALLEDPOWER" line cut short filled the grid with blanks and the record with zeros.
TEST_F(White, CalledPowerLineCutShortFailsNamingTheField) {
    sim.received();
    QObject::connect(&run, &CalibrationRun::statusChanged, &run, [this](const QString &t) {
        if (t == QLatin1String("Calibrate F365 LED Power..."))
            sim.control("fault truncate 1");
    });
    const Result r = UVPowerCalibration(run, out.grid, 0);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("has no number in its field "))) << r.text().toStdString();
    EXPECT_TRUE(out.grid.cell(1, 1).isEmpty());
    EXPECT_EQ(run.CalWProtocol.LEDPWR[1], 0);
    EXPECT_FALSE(sim.received().contains(QStringLiteral("CU2")));
}

// Regression: a serial with path characters put protocol files outside FACTORYCALIBRATION, and a folder
// that cannot be written was found only after "ED 3F" had reset the instrument's tables.
TEST_F(White, UnplainSerialOrUnwritableFolderFailsBeforeTheFirstCommand) {
    ASSERT_TRUE(run.connect());
    const QString folder = run.protocolFolder();
    const std::function<Result()> procedures[] = {
        [&] { return Result(CalibOnWhite(run, out)); },
        [&] { return UVPowerCalibration(run, out.grid, 0); },
        [&] { return ITCalibration(run); },
        [&] { return PerformWhiteCalibration(run, out); },
    };
    // Serials from the operator's field and from the instrument's banner.
    for (const QString &sn : {QStringLiteral("../.."), QStringLiteral("x/../")}) {
        for (bool banner : {false, true}) {
            SCOPED_TRACE(sn.toStdString() + (banner ? " from the banner" : " typed"));
            const QString instrument = ORBANE.sn;
            run.snEdit = banner ? QString() : sn;
            if (banner)
                ORBANE.sn = sn;
            EXPECT_TRUE(protocolSerial(run).isEmpty());
            for (const auto &procedure : procedures) {
                sim.received();
                const Result r = procedure();
                ASSERT_FALSE(r.ok);
                EXPECT_TRUE(r.error.contains(QLatin1String("cannot name a protocol file"))) << r.text().toStdString();
                EXPECT_TRUE(sim.received().isEmpty());
            }
            ORBANE.sn = instrument;
            run.snEdit.clear();
        }
    }
    EXPECT_TRUE(
        QDir(folder + QStringLiteral("/..")).entryList({QStringLiteral("*ORBANE*")}, QDir::Files | QDir::Hidden).isEmpty());
    // A file where the folder should be: it can be neither created nor written.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const auto &procedure : procedures) {
        sim.received();
        const Result r = procedure();
        ASSERT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String("cannot create the folder"))) << r.text().toStdString();
        EXPECT_TRUE(sim.received().isEmpty());
    }
    QFile::remove(folder);
}

// orbane-cli calibrate white against the same simulator: exit 0, the results printed, the files written.
TEST_F(White, CommandLineRunsTheSequenceAndWritesTheProtocolFiles) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORBANE_TIME_SCALE"), QStringLiteral("0.05"));
    p.setProcessEnvironment(env);
    link().closePort();
    const QString home = port.home.path();
    p.start(QStringLiteral(ORBANE_CLI_EXE),
            {QStringLiteral("--home"), home, QStringLiteral("--port"), sim.link, QStringLiteral("calibrate"),
             QStringLiteral("white"), QStringLiteral("--avg"), QStringLiteral("2")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QRegularExpressionMatch check = QRegularExpression(QStringLiteral("check=([0-9.]+)%")).match(out);
    ASSERT_TRUE(check.hasMatch()) << out.toStdString();
    EXPECT_GT(check.captured(1).toDouble(), 0.0);
    EXPECT_LT(check.captured(1).toDouble(), 1.0);
    EXPECT_TRUE(out.contains(QStringLiteral("Calibration finished: 0min "))) << out.toStdString();
    for (const char *suffix : {"_ORBANE_LEDPWR.txt", "_ORBANE_WIT.txt", "_ORBANE_VISCAL.txt", "_ORBANE_VIS.bmp"})
        EXPECT_TRUE(QFile::exists(home + QStringLiteral("FACTORYCALIBRATION/12345") + QLatin1String(suffix))) << suffix;
}

// Regression: after a failed run the command line printed check=0.00%, temperature=0.0 and a noise that
// were never measured; `calibrate it` printed 288 zero steps when the "SPIT" line never came.
TEST_F(White, CommandLinePrintsOnlyWhatTheRunMeasured) {
    link().closePort();
    const QString home = port.home.path();
    auto cli = [&](const QString &what, QString *out) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORBANE_TIME_SCALE"), QStringLiteral("0.05"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBANE_CLI_EXE), {QStringLiteral("--home"), home, QStringLiteral("--port"), sim.link,
                                                  QStringLiteral("calibrate"), what});
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    QString out;
    sim.control("fault ledpower");
    EXPECT_EQ(cli(QStringLiteral("white"), &out), 3) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("CALLEDPOWER FAILED!"))) << out.toStdString();
    for (const char *never : {"noise=", "check=", "temperature=", "Calibration finished"})
        EXPECT_FALSE(out.contains(QLatin1String(never))) << never << "\n" << out.toStdString();

    sim.control("fault omit SPIT 1");
    EXPECT_EQ(cli(QStringLiteral("it"), &out), 3) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("spit=not read"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QLatin1String("spit=0 0"))) << out.toStdString();
}

} // namespace
