// The linear-stage driver against orbane-sim's stage through a real pseudo-terminal and QSerialPort,
// for each firmware generation: identification and the command set it selects, the exact command
// fields, stop replies, counters, EEPROM reads and writes, the power error, line assembly over the
// port, and a stage that talks garbage, stays silent or is unplugged in the middle of a movement.

#include "simprocess.h"

#include "stage/slidorpro.h"
#include "stage/stagelink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

using namespace orbane;
using namespace orbane::stage;

namespace {

// orbane-sim with its stage on a pseudo-terminal, a stage link on it and the driver reading it.
struct StageSim {
    explicit StageSim(const QString &firmware, const QStringList &extra = {})
        : path(dir.filePath(QStringLiteral("stage"))),
          sim(QStringList{QStringLiteral("--stage-link"), path, QStringLiteral("--stage-firmware"), firmware} + extra) {
        started = sim.started && spinUntil([this] { return QFile::exists(path); });
        link.usePath(path);
        SLP.listenTo(link);
    }
    // The commands the stage received, polled until at least n came (fire-and-forget commands may
    // still be on their way when the control line is read).
    QStringList commands(int n) {
        QStringList got;
        spinUntil(
            [&] {
                got += sim.received("stage received");
                return got.size() >= n;
            },
            3000);
        return got;
    }
    bool identify() {
        int vh = 0, vl = 0;
        const bool ok = SLP.GetID(&link, vh, vl).ok;
        commands(1);
        return ok;
    }

