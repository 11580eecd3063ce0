// orbane-cli stage and cycle as processes against orbane-sim: the instrument on one pseudo-terminal,
// the linear stage (firmware 4.16) on another, and the commands the simulated stage received.

#include "cliprocess.h"
#include "sessionfixture.h"
#include "simprocess.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The program's pauses and time-outs at a tenth: a test spectrum's wait of 80 s becomes 8 s, the
// stage's stop wait of 10 s one second.
constexpr const char *kTimeScale = "0.1";

// Every test starts the real orbane-cli as a separate process and judges it from outside: exit
// status, standard output, standard error, and the two command logs of the simulator, one for the
// stage and one for the instrument. The simulator lives as long as the fixture, so the stage keeps
// its position from one process to the next within a test.
class CliStage : public ::testing::Test {
protected:
    CliStage()
        : stagePath(stageDir.filePath(QStringLiteral("stage"))),
          sim({QStringLiteral("--stage-link"), stagePath, QStringLiteral("--stage-firmware"), QStringLiteral("4.16")}) {
        // The stage's link shows up some time after the simulator has started, so its file is
        // waited for. Fatal assertions cannot be used in a constructor; the outcome is kept in
        // `started`, which each test asserts first.
        started = sim.started && spinUntil([this] { return QFile::exists(stagePath); });
    }

    // Returns without waiting, so a test can interrupt the process while it works. The time scale
    // is added to a copy of the system environment, which leaves the test program's own untouched.
    void start(QProcess &p, const QStringList &args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORBANE_TIME_SCALE"), QString::fromLatin1(kTimeScale));
        p.setProcessEnvironment(env);
        p.setProgram(QStringLiteral(ORBANE_CLI_EXE));
        p.setArguments(QStringList{QStringLiteral("--home"), home.path()} + args);
        p.start();
    }
    CliRun run(const QStringList &args) {
        QProcess p;
        start(p, args);
        CliRun r;
        // A process that hangs is killed and reaped, and the result goes back without status or
        // output instead of blocking the whole test run.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    CliRun stage(const QStringList &args) {
        return run(QStringList{QStringLiteral("stage"), QStringLiteral("--stage-port"), stagePath} + args);
    }
    // Tests append further options behind these. The cases with bad arguments repeat --test or
    // --step that way, with an invalid value.
    QStringList cycleArgs(const QString &steps) const {
        return {QStringLiteral("cycle"), QStringLiteral("--port"), sim.link,   QStringLiteral("--stage-port"),
                stagePath,               QStringLiteral("--steps"), steps,     QStringLiteral("--test"),
                QStringLiteral("IW"),    QStringLiteral("--step"),  QStringLiteral("22")};
    }
    // The stage's commands since the last call, polled until at least n came (the simulator may not
    // have read the last bytes yet when the command line program has ended).
    QStringList stageCommands(int n) {
        // Asking the simulator empties its log, so the parts are added up over the polls. If fewer
        // than n arrive in 3 s, what did come is returned, and the caller's comparison shows the
        // difference.
        QStringList got;
        spinUntil(
            [&] {
                got += sim.received("stage received");
                return got.size() >= n;
            },
            3000);
        return got;
    }
    // The "Position mm" row of a cycle's text file.
    QStringList positionsIn(const QString &path) {
        QFile f(path);
        // A missing file or row is returned as a text in place of the positions, so a comparison
        // fails with the reason in its message.
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("no file")};
        const QList<QByteArray> rows = f.readAll().split('\n');
        for (const QByteArray &row : rows)
            if (row.startsWith("Position mm\t"))
                return QString::fromLatin1(row.trimmed()).split(QLatin1Char('\t')).mid(1);
        return {QStringLiteral("no position row")};
    }

    // Members are initialised in this order, and the simulator's arguments contain stagePath,
    // which in turn needs stageDir. Moving `sim` further up would pass it a path that does not
    // exist yet.
    QTemporaryDir stageDir;
    QString stagePath;
    SimProcess sim;
    ProgramFolder home;
    bool started = false;
};

