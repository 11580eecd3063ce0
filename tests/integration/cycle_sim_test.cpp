// The measurement cycle against orbane-sim: the spectrometer and the linear stage on two
// pseudo-terminals of one simulator, the cycle run as a procedure of the instrument session.

#include "sessionfixture.h"

#include "stage/stagecontrol.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::stage;

namespace {

// The simulator with instrument and stage, a session on the instrument and the stage control on the
// stage; pauses and waits of the instrument run at 2 % (a 5 s pause takes 100 ms, 80 s take 1.6 s).
class CycleTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the folder, then the path inside it, then the
    // simulator that receives this path on its command line, then the port on the simulator's
    // link. Moving a declaration below one that depends on it would pass on an unbuilt value. The
    // firmware text goes in here because the simulator is constructed with it, so a test can't
    // change it later.
    explicit CycleTest(const QString &firmware = QStringLiteral("4.16"), const QStringList &extra = {})
        : stageDir(), stagePath(stageDir.filePath(QStringLiteral("stage"))),
          sim(QStringList{QStringLiteral("--stage-link"), stagePath, QStringLiteral("--stage-firmware"), firmware,
                          QStringLiteral("--reconnect-ms"), QStringLiteral("-1")} +
              extra),
          port(sim.link) {}

    // The stage's pseudo-terminal shows up as a file some time after the simulator starts, so its
    // path is used only once it exists. The time scale is set before the port is opened. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(sim.started);
        ASSERT_TRUE(spinUntil([this] { return QFile::exists(stagePath); }));
        port.session.link().setTimeScale(0.02);
        ASSERT_TRUE(port.link().openPort());
        stage.link.usePath(stagePath);
    }
    // Fetches the stage's identity over its link and drops the two version numbers. Tests that
    // expect a cycle to run call this first, since the cycle refuses a stage that is not
    // identified.
    bool identifyStage() {
        int vh = 0, vl = 0;
        return stage.SLP.GetID(&stage.link, vh, vl).ok;
    }
    // Commands received since the last call whose text starts with prefix.
    QStringList sent(const QByteArray &control, const QString &prefix) {
        // Asking empties the simulator's list, so commands that don't match the prefix are dropped
        // too. A second call with the same control and another prefix sees only newer commands;
        // "received" and "stage received" are separate lists.
        QStringList got;
        for (const QString &c : sim.received(control))
            if (c.startsWith(prefix))
                got << c;
        return got;
    }

    QTemporaryDir stageDir;
    QString stagePath;
    SimProcess sim;
    PortSession port;
    StageControl stage{port.session};
};

// A valid request that tests alter one field at a time. On the stage link the step and speed
// appear as four-digit hex: 22 is 0016 and 600 is 0258, which gives "me0016 0258".
CycleRequest threeSteps() {
    CycleRequest r;
    r.steps = 3;
    r.test = QStringLiteral("IW");
    r.encoderStep = 22;
    r.speed = 600;
    return r;
}

TEST_F(CycleTest, ThreeStepsMeasureThreeSpectraAtPositionsOneEncoderStepApart) {
    ASSERT_TRUE(identifyStage());
    // Both lists are emptied after identification, so the counts below cover the cycle alone.
    sim.received("stage received");
    sim.received();
    // The spy has to be connected before the run, because the cycle has finished by the time run()
    // returns.
    QSignalSpy remaining(&stage.cycle, &MeasurementCycle::remainingChanged);

    const CycleResult r = stage.cycle.run(threeSteps());

    ASSERT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_EQ(r.stepsDone, 3);
    EXPECT_FALSE(r.endedEarly);
    ASSERT_FALSE(remaining.isEmpty());
    EXPECT_EQ(remaining.last().at(0).toInt(), 0); // CounterLabel
    // Three white test measurements and three stage steps of 22 counts at 600.
    EXPECT_EQ(sent("received", QStringLiteral("FI2")).size(), 3);
    EXPECT_EQ(sent("stage received", QStringLiteral("me")),
              QStringList({QStringLiteral("me0016 0258"), QStringLiteral("me0016 0258"), QStringLiteral("me0016 0258")}));
    ASSERT_EQ(stage.table.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const CycleStep &s = stage.table.at(i);
        EXPECT_EQ(s.step, i + 1);
        EXPECT_EQ(s.test, QStringLiteral("IW"));
        EXPECT_GT(s.spectrum.size(), 100) << "step " << i + 1;
        ASSERT_TRUE(s.position.has_value());
        if (i > 0) {
            // 22 counts move the stage by 0.22, so one count is 0.01 and the tolerance is half a
            // count. Only differences are checked; the starting position is left open.
            EXPECT_NEAR(*s.position - *stage.table.at(i - 1).position, 0.22, 0.005) << "step " << i + 1;
        }
    }
    EXPECT_FALSE(stage.cycle.running());
    EXPECT_FALSE(port.session.busy());

    // One file of spectra by position: captions, then one row per wavelength with three values.
    QTemporaryDir out;
    const QString txt = out.filePath(QStringLiteral("cycle.txt"));
    ASSERT_TRUE(stage.table.save(txt).ok);
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines[0].startsWith("Step\t1\t2\t3"));
    EXPECT_EQ(lines[1].split('\t').size(), 4);
    // The second line holds a label and then the positions with two decimals, enough to show one
    // encoder count.
    EXPECT_EQ(lines[1].split('\t')[1].trimmed(), QByteArray::number(*stage.table.at(0).position, 'f', 2));
    // Trimming also removes a trailing tab, so four fields here mean that the third spectrum has a
    // value in this row and not just an empty column.
    EXPECT_EQ(lines[3].trimmed().split('\t').size(), 4);
}

