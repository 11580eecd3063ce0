// The Lumilass wavelength calibration against orbane-sim through a pseudo-terminal: the closed loop
// (RESET, the three glasses under the instrument, the fit, the write, and the instrument's corrected
// peaks measured again), a glass that never arrives or arrives damaged, a peak far from its target,
// a stop while a glass is awaited, an instrument unplugged in the middle, and the same loop through
// orbane-cli calibrate lumilass driven through its questions.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "analysis/numeric.h"
#include "calibration/calibrationrun.h"
#include "calibration/polynomials.h"
#include "calibration/wavelength.h"
#include "records/devicerecords.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <cstring>

using namespace orbane;
using namespace orbane::calibration;

namespace {

const char *const kSamples[3] = {"glass-b", "glass-g9", "glass-r7"};
constexpr double kTargets[3] = {405, 540, 610};

class LumilassLoop : public SimSessionTest {
protected:
    std::uint32_t peek(std::uint32_t address, int bytes) {
        const QByteArray a = sim.control(QStringLiteral("peek %1 %2").arg(address, 0, 16).arg(bytes).toLatin1());
        const QList<QByteArray> f = a.mid(a.indexOf("ok peek")).trimmed().split(' ');
        EXPECT_EQ(f.size(), 4) << a.constData();
        return f.value(3).toUInt(nullptr, 16);
    }
    // The double the simulator holds in slot `slot` of the local polynomial.
    double localSlot(int slot) {
        const std::uint32_t a = kLocalPolyBlock + 8u * static_cast<std::uint32_t>(slot);
        const std::uint64_t bits = std::uint64_t(peek(a, 4)) << 32 | peek(a + 4, 4);
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    void place(int glass) { ASSERT_TRUE(sim.control("sample " + QByteArray(kSamples[glass])).contains("ok")); }
    // The three glasses measured again with the instrument's Lumilass calibration; their peaks.
    std::array<double, 3> checkedPeaks() {
        std::array<double, 3> peaks{};
        for (int k = 0; k < 3; ++k) {
            place(k);
            const Result r = checkGlass(run, lumi, k, &peaks[static_cast<size_t>(k)]);
            EXPECT_TRUE(r) << r.text().toStdString();
        }
        return peaks;
    }
    void measureAll() {
        for (int k = 0; k < 3; ++k) {
            place(k);
            const Result r = measureGlass(run, lumi, k);
            ASSERT_TRUE(r) << r.text().toStdString();
        }
    }

    CalibrationRun run{session()};
    Lumilass lumi;
};

TEST_F(LumilassLoop, ResetGlassesFitAndWritePutTheInstrumentsPeaksOnTheirTargets) {
    ASSERT_TRUE(resetLocalPoly(run, lumi));
    // The sensor maker's polynomial alone leaves the blue glass about a nanometre off.
    const std::array<double, 3> before = checkedPeaks();
    double worst = 0;
    for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(before[static_cast<size_t>(k)] - kTargets[k]));
    EXPECT_GE(worst, 0.7) << before[0] << " " << before[1] << " " << before[2];

    ASSERT_TRUE(resetLocalPoly(run, lumi));
    EXPECT_FALSE(lumi.LumiChart.hasPoints()) << "RESET empties the chart";
    EXPECT_EQ(localSlot(1), 1.0);
    sim.received();
    measureAll();
    // Each glass with the sensor polynomial alone, into its own series whatever curve the block names.
    const QStringList sent = sim.received();
    EXPECT_EQ(sent, (QStringList{"EH0", "FS11000", "EH0", "FS11000", "EH0", "FS11000"}));
    EXPECT_EQ(LASTMESSSTRING, QStringLiteral("FS11000"));
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(lumi.LumiChart.series(k).points.size(), 300) << k;
        EXPECT_TRUE(lumi.LumiChart.series(k + 3).points.isEmpty()) << k;
        EXPECT_TRUE(run.checkLists().checked(CheckList::Lumilass, LumilassBlue + k)) << k;
    }
    EXPECT_EQ(lumi.LumiChart.series(0).title, QStringLiteral("B(H)"));
    EXPECT_EQ(lumi.LumiChart.series(2).penWidth, 2);