// The operations build on each other: the encoder step starts where the goto ended, so changing
// one position shifts the expected ones after it.
TEST_F(CliStage, OperationsSendTheStagesCommandsAndPrintItsReplies) {
    ASSERT_TRUE(started);
    // No instrument port is given or needed.
    CliRun r = stage({QStringLiteral("id")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("id=S-LIDOR  v04.16 linear stage\ndevice=SLIDOR version=4.16\n"));
    EXPECT_EQ(stageCommands(1), QStringList{QStringLiteral("GV")});

    r = stage({QStringLiteral("pos")});
    EXPECT_EQ(r.out, QByteArray("position=150.00 left_end=0 right_end=0 power=0\n")) << r.err.constData();
    // Every run is a new process and identifies the stage before anything else, so GV heads each
    // of these lists.
    EXPECT_EQ(stageCommands(2), (QStringList{QStringLiteral("GV"), QStringLiteral("mP")}));

    // A free movement returns once sent (409 to the left: the low 14 bits with bit 15).
    r = stage({QStringLiteral("move"), QStringLiteral("left"), QStringLiteral("409")});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("moving=left power=409\n"));
    EXPECT_EQ(stageCommands(2), (QStringList{QStringLiteral("GV"), QStringLiteral("mM8199")}));

    // Movements with an end wait for the stage's stop line and report where it stopped.
    r = stage({QStringLiteral("goto"), QStringLiteral("15022"), QStringLiteral("--speed"), QStringLiteral("300")});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("stopped=P\nposition=150.22 left_end=0 right_end=0 power=0\n"));
    // Positions are in hundredths of a millimetre, so 15022 is 150.22, sent as 3AAE; the speed 300
    // is 012C. The closing mP fetches the position that is printed.
    EXPECT_EQ(stageCommands(3),
              (QStringList{QStringLiteral("GV"), QStringLiteral("mG3AAE 012C"), QStringLiteral("mP")}));
    r = stage({QStringLiteral("encoder"), QStringLiteral("22")});
    // The step is relative: 150.22 + 0.22 = 150.44. No speed is given, so the command carries
    // 0258, which is 600.
    EXPECT_TRUE(r.out.endsWith("position=150.44 left_end=0 right_end=0 power=0\n")) << r.out.constData();
    EXPECT_EQ(stageCommands(3), (QStringList{QStringLiteral("GV"), QStringLiteral("me0016 0258"), QStringLiteral("mP")}));
    r = stage({QStringLiteral("home")});
    // Homing ends at the left end switch, hence the stop letter L and left_end=1, where a movement
    // to a target reports P.
    EXPECT_EQ(r.out, QByteArray("stopped=L\nposition=0.00 left_end=1 right_end=0 power=0\n")) << r.err.constData();
    EXPECT_EQ(stageCommands(3), (QStringList{QStringLiteral("GV"), QStringLiteral("mH"), QStringLiteral("mP")}));

    r = stage({QStringLiteral("counters"), QStringLiteral("--factory")});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("time=123456 distance=987654 moves=4321\n"));
    EXPECT_EQ(stageCommands(2), (QStringList{QStringLiteral("GV"), QStringLiteral("eUF")}));
    r = stage({QStringLiteral("eeprom"), QStringLiteral("read")});
    EXPECT_TRUE(r.out.contains("\nee10=380\nee11=850\n")) << r.out.constData();
}