    QTemporaryDir dir;
    QString path;
    SimProcess sim;
    bool started = false;
    StageLink link;
    TSLIDORPRO SLP;
};

struct Firmware {
    const char *version;
    int major, minor;
    bool newer;
    const char *counterRead, *counterInit; // with the factory flag
    quint32 seconds;                       // the counters the simulated stage reads out
};

const Firmware kFirmwares[] = {
    {"3.05", 3, 5, false, "eUC", "eUD", 2345},
    {"4.15", 4, 15, true, "eUC", "eUD", 2345},
    {"4.16", 4, 16, true, "eUF", "eUf", 123456},
};

void PrintTo(const Firmware &f, std::ostream *os) {
    *os << "firmware " << f.version;
}

class StageWithSim : public ::testing::TestWithParam<Firmware> {};

TEST_P(StageWithSim, IdentificationSelectsCommandSetAndCounters) {
    const Firmware fw = GetParam();
    StageSim s(QString::fromLatin1(fw.version));
    ASSERT_TRUE(s.started);
    int vh = 0, vl = 0;
    QString line;
    ASSERT_TRUE(s.SLP.GetID(&s.link, vh, vl, &line).ok);
    EXPECT_EQ(vh, fw.major);
    EXPECT_EQ(vl, fw.minor);
    EXPECT_EQ(s.SLP.SLVERSION * 100 + s.SLP.SLVERSIONL, fw.major * 100 + fw.minor);
    EXPECT_EQ(s.SLP.device(), QStringLiteral("SLIDOR"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("S-LIDOR  v"))) << line.toStdString();

    quint32 time = 0, distance = 0, counter = 0;
    ASSERT_TRUE(s.SLP.ReadSLCounter(&s.link, true, time, distance, counter).ok);
    EXPECT_EQ(time, fw.seconds); // the factory counters only from 4.16 on
    EXPECT_GT(distance, 0u);
    EXPECT_GT(counter, 0u);
    ASSERT_TRUE(s.SLP.InitSLCounter(&s.link, true).ok);
    ASSERT_TRUE(s.SLP.ReadSLCounter(&s.link, true, time, distance, counter).ok);
    EXPECT_EQ(time + distance + counter, 0u);
    EXPECT_EQ(s.commands(4), (QStringList{"GV", fw.counterRead, fw.counterInit, fw.counterRead}));
}

TEST_P(StageWithSim, MovementCommandsCarryTheirExactFields) {
    const Firmware fw = GetParam();
    StageSim s(QString::fromLatin1(fw.version));
    ASSERT_TRUE(s.started && s.identify());
    QSignalSpy stopped(&s.SLP, &TSLIDORPRO::stopped);
    EXPECT_TRUE(s.SLP.MoveRight(&s.link, 409).ok);
    EXPECT_TRUE(s.SLP.MoveLeft(&s.link, 409).ok);
    EXPECT_TRUE(s.SLP.MoveSlidor(&s.link, 20000, 1).ok);
    EXPECT_TRUE(s.SLP.Home(&s.link).ok);
    ASSERT_TRUE(s.SLP.Stop(&s.link).ok);
    EXPECT_TRUE(s.SLP.MSTOP);
    ASSERT_FALSE(stopped.isEmpty());
    EXPECT_EQ(stopped.last()[0].toInt(), fw.newer ? 'X' : 0); // "STPX …" or "ASM0000"
    // Operations of the newer set: sent by the newer firmware only.
    EXPECT_EQ(s.SLP.GoToPos(&s.link, 70000, 600, true).ok, fw.newer);
    EXPECT_EQ(s.SLP.GoToEncoder(&s.link, 300, 409).ok, fw.newer);
    EXPECT_EQ(s.SLP.GoToEncoderShortD(&s.link, 22, 600).ok, fw.newer);
    EXPECT_EQ(s.SLP.SetSpeed(&s.link, 500).ok, fw.newer);
    EXPECT_EQ(s.SLP.SetLED(&s.link, 2).ok, fw.newer);
    EXPECT_EQ(s.SLP.GetStopCondition(&s.link, 0x20).ok, !fw.newer);
    const QStringList want = fw.newer ? QStringList{"mM4199",      "mM8199",      "mM4E20",      "mH",     "mX",
                                                    "mG1170 0258", "mg012C 0199", "me0016 0258", "mS01F4", "LY"}
                                      : QStringList{"SM4199", "SM8199", "SM4E20", "SM83E8", "SM0000", "SI0020"};
    EXPECT_EQ(s.commands(static_cast<int>(want.size())), want);
}

TEST_P(StageWithSim, StopEndsAMovementInProgressAndReportsASilentStage) {
    const Firmware fw = GetParam();
    // Real time: a movement across the travel takes several seconds.
    StageSim s(QString::fromLatin1(fw.version), {QStringLiteral("--speed"), QStringLiteral("1")});
    ASSERT_TRUE(s.started && s.identify());
    ASSERT_TRUE(s.SLP.MoveLeft(&s.link, 100).ok);
    EXPECT_FALSE(s.SLP.MSTOP);
    link::Wait::pause(s.link.waits(), 200);
    EXPECT_FALSE(s.SLP.MSTOP); // still moving: no stop line yet
    ASSERT_TRUE(s.SLP.Stop(&s.link).ok);
    EXPECT_TRUE(s.SLP.MSTOP);

    s.sim.control("stage noreply 1");
    s.link.setTimeScale(0.05);
    QElapsedTimer t;
    t.start();
    const Result r = s.SLP.Stop(&s.link);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("the stage did not report a stop within 10 s"));
    EXPECT_GE(t.elapsed(), 480);
    EXPECT_FALSE(s.SLP.MSTOP);
}