    LumilassFit fit;
    const Result f = fitLocalPoly(run, lumi, &fit);
    ASSERT_TRUE(f) << f.text().toStdString();
    EXPECT_TRUE(run.checkLists().checked(CheckList::Lumilass, LumilassComputed));
    const QStringList cells = link().polynomials().local;
    EXPECT_NE(cells, (QStringList{"0.0", "1.0", "0.0"}));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lumi.PeakGrid.cell(k + 1, PeakTable::ColumnFound), analysis::formatFixed(before[static_cast<size_t>(k)], 1));
        EXPECT_EQ(lumi.PeakGrid.cell(k + 1, PeakTable::ColumnCorrected), analysis::formatFixed(kTargets[k], 1));
        EXPECT_EQ(lumi.LumiChart.series(k + 3).points.size(), lumi.LumiChart.series(k).points.size());
    }
    EXPECT_TRUE(sim.received().isEmpty()) << "the fit sends nothing";

    ASSERT_TRUE(writeLocalPoly(run));
    EXPECT_TRUE(run.checkLists().checked(CheckList::Lumilass, LumilassWritten));
    EXPECT_EQ(localSlot(0), analysis::GetVal(cells[0]));
    EXPECT_EQ(localSlot(1), analysis::GetVal(cells[1]));
    EXPECT_EQ(localSlot(2), analysis::GetVal(cells[2]));

    const std::array<double, 3> after = checkedPeaks();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[static_cast<size_t>(k)], kTargets[k], 0.3) << k;
    QString reply;
    ASSERT_TRUE(askWavelengthCalibration(run, &reply));
    EXPECT_TRUE(reply.startsWith(QStringLiteral("Wavelength calibration Lumilass"))) << reply.toStdString();
}

TEST_F(LumilassLoop, GlassThatNeverArrivesIsNamedAndTheFitIsRefusedWithNothingWritten) {
    measureAll();
    ASSERT_TRUE(fitLocalPoly(run, lumi));
    const QStringList fitted = link().polynomials().local;
    run.checkLists().untickAll();
    lumi.glassWaitMs = 1500;

    // The red glass measured again, and this time the instrument never answers the measurement.
    place(2);
    sim.control("fault noreply 1 FS");
    QElapsedTimer t;
    t.start();
    const Result r = measureGlass(run, lumi, GlassRed);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(r.text().startsWith(QStringLiteral("red glass not measured"))) << r.text().toStdString();
    EXPECT_GE(t.elapsed(), 1400);
    EXPECT_FALSE(run.checkLists().checked(CheckList::Lumilass, LumilassBlue + GlassRed));
    // Neither the earlier red curve nor its corrected curve is left for the fit to take.
    EXPECT_TRUE(lumi.LumiChart.series(GlassRed).points.isEmpty());
    EXPECT_TRUE(lumi.LumiChart.series(GlassRed + 3).points.isEmpty());

    sim.received();
    const Result f = fitLocalPoly(run, lumi);
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.text().contains(QStringLiteral("glass not measured"))) << f.text().toStdString();
    EXPECT_TRUE(f.text().contains(QStringLiteral("red"))) << f.text().toStdString();
    EXPECT_EQ(link().polynomials().local, fitted);
    EXPECT_FALSE(run.checkLists().checked(CheckList::Lumilass, LumilassComputed));
    EXPECT_TRUE(sim.received().isEmpty());
}

TEST_F(LumilassLoop, DamagedGlassCurveIsNotFittedNorWritten) {
    measureAll();
    ASSERT_TRUE(fitLocalPoly(run, lumi));
    const QStringList fitted = link().polynomials().local;
    // One line of the green glass's block cut in half, or with a digit that is not hex.
    for (const char *fault : {"fault cut SPC 1", "fault spoil SPC 1"}) {
        SCOPED_TRACE(fault);
        run.checkLists().untickAll();
        place(1);
        ASSERT_TRUE(sim.control(fault).contains("ok"));
        sim.received();
        const Result r = measureGlass(run, lumi, GlassGreen);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.text().startsWith(QStringLiteral("green glass not measured: the curve arrived damaged")))
            << r.text().toStdString();
        EXPECT_TRUE(lumi.LumiChart.series(GlassGreen).points.isEmpty());
        EXPECT_FALSE(run.checkLists().checked(CheckList::Lumilass, LumilassBlue + GlassGreen));
        EXPECT_FALSE(fitLocalPoly(run, lumi).ok);
        EXPECT_EQ(link().polynomials().local, fitted);
        const QStringList sent = sim.received();
        EXPECT_TRUE(sent.filter(QRegularExpression(QStringLiteral("^(EC|ER)"))).isEmpty()) << sent.join(u'|').toStdString();
    }
}