TEST_F(CycleTest, StopEndsTheCycleAfterTheCurrentStep) {
    ASSERT_TRUE(identifyStage());
    sim.received("stage received");
    // "Stop" pressed while step 1 is measured: the step finishes with its stage move, then the cycle ends.
    QObject::connect(&stage.cycle, &MeasurementCycle::stepMeasured, &stage.cycle, [this](int) {
        // This runs inside run(), before the move of step 1. The request must therefore be
        // remembered until that move is done, which is why exactly one "me" command is expected
        // below.
        stage.cycle.endAfterStep();
    });
    CycleRequest req = threeSteps();
    // With five steps asked for, a single finished step can only come from the early end.
    req.steps = 5;
    const CycleResult r = stage.cycle.run(req);
    // Ending early on request counts as success and is told apart by endedEarly alone.
    EXPECT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_TRUE(r.endedEarly);
    EXPECT_EQ(r.stepsDone, 1);
    EXPECT_EQ(stage.table.size(), 1);
    EXPECT_EQ(sent("stage received", QStringLiteral("me")).size(), 1);
}

// The fault is armed from the signal of step 1, so the next "FI" command, that of step 2, gets no
// answer. The wait of 80 s takes 1.6 s at the 2 % scale, yet the message gives the unscaled time.
TEST_F(CycleTest, ASpectrumThatNeverComesEndsTheCycleNamingTheStep) {
    ASSERT_TRUE(identifyStage());
    CycleRequest req = threeSteps();
    req.identify = false;
    // The second test measurement is never answered.
    QObject::connect(&stage.cycle, &MeasurementCycle::stepMeasured, &stage.cycle,
                     [this](int) { sim.control("fault noreply 1 FI"); });
    const CycleResult r = stage.cycle.run(req);
    EXPECT_FALSE(r.ok);
    // A time-out is a failure of its own and must not look like a stop by the user.
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(r.error.contains(QStringLiteral("step 2 of 3"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("no IW test spectrum within 80 s"))) << r.error.toStdString();
    EXPECT_EQ(stage.table.size(), 1); // the step measured before is kept
    EXPECT_FALSE(port.session.busy());
}

TEST_F(CycleTest, AStageUnpluggedMidCycleEndsItAndKeepsTheStepsMeasured) {
    ASSERT_TRUE(identifyStage());
    CycleRequest req = threeSteps();
    req.identify = false;
    QObject::connect(&stage.cycle, &MeasurementCycle::stepMeasured, &stage.cycle, [this](int k) {
        // The spectrum of step 2 is already measured when the stage goes away, so the move after
        // it fails. The step still counts: the error names step 2 while stepsDone and the table
        // both show two.
        if (k == 2)
            sim.control("stage unplug");
    });
    const CycleResult r = stage.cycle.run(req);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("step 2 of 3: the stage"))) << r.error.toStdString();
    EXPECT_EQ(stage.table.size(), 2);
    EXPECT_EQ(r.stepsDone, 2);
}

// No case identifies the stage, so the three bad requests break two rules at once. Each must still
// be answered with the message about its argument, even though the stage is not identified either.
TEST_F(CycleTest, RefusedBeforeAnythingIsSentWithoutAnIdentifiedStageOrWithBadArguments) {
    sim.received();
    struct Case {
        const char *what;
        CycleRequest request;
        const char *message;
    };
    CycleRequest zero = threeSteps();
    zero.steps = 0;
    CycleRequest unknown = threeSteps();
    unknown.test = QStringLiteral("IK");
    CycleRequest never = threeSteps();
    never.repeat = 0;
    const Case cases[] = {
        {"stage not identified", threeSteps(), "not identified"},
        {"no steps", zero, "at least 1"},
        {"unknown test", unknown, "IU, IW or IF"},
        {"never sent", never, "at least once"},
    };
    for (const Case &c : cases) {
        const CycleResult r = stage.cycle.run(c.request);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.message))) << c.what << ": " << r.error.toStdString();
    }
    EXPECT_TRUE(sim.received().isEmpty());
    EXPECT_EQ(stage.table.size(), 0);
}

class OlderStageCycleTest : public CycleTest {
protected:
    OlderStageCycleTest() : CycleTest(QStringLiteral("3.05")) {}
};

// Identification must succeed first; otherwise the refusal could come from the missing identity
// and not from the firmware number.
TEST_F(OlderStageCycleTest, AStageWithoutEncoderMovesIsRefused) {
    ASSERT_TRUE(identifyStage());
    const CycleResult r = stage.cycle.run(threeSteps());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("firmware 3.05"))) << r.error.toStdString();
}

} // namespace