TEST_P(StageWithSim, EepromReadsAndWritesOfEachGeneration) {
    const Firmware fw = GetParam();
    StageSim s(QString::fromLatin1(fw.version));
    ASSERT_TRUE(s.started && s.identify());
    QSignalSpy dumpEnded(&s.SLP, &TSLIDORPRO::eepromDumpEnded);
    int value = -1;
    if (fw.newer) {
        ASSERT_TRUE(s.SLP.WriteEEValue(&s.link, 3, 0, 1234).ok);
        ASSERT_TRUE(s.SLP.ReadEEValue(&s.link, 3, 0, value).ok);
        EXPECT_EQ(value, 1234);
        ASSERT_TRUE(s.SLP.ReadEEValue(&s.link, 3, 1, value).ok); // the user page is another page
        EXPECT_EQ(value, 0);
        // The dump: "AEG 30006  1234" is element 3; the factory defaults sit at 10..14.
        ASSERT_TRUE(s.SLP.ReadEEDefaults(&s.link).ok);
        EXPECT_TRUE(s.SLP.EEREADEND);
        EXPECT_EQ(dumpEnded.count(), 1);
        EXPECT_EQ(s.SLP.EE_values[3], 1234);
        EXPECT_EQ(s.SLP.EE_values[10], 380);
        EXPECT_EQ(s.SLP.EE_values[14], 1000);
        ASSERT_TRUE(s.SLP.SetEEDefaults(&s.link).ok);
        ASSERT_TRUE(s.SLP.ReadEEValue(&s.link, 3, 0, value).ok);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(s.commands(6), (QStringList{"eFP0003 04D2", "eFG0003", "eUG0003", "eFR", "eFD", "eFG0003"}));
        return;
    }
    // The older generation writes in five confirmed steps.
    ASSERT_TRUE(s.SLP.WriteEEValue(&s.link, 11, 0, 0x400).ok);
    ASSERT_TRUE(s.SLP.ReadEEValue(&s.link, 11, 0, value).ok);
    EXPECT_EQ(value, 0x400);
    EXPECT_EQ(s.commands(6), (QStringList{"DC", "DE000B", "DW000B0400", "DX", "GI000B", "DR000B"}));
    ASSERT_TRUE(s.SLP.SetEEDefaults(&s.link).ok);
    const QStringList writes = s.commands(25);
    ASSERT_EQ(writes.size(), 25);
    EXPECT_EQ(writes.filter(QStringLiteral("DW")),
              (QStringList{"DW000A017C", "DW000B0352", "DW000C03E8", "DW000D0096", "DW000E03E8"}));
    s.SLP.EE_values.fill(-1);
    ASSERT_TRUE(s.SLP.ReadEEDefaults(&s.link).ok);
    EXPECT_EQ(s.commands(9),
              (QStringList{"DR0000", "DR0001", "DR000A", "DR000B", "DR000C", "DR000D", "DR000E", "DR003D", "DR003C"}));
    const std::int32_t want[] = {1, 4, 380, 850, 1000, 150, 1000, 100, 3000};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.SLP.EE_values[static_cast<std::size_t>(i)], want[i]) << "element " << i;
    EXPECT_EQ(s.SLP.EE_values[9], -1);
    EXPECT_EQ(dumpEnded.count(), 0);
}

TEST_P(StageWithSim, ExternalPowerErrorEmitsBothSignals) {
    const Firmware fw = GetParam();
    StageSim s(QString::fromLatin1(fw.version));
    ASSERT_TRUE(s.started && s.identify());
    QSignalSpy stopped(&s.SLP, &TSLIDORPRO::stopped);
    QSignalSpy power(&s.SLP, &TSLIDORPRO::externalPowerError);
    s.sim.control("stage power");
    ASSERT_TRUE(s.SLP.MoveRight(&s.link, 409).ok);
    ASSERT_TRUE(spinUntil([&] { return power.count() == 1; }, 3000));
    EXPECT_EQ(power[0][0].toInt(), 'E');
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped[0][0].toInt(), 'E');
    EXPECT_TRUE(s.SLP.MSTOP);
}

TEST_P(StageWithSim, UnpluggedMidMoveEndsWaitsWithAClearMessage) {
    const Firmware fw = GetParam();
    StageSim s(QString::fromLatin1(fw.version), {QStringLiteral("--speed"), QStringLiteral("1"),
                                                 QStringLiteral("--reconnect-ms"), QStringLiteral("800")});
    ASSERT_TRUE(s.started && s.identify());
    QSignalSpy lost(&s.link, &StageLink::connectionLost);
    ASSERT_TRUE(s.SLP.MoveRight(&s.link, 100).ok);
    EXPECT_FALSE(s.SLP.MSTOP);
    // The cable goes while a read waits for its reply.
    s.sim.control("stage noreply 1");
    QTimer::singleShot(100, &s.sim.process, [&] { s.sim.process.write("stage unplug\n"); });
    quint32 time = 7, distance = 7, counter = 7;
    QElapsedTimer t;
    t.start();
    const Result r = s.SLP.ReadSLCounter(&s.link, false, time, distance, counter);
    EXPECT_FALSE(r.ok);
    EXPECT_LT(t.elapsed(), 900); // ended by the loss, not by the time-out
    EXPECT_TRUE(r.error.contains(QStringLiteral("was lost"))) << r.error.toStdString();
    EXPECT_EQ(time + distance + counter, 21u);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(s.link.isOpen());

    // Stop cannot reach the stage: said so, and no movement is left pending.
    const Result stop = s.SLP.Stop(&s.link);
    EXPECT_FALSE(stop.ok);
    EXPECT_TRUE(stop.error.contains(QStringLiteral("cannot be opened"))) << stop.error.toStdString();
    EXPECT_TRUE(s.SLP.MSTOP);

    // Plugged in again: the next command opens the port.
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(s.path); }, 5000));
    int vh = 0, vl = 0;
    EXPECT_TRUE(s.SLP.GetID(&s.link, vh, vl).ok);
    EXPECT_EQ(vh, fw.major);
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, StageWithSim, ::testing::ValuesIn(kFirmwares), [](const ::testing::TestParamInfo<Firmware> &info) {
        return QString::fromLatin1(info.param.version).remove(QLatin1Char('.')).prepend(QLatin1Char('v')).toStdString();
    });