TEST_F(LumilassLoop, PeakFarFromItsTargetIsRefusedByTheFitNamingTheGlass) {
    measureAll();
    ASSERT_TRUE(fitLocalPoly(run, lumi));
    const QStringList fitted = link().polynomials().local;
    run.checkLists().untickAll();
    // The green glass is at 540 nm: a target of 550 nm (or a glass mixed up) is not corrected onto.
    lumi.PeakGrid.setCell(2, PeakTable::ColumnTarget, QStringLiteral("550"));
    const Result r = fitLocalPoly(run, lumi);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text().contains(QStringLiteral("more than 5 nm"))) << r.text().toStdString();
    EXPECT_TRUE(r.text().contains(QStringLiteral("green glass"))) << r.text().toStdString();
    EXPECT_FALSE(r.text().contains(QStringLiteral("blue"))) << r.text().toStdString();
    EXPECT_EQ(link().polynomials().local, fitted);
    EXPECT_FALSE(run.checkLists().checked(CheckList::Lumilass, LumilassComputed));
    // 3 nm off is within what the sensor maker's polynomial may be off.
    lumi.PeakGrid.setCell(2, PeakTable::ColumnTarget, QStringLiteral("543"));
    EXPECT_TRUE(fitLocalPoly(run, lumi));
}

TEST_F(LumilassLoop, NewFitAfterTheWriteUnticksPolynomialWritten) {
    ASSERT_TRUE(resetLocalPoly(run, lumi));
    measureAll();
    ASSERT_TRUE(fitLocalPoly(run, lumi));
    ASSERT_TRUE(writeLocalPoly(run));
    ASSERT_TRUE(run.checkLists().checked(CheckList::Lumilass, LumilassWritten));
    // RESET and a new fit: the polynomial in the instrument is the reset one, not the fitted one.
    ASSERT_TRUE(resetLocalPoly(run, lumi));
    measureAll();
    ASSERT_TRUE(fitLocalPoly(run, lumi));
    EXPECT_TRUE(run.checkLists().checked(CheckList::Lumilass, LumilassComputed));
    EXPECT_FALSE(run.checkLists().checked(CheckList::Lumilass, LumilassWritten));
    ASSERT_TRUE(writeLocalPoly(run));
    EXPECT_TRUE(run.checkLists().checked(CheckList::Lumilass, LumilassWritten));
}

TEST_F(LumilassLoop, StopWhileAGlassIsAwaitedEndsAtOnce) {
    place(0);
    sim.control("fault noreply 1 FS");
    QObject::connect(&run, &CalibrationRun::statusChanged, [&](const QString &text) {
        if (text.contains(QLatin1String("FS11000")))
            QTimer::singleShot(100, &run, [&] { run.stop(); });
    });
    QElapsedTimer t;
    t.start();
    const Result r = measureGlass(run, lumi, GlassBlue);
    EXPECT_TRUE(r.stopped) << r.text().toStdString();
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_FALSE(session().busy());
    EXPECT_FALSE(run.checkLists().checked(CheckList::Lumilass, LumilassBlue));
}

TEST_F(LumilassLoop, InstrumentUnpluggedDuringAGlassEndsItWithAClearMessage) {
    place(0);
    ASSERT_TRUE(measureGlass(run, lumi, GlassBlue));
    place(1);
    sim.control("fault disconnect 8"); // the confirmation of "EH0", then the cable goes inside the block
    QElapsedTimer t;
    t.start();
    const Result r = measureGlass(run, lumi, GlassGreen);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text().startsWith(QStringLiteral("green glass not measured"))) << r.text().toStdString();
    EXPECT_TRUE(r.text().contains(QStringLiteral("port"))) << r.text().toStdString();
    EXPECT_FALSE(run.checkLists().checked(CheckList::Lumilass, LumilassBlue + GlassGreen));
    EXPECT_FALSE(fitLocalPoly(run, lumi).ok);
}

// orbane-cli calibrate lumilass, its questions answered as an operator at the station would.
class LumilassCli : public LumilassLoop {
protected:
    void SetUp() override {
        LumilassLoop::SetUp();
        link().closePort(); // the command line opens the port itself
    }
    QStringList arguments(const QStringList &extra) const {
        return QStringList{QStringLiteral("--home"), port.home.path(), QStringLiteral("--port"), sim.link,
                           QStringLiteral("calibrate"), QStringLiteral("lumilass")} +
               extra;
    }
};

