/*
 * Drives the in-process stage simulator with framed commands and checks its replies, its movement
 * state and the control lines that inject faults. StageHarness gathers the transmitted bytes in
 * one buffer, which is emptied by each ask(). Without an `until` text ask() returns only what was
 * answered during the call, so the movement tests keep watching that buffer while the event loop
 * runs. The firmware version chosen at construction decides which commands are understood.
 */
#include "harness.h"
#include "simstage.h"

#include <gtest/gtest.h>

using namespace simtest;
using namespace orbane::sim;

namespace {

struct StageHarness {
    explicit StageHarness(const char *fw, double speed = 50) {
        stage.setFirmware(QString::fromLatin1(fw));
        stage.setSpeed(speed);
        QObject::connect(&stage, &SimStage::transmit, [this](const QByteArray &b) { out += b; });
    }
    QByteArray ask(const QByteArray &cmd, const QByteArray &until = QByteArray(), int timeoutMs = 3000) {
        out.clear();
        stage.receive("\x1b" + cmd + "\r\n");
        if (!until.isEmpty())
            spinUntil([&] { return out.contains(until); }, timeoutMs);
        return out;
    }
    SimStage stage;
    QByteArray out;
};

TEST(SimStage, IdentificationNamesTheFirmware) {
    StageHarness s("4.16");
    const QByteArray id = s.ask("GV");
    // The text before the version is ten characters long, so the major number starts at p + 10
    // and, after the dot, the minor one at p + 13.
    const int p = id.indexOf("S-LIDOR  v");
    ASSERT_GE(p, 0);
    EXPECT_EQ(id.mid(p + 10, 2), QByteArray("04"));
    EXPECT_EQ(id.mid(p + 13, 2), QByteArray("16"));
    StageHarness old("3.05");
    EXPECT_TRUE(old.ask("GV").contains("S-LIDOR  v03.05"));
}

TEST(SimStage, MovementsEndWithAStopLineAfterTheirTime) {
    StageHarness s("4.16");
    s.ask("mG3A98 0190"); // to 150.00 mm (already there): immediate stop line
    EXPECT_TRUE(spinUntil([&] { return s.out.contains("STP"); }));
    s.ask("mH");
    EXPECT_TRUE(s.stage.moving());
    EXPECT_TRUE(spinUntil([&] { return s.out.contains("STPL"); }));
    const QByteArray pos = s.ask("mP");
    const int p = pos.indexOf("POS");
    EXPECT_DOUBLE_EQ(pos.mid(p + 3, 7).toDouble(), 0.0);
    EXPECT_TRUE(pos.contains("L0"));
    EXPECT_FALSE(pos.contains("R0"));
    s.ask("mM4199"); // right with power 409
    EXPECT_TRUE(s.stage.moving());
    // The stage must be well on its way before mX is sent; otherwise the stop would not interrupt
    // a movement.
    ASSERT_TRUE(spinUntil([&] { return s.stage.position() > 1.0; }));
    s.ask("mX");
    EXPECT_TRUE(s.out.startsWith("STPX"));
    EXPECT_FALSE(s.stage.moving());
    EXPECT_GT(s.stage.position(), 0.0);
}

TEST(SimStage, OlderFirmwareSpeaksTheOlderSet) {
    StageHarness s("3.05");
    s.ask("SM8199"); // left
    EXPECT_TRUE(s.stage.moving());
    EXPECT_EQ(s.ask("SM0000"), QByteArray("ASM0000\r\n"));
    EXPECT_FALSE(s.stage.moving());
    const QByteArray r = s.ask("DR000A");
    const int p = r.indexOf("ADR");
    EXPECT_EQ(r.mid(p + 8, 4).toUInt(nullptr, 16), 380u);
    // The four digits after DW are the address and the next four the value; reading the same
    // address back proves that it was stored.
    s.ask("DW000B0400");
    EXPECT_EQ(s.ask("DR000B").mid(8, 4).toUInt(nullptr, 16), 0x400u);
    EXPECT_EQ(s.ask("mP"), QByteArray("ERR\r\n")); // newer command unknown here
}

TEST(SimStage, EepromDumpAndCounters) {
    StageHarness s("4.16");
    s.ask("eFP0003 04D2");
    const QByteArray one = s.ask("eFG0003");
    const int p = one.indexOf("AEG");
    // The command counts words and the reply gives a byte address: word 3 lies 6 bytes after
    // 30000. The value 04D2 comes back in decimal as 1234.
    EXPECT_EQ(one.mid(p + 4, 5).toUInt(nullptr, 16), 0x30006u);
    EXPECT_EQ(one.mid(p + 9, 6).trimmed().toInt(), 1234);
    const QByteArray dump = s.ask("eFR");
    EXPECT_TRUE(dump.endsWith("AEGEND\r\n"));
    // The blank in the marker keeps the closing AEGEND line out of the count.
    EXPECT_EQ(dump.count("AEG "), 32);
    const QByteArray factory = s.ask("eUF");
    EXPECT_TRUE(factory.contains("sec:000000123456"));
    StageHarness v415("4.15");
    EXPECT_TRUE(v415.ask("eUF").contains("sec:000000002345")); // 4.15 knows the user counters only
}

TEST(SimStage, PowerFaultEndsAMovement) {
    StageHarness s("4.16");
    s.stage.failPower();
    // The fault is set before the command, so the movement is begun without power and the stop
    // line comes as its answer.
    s.ask("mH", "EXTERNAL POWER ERROR");
    // A stop line that names the cause: "STP" with "E" as the reason character.
    EXPECT_TRUE(s.out.startsWith("STPE EXTERNAL POWER ERROR\r\n"));
    EXPECT_FALSE(s.stage.moving());
}

TEST(SimStage, ControlLinesRecordCommandsAndInjectFaults) {
    StageHarness s("4.16");
    s.ask("GV");
    s.ask("mP");
    EXPECT_EQ(s.stage.control(QStringLiteral("received")), QStringLiteral("ok received 2: GV; mP"));
    EXPECT_TRUE(s.stage.control(QStringLiteral("noreply 1")).startsWith(QLatin1String("ok")));
    EXPECT_TRUE(s.ask("GV").isEmpty()); // ignored, but still recorded
    // Only GV is listed, so the earlier query emptied the record, and a command left without a
    // reply is still entered.
    EXPECT_EQ(s.stage.control(QStringLiteral("received")), QStringLiteral("ok received 1: GV"));
    s.out.clear();
    EXPECT_TRUE(s.stage.control(QStringLiteral("raw 50C80D0A")).startsWith(QLatin1String("ok")));
    // Two hex digits make one byte: 50 is 'P', C8 is sent unchanged and 0D0A is the line end. A
    // single digit is therefore refused below.
    EXPECT_EQ(s.out, QByteArray("P\xc8\r\n"));
    EXPECT_TRUE(s.stage.control(QStringLiteral("raw 5")).startsWith(QLatin1String("error")));
    s.out.clear();
    s.stage.control(QStringLiteral("long 5000"));
    EXPECT_EQ(s.out.size(), 5002);
    s.out.clear();
    s.stage.control(QStringLiteral("garbage 64"));
    EXPECT_EQ(s.out.size(), 64);
    EXPECT_TRUE(s.stage.control(QStringLiteral("fly")).startsWith(QLatin1String("error")));
}

} // namespace