TEST(StageBeforeIdentification, NewerOperationsSendNothingAndStopUsesTheOlderCommand) {
    StageSim s(QStringLiteral("4.16"));
    ASSERT_TRUE(s.started);
    double pos = -1;
    bool l = true, r = true;
    int pwr = -1;
    const Result get = s.SLP.GetPos(&s.link, pos, l, r, pwr);
    EXPECT_FALSE(get.ok);
    EXPECT_EQ(get.error, QStringLiteral("position: the stage is not identified yet (Get ID)"));
    EXPECT_EQ(pos, -1);
    EXPECT_FALSE(s.SLP.GoToPos(&s.link, 5000, 600, true).ok);
    EXPECT_FALSE(s.SLP.SetSpeed(&s.link, 400).ok);
    EXPECT_FALSE(s.SLP.GetEncoder(&s.link).ok);
    EXPECT_FALSE(s.SLP.SetLED(&s.link, 1).ok);
    EXPECT_TRUE(s.SLP.MSTOP);
    // The older stop command means nothing to firmware 4.16: no stop line comes.
    s.link.setTimeScale(0.02);
    EXPECT_FALSE(s.SLP.Stop(&s.link).ok);
    EXPECT_EQ(s.commands(1), QStringList{"SM0000"});

    s.link.setTimeScale(1);
    int vh = 0, vl = 0;
    ASSERT_TRUE(s.SLP.GetID(&s.link, vh, vl).ok);
    ASSERT_TRUE(s.SLP.GetPos(&s.link, pos, l, r, pwr).ok);
    EXPECT_DOUBLE_EQ(pos, 150.0);
    EXPECT_FALSE(l);
    EXPECT_FALSE(r);
    EXPECT_EQ(pwr, 0);
}

TEST(StageLineAssembly, SplitReplyIsJoinedAndGarbageDoesNotStopTheDriver) {
    StageSim s(QStringLiteral("4.16"));
    ASSERT_TRUE(s.started && s.identify());
    QStringList lines;
    QObject::connect(&s.link, &StageLink::lineReceived, [&](const QString &l) { lines << l; });
    // A reply in two pieces: the half line waits as the log's last line.
    s.sim.control("stage raw 504F");
    ASSERT_TRUE(spinUntil([&] { return s.link.log().partial() == QStringLiteral("PO"); }, 3000));
    EXPECT_TRUE(lines.isEmpty());
    s.sim.control("stage raw 53C858080D0A"); // S, byte 200, X taken back by a backspace, CR LF
    ASSERT_TRUE(spinUntil([&] { return !lines.isEmpty(); }, 3000));
    EXPECT_EQ(lines, QStringList{QStringLiteral("POS[200][13][10]")});
    EXPECT_EQ(s.link.log().lines().last(), QStringLiteral("POS[200][13][10]"));
    EXPECT_TRUE(s.link.log().partial().isEmpty());

    // Random bytes and a line far over the cap, then an ordinary exchange.
    s.sim.control("stage garbage 3000");
    s.sim.control("stage long 20000");
    double pos = 0;
    bool l = false, r = false;
    int pwr = 0;
    ASSERT_TRUE(spinUntil([&] { return s.link.log().text().contains(QStringLiteral("[line cut: over 4 KiB")); }, 3000));
    const Result get = s.SLP.GetPos(&s.link, pos, l, r, pwr);
    EXPECT_TRUE(get.ok) << get.error.toStdString();
    EXPECT_DOUBLE_EQ(pos, 150.0);
    for (const QString &line : std::as_const(lines))
        EXPECT_FALSE(line.contains(QStringLiteral("[line cut"))); // a cut line is logged, not parsed
}

} // namespace