TEST_F(LumilassCli, QuestionsAreAnsweredGlassByGlassAndTheCorrectedPeaksArePrinted) {
    QProcess p;
    p.setProgram(QStringLiteral(ORBANE_CLI_EXE));
    p.setArguments(arguments({}));
    p.start();
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray err;
    // Each glass twice: for the fit, then for the check with the written polynomial.
    const char *const colours[3] = {"blue", "green", "red"};
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 3; ++k) {
            const QByteArray question = QByteArray("Place the instrument on the ") + colours[k] +
                                        (round == 0 ? " Lumilass glass and press Enter\n"
                                                    : " Lumilass glass again for the check and press Enter\n");
            ASSERT_TRUE(spinUntil(
                [&] {
                    err += p.readAllStandardError();
                    return err.contains(question);
                },
                20000))
                << err.constData();
            place(k);
            err.clear();
            p.write("\n");
        }
    }
    ASSERT_TRUE(p.waitForFinished(30000));
    const QByteArray out = p.readAllStandardOutput();
    err += p.readAllStandardError();
    ASSERT_EQ(p.exitCode(), 0) << err.constData() << out.constData();
    for (const char *key : {"A=", "B=", "C="})
        EXPECT_TRUE(out.contains(QByteArray("\n") + key) || out.startsWith(key)) << out.constData();
    for (int k = 0; k < 3; ++k) {
        const QRegularExpression line(QStringLiteral("^%1 target=%2 found=([0-9.]+) fitted=([0-9.]+) measured=([0-9.]+)$")
                                          .arg(QLatin1String(colours[k]))
                                          .arg(kTargets[k]),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(out));
        ASSERT_TRUE(m.hasMatch()) << out.constData();
        EXPECT_NEAR(m.captured(3).toDouble(), kTargets[k], 0.3) << k;
    }
    EXPECT_TRUE(out.contains("\nPASS\n")) << out.constData();
    EXPECT_NE(localSlot(1), 1.0) << "the fitted polynomial is in the instrument";
}

TEST_F(LumilassCli, FailedRunDoesNotResetTheInstrumentsLocalPolynomial) {
    for (const char *targets : {"405,540", "405,540,9000", "405,405,405", "610,540,405", "405,540,540"}) {
        const CliRun r = cli(arguments({"--targets", targets}), port.home.path());
        EXPECT_EQ(r.code, 2) << targets << r.err.constData();
    }
    EXPECT_TRUE(sim.received().isEmpty()) << "refused before the port is opened";

    // A stage-driven line (--yes): the blue glass's block comes without its points.
    place(0);
    sim.control("fault omit SPC 58");
    const CliRun r = cli(arguments({"--yes"}), port.home.path());
    EXPECT_EQ(r.code, 3) << r.err.constData();
    EXPECT_TRUE(r.err.contains("glass not measured")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Nothing written")) << r.err.constData();
    EXPECT_FALSE(r.err.contains("press Enter")) << "--yes asks nothing";
    // Neither a RESET nor a fit reached the instrument: its local polynomial is as it was.
    const auto writes = [](const QStringList &sent) {
        return sent.filter(QRegularExpression(QStringLiteral("^(EC 7FF30|ER$)")));
    };
    EXPECT_TRUE(writes(sim.received()).isEmpty());

    // No glass at all (the white tile): peaks at the edges of the search windows are not fitted onto
    // the targets.
    sim.control("sample white");
    const CliRun white = cli(arguments({"--yes"}), port.home.path());
    EXPECT_EQ(white.code, 3) << white.err.constData();
    EXPECT_TRUE(white.err.contains("is the glass under the instrument")) << white.err.constData();
    EXPECT_TRUE(white.err.contains("Nothing written")) << white.err.constData();
    EXPECT_TRUE(writes(sim.received()).isEmpty());
}

TEST_F(LumilassCli, CtrlCWhileWaitingForEnterIsReportedAsStoppedNotAsEndedInput) {
    QProcess p;
    p.setProgram(QStringLiteral(ORBANE_CLI_EXE));
    p.setArguments(arguments({}));
    p.start();
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray err;
    ASSERT_TRUE(spinUntil(
        [&] {
            err += p.readAllStandardError();
            return err.contains("press Enter");
        },
        20000))
        << err.constData();
    // Ctrl+C at the terminal: the command gets SIGINT and whatever fed its input ends with it.
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 3) << err.constData();
    EXPECT_TRUE(err.contains("stopped")) << err.constData();
    EXPECT_FALSE(err.contains("input ended")) << err.constData();
    EXPECT_TRUE(sim.received().filter(QRegularExpression(QStringLiteral("^(EC|ER$)"))).isEmpty());
}

} // namespace
