// The whole UV glass sequence against orbane-sim: every step runs in order inside one procedure (the
// UV365H table, the F256:F365 ratio, both colour slope sets written, then the white tile's F365
// emission kept), the elapsed time is told after each step, and success is only reported when every
// step ran: a stop ends it with no later step started, a failed step ends it naming the step.

#include "sessionfixture.h"

#include "analysis/colorimetry.h"
#include "calibration/colour.h"
#include "calibration/protocolfiles.h"
#include "calibration/referenceemission.h"
#include "calibration/uvsequence.h"
#include "settings/configfiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

using namespace orbane;
using namespace orbane::calibration;

namespace {

class UvSequence : public SimSessionTest {
protected:
    void SetUp() override {
        SimSessionTest::SetUp();
        link().setTimeScale(0.05);
        sim.control("sample uv-glass");
        QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEF365F256.txt"),
                    port.home.filePath(QString::fromLatin1(kReferenceEmissionFile)));
        QFile ini(port.home.filePath("ORBANECAL.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[ORBANE]\r\nF365_X=31,5400\r\nF365_Y=32,9700\r\nF365_Z=59,0000\r\n"
                  "F256_X=23,00\r\nF256_Y=22,54\r\nF256_Z=14,84\r\n");
        ini.close();
        ASSERT_TRUE(grids.SetSlopeGridValues(settings::CalIniFile(ini.fileName()), analysis::WideGamutRGB));
        ASSERT_TRUE(run.connect());
        hooks.askPositioned = [this] {
            ++asked;
            sim.control("sample white");
            return true;
        };
        hooks.elapsed = [this](const QString &t) { elapsed << t; };
        QObject::connect(&run, &CalibrationRun::statusChanged, &run, [this](const QString &t) { statuses << t; });
        hooks.beforePeak = [this] { beforePeakAtStep = result.stepsDone, ++beforePeak; };
    }
    CalibrationRun run{session()};
    SlopeGrids grids;
    UvSequenceHooks hooks;
    UvSequenceResult result;
    QStringList elapsed, statuses;
    int asked = 0, beforePeak = 0, beforePeakAtStep = -1;
};

TEST_F(UvSequence, RunsEveryStepInOrderAndReportsSuccessOnlyAtTheEnd) {
    sim.received();
    result = UVCalibration(run, grids, hooks);
    ASSERT_TRUE(result.ok) << result.text().toStdString();
    EXPECT_EQ(result.stepsDone, 5);
    EXPECT_EQ(elapsed.size(), 4); // after each of the four glass steps
    for (const QString &t : elapsed)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+:\\d{1,2}$")).match(t).hasMatch()) << t.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(beforePeak, 1);
    // The steps in their order, as their status texts tell: the UV365H table reset, the F256 readings of
    // UV256, the F365 and the F256 colour slopes, then the white tile's F365 emission kept ("Ce", the last
    // command).
    const QStringList milestones = {QStringLiteral("Reset device Hamamatsu internal calibration"),
                                    QStringLiteral("Read spectral curve F256"),
                                    QStringLiteral("RGB F365 calibration finished"),
                                    QStringLiteral("RGB F256 calibration finished"),
                                    QStringLiteral("UV365 Peak Calibration finished"),
                                    QStringLiteral("UV Calibration finished: ")};
    int at = -1;
    for (const QString &m : milestones) {
        int found = -1;
        for (int i = at + 1; i < statuses.size() && found < 0; ++i)
            if (statuses[i].startsWith(m))
                found = i;
        EXPECT_GT(found, at) << m.toStdString() << " missing or out of order";
        at = std::max(at, found);
    }
    const QStringList last = sim.received();
    ASSERT_FALSE(last.isEmpty());
    EXPECT_EQ(last.last(), QStringLiteral("Ce"));
    EXPECT_EQ(last.count(QStringLiteral("Ce")), 1);
    // Both slope sets were measured and written.
    for (SlopeLight light : {SlopeLight::F365, SlopeLight::F256}) {
        for (int c = 1; c <= 3; ++c) {
            EXPECT_FALSE(grids.cell(light, c, 3).isEmpty()) << int(light) << c;
            EXPECT_NE(grids.cell(light, c, 3), QStringLiteral("10000")) << int(light) << c;
        }
    }
    EXPECT_EQ(uvSequenceDoneMessage().count(QStringLiteral("\r\n")), 5);
    // Regression: commands framed twice ("ED 02", "EU1", "Ce") drew "ERROR incomplete command" from the
    // instrument into the step logs.
    for (int k : {3, 4, 6, 7, 8}) {
        QFile log(memoPath(run, k));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << k;
        EXPECT_FALSE(log.readAll().contains("ERROR")) << memoSuffix(k).toStdString();
    }
}

TEST_F(UvSequence, AStopEndsItAndNoLaterStepStarts) {
    // Stop while the UV256 step measures: neither slope set nor the white tile follows.
    QObject::connect(&run, &CalibrationRun::statusChanged, &run, [this](const QString &t) {
        if (t.startsWith(QStringLiteral("Read spectral curve F256")))
            QTimer::singleShot(0, &run, [this] { run.stop(); });
    });
    sim.received();
    result = UVCalibration(run, grids, hooks);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.stepsDone, 1);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(sim.received().contains(QStringLiteral("Ce")));
    for (int c = 1; c <= 3; ++c)
        EXPECT_TRUE(grids.cell(SlopeLight::F256, c, 3).isEmpty()) << c;
}

TEST_F(UvSequence, AFailedStepEndsItNamingTheStep) {
    // After the UV256 step the instrument stops answering measurements: the F365 slope measurement gets
    // no spectrum and the sequence ends there instead of going on and announcing success.
    hooks.elapsed = [this](const QString &t) {
        elapsed << t;
        if (elapsed.size() == 2)
            sim.control("fault noreply 5 FS");
    };
    result = UVCalibration(run, grids, hooks);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.stopped);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("F365 colour slopes: "))) << result.error.toStdString();
    EXPECT_EQ(result.stepsDone, 2);
    EXPECT_EQ(asked, 0);
}

TEST_F(UvSequence, CommandLineRunsTheSequenceAndRefusesAGarbageTargetBeforeSendingAnything) {
    link().closePort();
    const QString home = port.home.path();
    auto cli = [&](QString *text) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORBANE_TIME_SCALE"), QStringLiteral("0.05"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBANE_CLI_EXE),
                {QStringLiteral("--home"), home, QStringLiteral("--port"), sim.link, QStringLiteral("calibrate"),
                 QStringLiteral("uv"), QStringLiteral("--yes")});
        EXPECT_TRUE(p.waitForFinished(120000));
        *text = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    QString text;
    EXPECT_EQ(cli(&text), 0) << text.toStdString();
    for (const char *key : {"glass-integral=", "ratio=", "white-integral=", "f365-slope-R=", "f256-slope-B=",
                            "elapsed ", "UV Calibration finished: "})
        EXPECT_TRUE(text.contains(QLatin1String(key))) << key << "\n" << text.toStdString();

    // A target that is not a number: status 2, the instrument hears nothing.
    QFile ini(port.home.filePath("ORBANECAL.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ORBANE]\r\nF365_X=31,5400\r\nF365_Y=abc\r\nF365_Z=59,0000\r\n");
    ini.close();
    sim.received();
    EXPECT_EQ(cli(&text), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("F365_Y"))) << text.toStdString();
    EXPECT_TRUE(sim.received().isEmpty());
}

} // namespace