TEST_F(CliStage, BadArgumentsGiveStatus2BeforeAnyPortIsOpened) {
    ASSERT_TRUE(started);
    const QString port = stagePath;
    const QStringList stagePort{QStringLiteral("--stage-port"), port};
    // The numbers sit just outside what the commands can carry: 16384 is 2^14, one more than 14
    // bits hold, and 40000 is beyond a signed 16-bit count. Zero is refused for speed, steps and
    // repeats.
    const QStringList cases[] = {
        QStringList{QStringLiteral("stage")} + stagePort,
        QStringList{QStringLiteral("stage"), QStringLiteral("fly")} + stagePort,
        QStringList{QStringLiteral("stage"), QStringLiteral("move"), QStringLiteral("up"), QStringLiteral("100")} +
            stagePort,
        QStringList{QStringLiteral("stage"), QStringLiteral("move"), QStringLiteral("left"), QStringLiteral("16384")} +
            stagePort,
        QStringList{QStringLiteral("stage"), QStringLiteral("move"), QStringLiteral("right"), QStringLiteral("fast")} +
            stagePort,
        QStringList{QStringLiteral("stage"), QStringLiteral("goto")} + stagePort,
        QStringList{QStringLiteral("stage"), QStringLiteral("goto"), QStringLiteral("100"), QStringLiteral("--speed"),
                    QStringLiteral("0")} +
            stagePort,
        QStringList{QStringLiteral("stage"), QStringLiteral("encoder"), QStringLiteral("40000")} + stagePort,
        QStringList{QStringLiteral("stage"), QStringLiteral("eeprom"), QStringLiteral("write")} + stagePort,
        QStringList{QStringLiteral("stage"), QStringLiteral("id")}, // no stage port
        cycleArgs(QStringLiteral("0")),
        cycleArgs(QStringLiteral("3")) + QStringList{QStringLiteral("--test"), QStringLiteral("IX")},
        cycleArgs(QStringLiteral("3")) + QStringList{QStringLiteral("--step"), QStringLiteral("x")},
        cycleArgs(QStringLiteral("3")) + QStringList{QStringLiteral("--repeat"), QStringLiteral("0")},
        cycleArgs(QStringLiteral("3")) + QStringList{QStringLiteral("--out"), home.filePath(QStringLiteral("c.pdf"))},
        // Regression: a folder that does not exist was found only after the whole cycle had run.
        cycleArgs(QStringLiteral("3")) +
            QStringList{QStringLiteral("--out"), home.filePath(QStringLiteral("missing/c.txt"))},
        // The spectrometer's own port as the stage's.
        QStringList{QStringLiteral("stage"), QStringLiteral("id"), QStringLiteral("--port"), sim.link,
                    QStringLiteral("--stage-port"), sim.link},
        QStringList{QStringLiteral("cycle"), QStringLiteral("--port"), sim.link, QStringLiteral("--steps"),
                    QStringLiteral("3"), QStringLiteral("--test"), QStringLiteral("IW"), QStringLiteral("--step"),
                    QStringLiteral("22")}, // no stage port
    };
    for (const QStringList &args : cases) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2) << args.join(QLatin1Char(' ')).toStdString() << "\n" << r.err.constData();
        // The usage text tells a rejected command line apart from other reasons for the same
        // status.
        EXPECT_TRUE(r.err.contains("usage: orbane-cli")) << args.join(QLatin1Char(' ')).toStdString();
    }
    // Neither the stage nor the instrument heard anything.
    EXPECT_EQ(sim.received("stage received"), QStringList());
    EXPECT_EQ(sim.received(), QStringList());
}

