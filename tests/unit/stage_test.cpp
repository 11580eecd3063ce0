// The linear stage without a stage: command fields, reply decoding, the rules of ParseString and the
// stage link's line assembly, against the values the stage's protocol fixes.

#include "fake_transport.h"

#include "stage/protocol.h"
#include "stage/slidorpro.h"
#include "stage/stagelink.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::stage;

namespace {

// The power is cut to 14 bits before the direction bit is set. 409 is 0x199, so right gives 0x4199
// and left 0x8199; for 0xFFFF the cut leaves 0x3FFF, giving 7FFF and BFFF. Without the cut, a
// large power could set the other direction's bit.
TEST(StageProtocol, FieldsKeepTheirLastFourHexDigits) {
    // Several commands have the escape byte as a separate literal: a hex escape runs on through
    // following hex digits, so \x1b directly before e or D would swallow them. The firmware
    // version picks the command set, but not at one point for all commands: 4.15 already has the
    // newer stop, while the changed counter commands appear at 4.16, and there only when the flag
    // after the version is true.
    const struct {
        QByteArray got, want;
    } cases[] = {
        {GetHex(moveField(409, false), 4), "4199"},   // right: bit 14
        {GetHex(moveField(409, true), 4), "8199"},    // left: bit 15
        {GetHex(moveField(20000, false), 4), "4E20"}, // only the low 14 bits of the power
        {GetHex(moveField(0xFFFF, false), 4), "7FFF"},
        {GetHex(moveField(0xFFFF, true), 4), "BFFF"},
        {GetHex(70000, 4), "1170"}, // wider than four digits: the last four
        {GetHex(-1, 4), "FFFF"},    // negative: the low digits of the 32-bit value
        {GetHex(5, 4), "0005"},
        {GetHex(0xABC, 2), "BC"},
        {cmd::goToPos(70000, 600), "\x1bmG1170 0258\r\n"},
        {cmd::goToEncoderShortD(22, 600), "\x1bme0016 0258\r\n"},
        {cmd::move({3, 5}, 1000, true), "\x1bSM83E8\r\n"}, // the older set's home
        {cmd::move({4, 16}, 409, false), "\x1bmM4199\r\n"},
        {cmd::stop({0, 0}), "\x1bSM0000\r\n"}, // not identified: the older set
        {cmd::stop({4, 15}), "\x1bmX\r\n"},
        {cmd::initCounter({4, 15}, true), "\x1b"
                                          "eUD\r\n"},
        {cmd::readCounter({4, 15}, true), "\x1b"
                                          "eUC\r\n"},
        {cmd::initCounter({4, 16}, true), "\x1b"
                                          "eUf\r\n"},
        {cmd::readCounter({4, 16}, true), "\x1b"
                                          "eUF\r\n"},
        {cmd::readCounter({4, 16}, false), "\x1b"
                                           "eUC\r\n"},
        {cmd::readCounter({5, 0}, true), "\x1b"
                                         "eUF\r\n"},
        {cmd::eeWriteNewer(3, 1, 1234), "\x1b"
                                        "eUP0003 04D2\r\n"},
        {cmd::eeReadNewer(3, 0), "\x1b"
                                 "eFG0003\r\n"},
        {cmd::led(7), "\x1bLO\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want);
    QList<QByteArray> steps;
    // Command and acknowledgement are joined so that a mismatch in either, or in the order of the
    // five steps, fails the one comparison. Address 11 appears as 000B and the value 0x400 as
    // 0400.
    for (const auto &s : cmd::olderWriteSteps(11, 0x400))
        steps << s.command + s.ack;
    EXPECT_EQ(steps, (QList<QByteArray>{"\x1b"
                                        "DC\r\nADC",
                                        "\x1b"
                                        "DE000B\r\nADE",
                                        "\x1b"
                                        "DW000B0400\r\nADW",
                                        "\x1b"
                                        "DX\r\nADX",
                                        "\x1bGI000B\r\nAGI"}));
}

TEST(StageProtocol, RepliesAreReadAtTheirKeyWords) {
    // Identification: two blanks before the v; the version digits follow at fixed offsets.
    const auto slidor = decodeId(QStringLiteral("[200]S-LIDOR  v04.16 linear stage[13][10]"));
    ASSERT_TRUE(slidor);
    // The hyphen of S-LIDOR is dropped from the reported name, and the byte mark in front of it
    // does not disturb the search.
    EXPECT_EQ(slidor->device, QStringLiteral("SLIDOR"));
    EXPECT_EQ(slidor->major, 4);
    EXPECT_EQ(slidor->minor, 16);
    const auto pliv = decodeId(QStringLiteral("PLIVONTERA v03.05[13][10]"));
    ASSERT_TRUE(pliv);
    EXPECT_EQ(pliv->device, QStringLiteral("PLIVONTERA"));
    EXPECT_EQ(pliv->major * 100 + pliv->minor, 305);
    // One blank is refused here although the PLIVONTERA line above is accepted with one.
    EXPECT_FALSE(decodeId(QStringLiteral("S-LIDOR v04.16[13][10]")));

    const Counters c = decodeCounters(QStringLiteral("AEC sec:004294967297 mm:000000987654 mov:000000004321[13][10]"));
    EXPECT_EQ(c.time, 1u); // twelve digits, kept as 32 bits
    EXPECT_EQ(c.distance, 987654u);
    EXPECT_EQ(c.counter, 4321u);
    const Counters partial = decodeCounters(QStringLiteral("AEC sec:xyz mov:12[13][10]"));
    EXPECT_FALSE(partial.time);
    // The key mm: does not occur in this line at all. It then gives no value and is not listed as
    // unreadable, unlike sec:, which is there without a number.
    EXPECT_FALSE(partial.distance);
    EXPECT_EQ(partial.counter, 12u);
    // A key without a count after it (or with one below zero) is told, so no garbage passes for a count.
    EXPECT_EQ(partial.unreadable, QStringList{QStringLiteral("sec:")});
    EXPECT_EQ(decodeCounters(QStringLiteral("AEC sec:1 mm:-1 mov:2")).unreadable, QStringList{QStringLiteral("mm:")});

    const PositionReply p = decodePosition(QStringLiteral("POS0012.50 L0 R1 PWR 409[13][10]"));
    EXPECT_EQ(p.position, 12.5);
    // A 0 after L or R sets that side's end flag, a 1 leaves it off.
    EXPECT_TRUE(p.endL);
    EXPECT_FALSE(p.endR);
    EXPECT_EQ(p.power, 409);
    EXPECT_FALSE(decodePosition(QStringLiteral("Encoder: 1 2[13][10]")).position);

    const EeLine e = decodeNewerEe(QStringLiteral("AEG 30006  1234[13][10]"));
    EXPECT_EQ(e.address, 0x30006u);
    EXPECT_EQ(e.value, 1234);
    EXPECT_EQ(decodeNewerEe(QStringLiteral("AEG 30006 -1234[13][10]")).value, -1234);
    EXPECT_FALSE(decodeNewerEe(QStringLiteral("AEG 3G006  1234[13][10]")).address);
    EXPECT_FALSE(decodeNewerEe(QStringLiteral("AEG 30006[13][10]")).value); // cut: the marks are no value
    EXPECT_EQ(decodeOlderEe(QStringLiteral("ADR 00A 017C[13][10]")), 0x17C);
    // Two digits where four belong count as a cut line and are refused, instead of being read as
    // 1.
    EXPECT_FALSE(decodeOlderEe(QStringLiteral("ADR 00A 01[13][10]")));
}

// One received line and what ParseString makes of it, starting from a moving stage.
struct ParseCase {
    const char *line;
    // For a line starting with STP this is the character after it, even a blank; ASM gives 0. That
    // is why "none" has to be -1.
    int stopped;    // code of stopped(), -1 for none
    int powerError; // code of externalPowerError(), -1 for none
    bool dumpEnded;
    int element; // element of EE_values written, -1 for none
    int value;
};

TEST(StageDriver, ParseStringFollowsItsFourRules) {
    // EEPROM addresses go in steps of two from 0x30000: 0x30006 is element 3, and 0x3003E is
    // element 31, the last one accepted. A power error by itself raises no stop signal but still
    // ends the movement, whereas the STPE line raises both signals.
    const ParseCase cases[] = {
        {"STPX 0150.00[13][10]", 'X', -1, false, -1, 0},
        {"STPL 0000.00[13][10]", 'L', -1, false, -1, 0},
        {"ASM0000[13][10]", 0, -1, false, -1, 0},
        {"STPE EXTERNAL POWER ERROR[13][10]", 'E', 'E', false, -1, 0}, // both signals
        {"EXTERNAL POWER ERROR[13][10]", -1, 'E', false, -1, 0},
        {"AEG 30006  1234[13][10]", -1, -1, false, 3, 1234},
        {"AEG 30000     7[13][10]", -1, -1, false, 0, 7},
        {"AEG 3003E    77[13][10]", -1, -1, false, 31, 77},
        {"AEG 30040  1234[13][10]", -1, -1, false, -1, 0}, // element 32 and beyond: kept out
        {"AEG 2FFFE  1234[13][10]", -1, -1, false, -1, 0}, // below the stage's value space
        {"AEG 3000A garbage[13][10]", -1, -1, false, -1, 0},
        {"AEGEND[13][10]", -1, -1, true, -1, 0},
        {"STP AEG 30006  1234[13][10]", ' ', -1, false, -1, 0}, // a stop line is no EEPROM value
        {"ADR 00A 017C[13][10]", -1, -1, false, -1, 0},
        {"ST[10]", -1, -1, false, -1, 0},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.line);
        TSLIDORPRO slp;
        slp.MSTOP = false;
        // -5 is the value of no case, so a stray write shows up even if it writes 0.
        slp.EE_values.fill(-5);
        QSignalSpy stopped(&slp, &TSLIDORPRO::stopped);
        QSignalSpy power(&slp, &TSLIDORPRO::externalPowerError);
        QSignalSpy dump(&slp, &TSLIDORPRO::eepromDumpEnded);
        slp.ParseString(QString::fromLatin1(c.line));
        EXPECT_EQ(slp.response(), QString::fromLatin1(c.line));
        ASSERT_EQ(stopped.count(), c.stopped >= 0 ? 1 : 0);
        if (c.stopped >= 0) {
            EXPECT_EQ(stopped[0][0].toInt(), c.stopped);
        }
        ASSERT_EQ(power.count(), c.powerError >= 0 ? 1 : 0);
        if (c.powerError >= 0) {
            EXPECT_EQ(power[0][0].toInt(), c.powerError);
        }
        EXPECT_EQ(slp.MSTOP, c.stopped >= 0 || c.powerError >= 0);
        EXPECT_EQ(dump.count(), c.dumpEnded ? 1 : 0);
        EXPECT_EQ(slp.EEREADEND, c.dumpEnded);
        // Goes up to 32, the first element a line must not reach, and so catches a value stored in
        // the wrong place.
        for (int i = 0; i < 33; ++i)
            EXPECT_EQ(slp.EE_values[static_cast<std::size_t>(i)], i == c.element ? c.value : -5) << "element " << i;
    }
}

// Bytes from the stage in receive events, and the log and parsed lines they make.
struct AssemblyCase {
    const char *what;
    QList<QByteArray> chunks;
    QStringList logLines;
    QString partial;
    QStringList parsed;
};

TEST(StageLink, LineAssemblyKeepsMarksAndJoinsSplitReplies) {
    // Follows the first 200 characters of a line that is too long. The rest up to the line end,
    // here "yy", is dropped, and the next line is read normally.
    const QString cut = QStringLiteral(" ... [line cut: over 4 KiB without line end]");
    // In the backspace case "ABX" loses its X in the first event; of the next three backspaces two
    // remove B and A, and the last finds nothing left to delete. Only Z remains. CR LF or LF alone
    // ends a line, and the marks show which it was.
    const AssemblyCase cases[] = {
        {"POS + CR LF", {"POS\r\n"}, {"POS[13][10]"}, "", {"POS[13][10]"}},
        {"reply split over two events", {"PO", "S\r\n"}, {"POS[13][10]"}, "", {"POS[13][10]"}},
        {"byte 200",
         {"A\xc8"
          "B\r\n"},
         {"A[200]B[13][10]"},
         "",
         {"A[200]B[13][10]"}},
        {"backspace deletes, also across events", {"ABX\x08", "\x08\x08\x08Z\n"}, {"Z[10]"}, "", {"Z[10]"}},
        {"half line stays the log's last line", {"STPX\r\nPO"}, {"STPX[13][10]"}, "PO", {"STPX[13][10]"}},
        {"overlong line cut, not parsed",
         {QByteArray(5000, 'x'), "yy\r\nPOS\r\n"},
         {QString(200, QLatin1Char('x')) + cut, "POS[13][10]"},
         "",
         {"POS[13][10]"}},
    };
    for (const AssemblyCase &c : cases) {
        SCOPED_TRACE(c.what);
        StageLink link;
        QStringList parsed;
        QObject::connect(&link, &StageLink::lineReceived, [&](const QString &l) { parsed << l; });
        for (const QByteArray &chunk : c.chunks)
            link.receive(chunk);
        EXPECT_EQ(link.log().lines(), c.logLines);
        EXPECT_EQ(link.log().partial(), c.partial);
        EXPECT_EQ(parsed, c.parsed);
    }
}

TEST(StageLink, LogIsEmptiedPast5000LinesKeepingTheHalfLine) {
    StageLink link;
    TSLIDORPRO slp;
    slp.listenTo(link);
    QByteArray lines;
    // Fills the log exactly to its limit, which does not empty it yet. The next finished line
    // does, and the PO after it stays as the half line of the emptied log.
    for (int i = 0; i < StageLink::kMaxLogLines; ++i)
        lines += "AEC sec:1\r\n";
    link.receive(lines);
    EXPECT_EQ(link.log().lineCount(), 5000);
    slp.MSTOP = false;
    link.receive("STPX 1.00\r\nPO");
    EXPECT_EQ(link.log().lineCount(), 0);
    EXPECT_TRUE(slp.MSTOP); // the line that filled the log is still read
    EXPECT_EQ(link.log().partial(), QStringLiteral("PO"));
    link.receive("S0001.00\r\n");
    EXPECT_EQ(link.log().lines(), QStringList{QStringLiteral("POS0001.00[13][10]")});
}

// A stage on a scripted transport that answers the identification.
struct ScriptedStage {
    // The link takes ownership of the transport, so the plain pointer is taken first and is usable
    // only while the link keeps that transport. The script captures idReply by value because it
    // runs after the constructor's argument may be gone. Only the identification command gets an
    // answer.
    explicit ScriptedStage(const QByteArray &idReply) {
        auto t = std::make_unique<FakeTransport>();
        fake = t.get();
        fake->reply = [idReply](const QByteArray &c) { return c == "\x1bGV\r\n" ? idReply : QByteArray(); };
        link.setTransport(std::move(t));
        slp.listenTo(link);
    }
    StageLink link;
    TSLIDORPRO slp;
    FakeTransport *fake = nullptr;
};

TEST(StageDriver, APlivonteraStageIsIdentifiedWithoutWaitingOutTheTimeOut) {
    ScriptedStage s("PLIVONTERA v04.16\r\n");
    int vh = -1, vl = -1;
    QString line;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(s.slp.GetID(&s.link, vh, vl, &line).ok);
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(s.slp.device(), QStringLiteral("PLIVONTERA"));
    EXPECT_EQ(vh * 100 + vl, 416);
    EXPECT_EQ(line, QStringLiteral("PLIVONTERA v04.16[13][10]"));
}

TEST(StageDriver, FailedIdentificationFallsBackToTheOlderSet) {
    ScriptedStage s("S-LIDOR  v04.16\r\n");
    int vh = 0, vl = 0;
    // Identifies a stage first, so that the failed attempt has a name and a version to wipe.
    ASSERT_TRUE(s.slp.GetID(&s.link, vh, vl).ok);
    EXPECT_TRUE(s.slp.version().newer());
    s.fake->reply = nullptr;
    // Shortens the waits, which this attempt runs into because nothing answers.
    s.link.setTimeScale(0.05);
    const Result r = s.slp.GetID(&s.link, vh, vl);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("no stage answered"))) << r.error.toStdString();
    EXPECT_EQ(vh + vl + s.slp.SLVERSION + s.slp.SLVERSIONL, 0);
    EXPECT_TRUE(s.slp.device().isEmpty());
    // Drops the bytes of the identification attempts, so that what is found afterwards can only
    // come from SetSpeed.
    s.fake->written.clear();
    EXPECT_FALSE(s.slp.SetSpeed(&s.link, 100).ok);
    EXPECT_TRUE(s.fake->written.isEmpty());
}

TEST(StageDriver, OperationsWithoutALinkDoNothing) {
    TSLIDORPRO slp;
    int v = 7;
    EXPECT_FALSE(slp.ReadEEValue(nullptr, 1, 0, v).ok);
    // v started at 7, so the 0 shows that a failed read overwrites it and leaves no old value to
    // be taken for a reading.
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(slp.MoveRight(nullptr, 409).ok);
    EXPECT_TRUE(slp.MSTOP);
    // Operations of one command set only refuse a missing link before they look at the firmware.
    EXPECT_EQ(slp.SetSpeed(nullptr, 100).error, QStringLiteral("no stage link"));
    EXPECT_EQ(slp.GetStopCondition(nullptr, 1).error, QStringLiteral("no stage link"));
    // A link object without a transport is told apart from no link at all by its error text.
    StageLink unset; // no port chosen
    const Result r = slp.MoveRight(&unset, 409);
    EXPECT_EQ(r.error, QStringLiteral("no stage port chosen"));
    EXPECT_TRUE(slp.MSTOP); // a movement that was not sent is not pending
}

} // namespace
