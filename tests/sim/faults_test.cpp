// Faults for the program's robustness tests, and the simulator's own robustness: no input stops it.

#include "harness.h"
#include "simport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace simtest;
using namespace orbane::sim;

namespace {

// Each fault is armed for one use. The same command is sent again after the drop and noreply
// faults to prove that the fault has worn off and the normal single line returns.
TEST(SimFaults, DroppedTruncatedAndIgnoredLines) {
    Harness h;
    h.sim.control("fault drop 1");
    EXPECT_TRUE(h.ask("I").isEmpty());
    EXPECT_EQ(h.ask("I").size(), 1);
    h.sim.control("fault truncate 1");
    // value(0) gives an empty array if no line came, so a lost reply fails the prefix check below
    // instead of indexing an empty list.
    const QByteArray cut = h.ask("I").value(0);
    EXPECT_TRUE(cut.startsWith("ORBA"));
    EXPECT_LT(cut.size(), 30);
    h.sim.control("fault noreply 1");
    EXPECT_TRUE(h.ask("B").isEmpty());
    EXPECT_EQ(h.ask("B").size(), 1);
}

TEST(SimFaults, GarbageAndSplitOutputStillCarryTheLines) {
    Harness h;
    h.sim.control("fault garbage 40");
    h.sim.control("fault split on");
    int chunks = 0;
    // Counts transmit signals, not lines, which is how splitting becomes visible; the harness
    // still has to join the pieces into lines.
    QObject::connect(&h.sim, &SimInstrument::transmit, [&chunks](const QByteArray &) { ++chunks; });
    const QList<QByteArray> lines = h.ask("KA");
    EXPECT_GT(chunks, 5); // delivered in many small pieces
    // The end line must match exactly, while the first is searched with contains() because the
    // garbage has no line end and sticks to its front.
    EXPECT_TRUE(lines.last() == "FCONEND");
    EXPECT_TRUE(lines.first().contains("FCON")); // garbage in front of the first line
}

TEST(SimFaults, LedPowerFailureAndStall) {
    Harness h;
    // Takes no count and affects one CU1: the first measurement reports the failure and the second
    // does not.
    h.sim.control("fault ledpower");
    EXPECT_TRUE(h.ask("CU1").value(0).startsWith("CALLEDPOWER FAILED!"));
    EXPECT_FALSE(h.ask("CU1").value(0).contains("FAILED"));
}

TEST(SimFaults, ScreenCutStopsOneDumpAfterItsRows) {
    Harness h;
    h.sim.control("screen pattern");
    h.sim.control("fault screencut 5");
    const QList<QByteArray> cut = h.ask("S");
    // An assertion and not an expectation, because the lines below index into the list.
    ASSERT_EQ(cut.size(), 6); // "SCREEN" and five rows, no end line
    EXPECT_EQ(cut.first(), QByteArray("SCREEN"));
    EXPECT_EQ(cut.last().size(), 50);
    const QList<QByteArray> whole = h.ask("S");
    // 98 lines are "SCREEN", 96 rows and "ENDSCREEN". A row is 50 hex digits, or 25 bytes, for 200
    // columns.
    ASSERT_EQ(whole.size(), 98);
    EXPECT_EQ(whole.last(), QByteArray("ENDSCREEN"));
    // The cut dump must be an exact prefix of the full one, so the fault shortens the output
    // without altering the rows it lets through.
    EXPECT_EQ(whole.mid(0, 6), cut);
    // The pattern's bottom row, sent first, has black columns 8, 17, ..., 197: the first byte (columns
    // 199 down to 192) is 0x20.
    EXPECT_EQ(whole[1].left(2), QByteArray("20"));
}

TEST(SimFaults, DisconnectInTheMiddleOfABlockUnplugsThePort) {
    SimInstrument sim;
    sim.setSpeed(0);
    SimPort port(&sim);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    bool unplugged = false;
    QObject::connect(&port, &SimPort::unpluggedWhileOpen, [&] { unplugged = true; });
    sim.control("fault disconnect 10");
    // The literal is split because a hex escape takes every hex digit that follows: "\x1bF" would
    // be read as the single value 1BF instead of ESC and the letter F.
    port.write("\x1b"
               "FS10000\r\n");
    ASSERT_TRUE(spinUntil([&] { return unplugged; }));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.open(QIODevice::ReadWrite)); // the cable is out
    // Puts the cable back but does not open the port, so the caller has to open it again.
    port.reconnect();
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    QByteArray got;
    // Connected before the command is written so that no part of the reply is missed. Anything
    // left from the interrupted block would also land in got and break the prefix check at the
    // end.
    QObject::connect(&port, &QIODevice::readyRead, [&] { got += port.readAll(); });
    port.write("\x1b"
               "I\r\n");
    ASSERT_TRUE(spinUntil([&] { return got.contains("\r\n"); }));
    EXPECT_TRUE(got.startsWith("ORBA NE"));
}

TEST(SimFaults, MalformedInputNeverStopsTheFirmware) {
    Harness h;
    // A fixed seed makes the bytes the same on every run, so a failure can be repeated.
    QRandomGenerator rng(4242);
    // Random bytes, with and without ESC and line ends.
    for (int round = 0; round < 200; ++round) {
        // Between 1 and 299 bytes, since the upper bound is exclusive. The uninitialized content
        // is fully overwritten by the loop below.
        QByteArray junk(rng.bounded(1, 300), Qt::Uninitialized);
        for (char &c : junk)
            c = static_cast<char>(rng.bounded(256));
        h.sim.receive(junk);
    }
    // Ends whatever unfinished command the random bytes left behind, so it does not merge with the
    // first command of the next part.
    h.sim.receive("\r\n");
    // Every command letter with every argument length up to a few kilobytes.
    const char *letters[] = {"I",  "B",  "EG", "EP", "EW", "Et", "Eg", "Ep", "EB",   "Eb", "Er", "EC", "Ec",      "ED",
                             "EH", "FS", "FT", "FI", "FA", "FC", "KR", "KF", "KL 0", "RR", "RC", "L",  "FP1050A", "XX"};
    for (const char *l : letters) {
        for (int len : {0, 1, 2, 5, 9, 17, 64, 1000, 4095, 5000}) {
            // Shapes the argument like groups of four digits: length 9 becomes " 7777 777". Length
            // 0 sends the bare command. 28 commands with 10 lengths make 280 requests.
            QByteArray arg(len, '7');
            for (int i = 0; i < len; i += 5)
                arg[i] = ' ';
            const QList<QByteArray> reply = h.ask(QByteArray(l) + arg, 20000);
            for (const QByteArray &r : reply)
                EXPECT_LE(r.size(), 1200) << l << " " << len;
        }
    }
    // The instrument still answers properly afterwards.
    h.out.clear();
    const QList<QByteArray> id = h.ask("I");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(id.last().startsWith("ORBA NE"));
}

TEST(SimFaults, ControlChannelRefusesNonsense) {
    SimInstrument sim;
    // Mixes unknown names, values out of range, a count that is not a number and an unknown
    // command. Each must be answered with an error, and the channel must still accept a valid
    // sample afterwards.
    for (const char *bad :
         {"sample marble", "battery -3", "temperature 300", "fault lightning", "fault drop x", "dance"})
        EXPECT_TRUE(sim.control(QString::fromLatin1(bad)).startsWith(QLatin1String("error"))) << bad;
    EXPECT_TRUE(sim.control(QStringLiteral("sample glass-g9")).startsWith(QLatin1String("ok")));
    EXPECT_TRUE(sim.control(QStringLiteral("status")).contains(QLatin1String("glass-g9")));
}

} // namespace