TEST_F(CliStage, StageFailuresGiveStatus3NamingWhatFailed) {
    ASSERT_TRUE(started);
    struct Case {
        QByteArray control; // stage control line first, if any
        QStringList args;
        const char *message;
    };
    // Each fault swallows the reply to one command. The second and third case run the same
    // operation and fail at different points, so the message has to name the reply that was
    // missing.
    const Case cases[] = {
        {"stage noreply 1 mX", {QStringLiteral("stop")}, "the stage did not report a stop"},
        {"stage noreply 1 GV", {QStringLiteral("pos")}, "no identification from the stage"},
        {"stage noreply 1 mP", {QStringLiteral("pos")}, "stage position"},
    };
    for (const Case &c : cases) {
        sim.control(c.control);
        const CliRun r = stage(c.args);
        EXPECT_EQ(r.code, 3) << c.control.constData();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
        // Nothing may appear on standard output after a failure, so a script cannot mistake part
        // of a result for a whole one.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    }
    // Uses run() directly, because stage() would insert the path of the working stage.
    const CliRun r = run({QStringLiteral("stage"), QStringLiteral("--stage-port"), QStringLiteral("/nonexistent/tty"),
                          QStringLiteral("id")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("/nonexistent/tty")) << r.err.constData();
}

TEST_F(CliStage, CycleWritesOneSpectrumPerStagePosition) {
    ASSERT_TRUE(started);
    const QString file = home.filePath(QStringLiteral("cycle.txt"));
    const CliRun r = run(cycleArgs(QStringLiteral("3")) + QStringList{QStringLiteral("--out"), file});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, QStringLiteral("steps=3 of 3\nfile=%1\n").arg(file).toUtf8());
    EXPECT_TRUE(r.err.contains("step 1/3 position=150.00 IW\nstep 2/3 position=150.22 IW\nstep 3/3 position=150.44 IW\n"))
        << r.err.constData();
    EXPECT_EQ(positionsIn(file),
              (QStringList{QStringLiteral("150.00"), QStringLiteral("150.22"), QStringLiteral("150.44")}));
    // Identified once, then per step the position read and one encoder step of 22 counts.
    const QStringList perStep{QStringLiteral("mP"), QStringLiteral("me0016 0258")};
    // One GV and two commands for each of three steps make the 7 waited for. The move also follows
    // the last spectrum, so the stage ends one step beyond the last position in the file.
    EXPECT_EQ(stageCommands(7), QStringList{QStringLiteral("GV")} + perStep + perStep + perStep);
}

TEST_F(CliStage, CycleWithoutATestSpectrumFailsNamingStep1AndWritesNothing) {
    ASSERT_TRUE(started);
    // A single FI goes unanswered, and that is enough to end the cycle.
    sim.control("fault noreply 1 FI");
    const QString file = home.filePath(QStringLiteral("cycle.txt"));
    const CliRun r = run(cycleArgs(QStringLiteral("3")) + QStringList{QStringLiteral("--out"), file});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("step 1 of 3: no IW test spectrum")) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("steps=0 of 3\n"));
    // With no spectrum complete, no file may be left behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(CliStage, InterruptedCycleEndsAfterTheCurrentStepAndKeepsItsSpectra) {
    ASSERT_TRUE(started);
    const QString file = home.filePath(QStringLiteral("cycle.txt"));
    QProcess p;
    start(p, cycleArgs(QStringLiteral("50")) + QStringList{QStringLiteral("--out"), file});
    QByteArray err;
    // Waits for the report of step 1, so the interrupt falls into a running cycle. With 50 steps
    // the cycle is far from its end at that moment.
    ASSERT_TRUE(spinUntil(
        [&] {
            err += p.readAllStandardError();
            return err.contains("step 1/50");
        },
        30000))
        << err.constData();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    err += p.readAllStandardError();
    const QByteArray out = p.readAllStandardOutput();
    // An interrupted cycle reports status 3 although its data is kept, so the status alone does
    // not say whether a file was written.
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_TRUE(err.contains("measurement cycle ended after step")) << err.constData();
    // The step running at the interrupt was finished and written; the cycle went no further.
    const QStringList positions = positionsIn(file);
    ASSERT_GE(positions.size(), 1);
    // Two positions are allowed as well as one, because the second step may already have begun
    // when the signal arrives.
    ASSERT_LE(positions.size(), 2);
    // The count on standard output has to match the columns in the file, whichever of the two it
    // is.
    EXPECT_TRUE(out.startsWith(QStringLiteral("steps=%1 of 50\n").arg(positions.size()).toUtf8())) << out.constData();
    // Also catches a missing file: its replacement text counts as one entry and would satisfy the
    // size checks above.
    EXPECT_EQ(positions.first(), QStringLiteral("150.00"));
}

} // namespace
