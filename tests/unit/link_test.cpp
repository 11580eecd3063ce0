// The device link without a device: line assembly, the parser chain, the dispatcher, the waits and
// the configuration blocks against a scripted transport.

#include "fake_transport.h"

#include "records/devicerecords.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"
#include "link/replies.h"
#include "settings/configfiles.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::link;

namespace {

// Fixture that puts a scripted transport under a real TRSFrm. Tests push received bytes in with
// fake->feed, read sent commands from fake->written and script answers through fake->reply. The
// parsed results land partly in link and partly in the global device record orbane::ORBANE.
class Link : public ::testing::Test {
protected:
    void SetUp() override {
        // The device record is global and outlives the fixture object, so values left by an
        // earlier test have to go before the link is used.
        orbane::resetDeviceState();
        // Attached before openPort, so that opening goes to the fake and not to a real port.
        fake = FakeTransport::attach(link);
        ASSERT_TRUE(link.openPort());
    }
    using Capture = CapturingParser;
    TRSFrm link;
    FakeTransport *fake = nullptr;
};

TEST_F(Link, LinesAreAssembledWithVisibleMarks) {
    Capture seen;
    link.setCurveParser(&seen);
    // Without a line end nothing reaches the parser; the bytes wait as the partial line and are
    // joined with the next event.
    fake->feed("STA");
    EXPECT_TRUE(seen.lines.isEmpty());
    EXPECT_EQ(link.RxMemo().partial(), QStringLiteral("STA"));
    // One event holding the rest of the first line and three more. Control characters and codes
    // such as 200 (0xC8) show up as decimal numbers in brackets, and a lone LF ends a line as CR
    // LF does.
    fake->feed("RTSPC\r\nSPC 1\tx\r\nLF only\nab\x08"
               "c\xc8\r\n");
    ASSERT_EQ(seen.lines.size(), 4);
    EXPECT_EQ(seen.lines[0], QStringLiteral("STARTSPC[13][10]")); // split over two events, reached once
    EXPECT_EQ(seen.lines[1], QStringLiteral("SPC 1[9]x[13][10]"));
    EXPECT_EQ(seen.lines[2], QStringLiteral("LF only[10]"));
    EXPECT_EQ(seen.lines[3], QStringLiteral("ac[200][13][10]")); // backspace deletes, 200 is shown
    EXPECT_EQ(link.RxMemo().lineCount(), 4);
    // The last event ended with a line end, so nothing may be left waiting.
    EXPECT_TRUE(link.RxMemo().partial().isEmpty());
}

TEST_F(Link, ViewsShowTheStartOfALongLineAndKeepItWhole) {
    // 2 letters, 1000 times "A" and the 8 characters of "[13][10]" give the 1010 that the view
    // reports.
    const QByteArray record = "MD" + QByteArray(1000, 'A') + "\r\n";
    fake->feed(record + "MD" + QByteArray(50, 'B'));
    const ReceiveLog &log = link.RxMemo();
    ASSERT_EQ(log.rowCount(), 2); // the record and the half-received line
    const QString shown = log.data(log.index(0)).toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("MDAAA")));
    // The note must begin exactly where the shown part stops, which proves the cut length as well
    // as the wording.
    EXPECT_EQ(shown.indexOf(QStringLiteral(" \u2026 (1010 characters)")), ReceiveLog::kShownCharacters);
    EXPECT_EQ(log.data(log.index(0), Qt::ToolTipRole).toString().size(), 1010); // with "[13][10]"
    EXPECT_EQ(log.data(log.index(1)).toString(), QStringLiteral("MD") + QString(50, QLatin1Char('B')));
    EXPECT_TRUE(log.text().contains(QString(1000, QLatin1Char('A'))));
}

TEST_F(Link, ClearingTheLogDropsAHalfReceivedLineAndTheLimitEmptiesIt) {
    Capture seen;
    link.setCurveParser(&seen);
    fake->feed("FCON 00 FF");
    // Clearing also has to drop the waiting "FCON 00 FF". Otherwise the "FF" that follows would be
    // glued to it and parsed as one configuration line.
    link.RxMemo().clear();
    fake->feed("FF\r\n");
    ASSERT_EQ(seen.lines.size(), 1);
    EXPECT_EQ(seen.lines[0], QStringLiteral("FF[13][10]"));
    // The log already holds "FF", so a and b bring it to three and c makes the fourth. Going over
    // the limit empties the whole log instead of dropping the oldest line, and d then starts it
    // again at one.
    orbane::MaxMemoLines = 3;
    fake->feed("a\r\nb\r\nc\r\n");
    EXPECT_EQ(link.RxMemo().lineCount(), 0); // four lines exceed the limit of three
    fake->feed("d\r\n");
    EXPECT_EQ(link.RxMemo().lineCount(), 1);
}

TEST_F(Link, AnEndlessLineIsCutAndFlagged) {
    Capture seen;
    link.setCurveParser(&seen);
    // 20 chunks of 8192 bytes are 160 KiB without a line end, well over the 64 KiB limit.
    const QByteArray chunk(8192, 'x');
    for (int i = 0; i < 20; ++i)
        fake->feed(chunk);
    // Bounds the memory an instrument can claim by never ending a line.
    EXPECT_LE(link.RxMemo().partial().size(), TRSFrm::kMaxLineLength);
    // "tail" still belongs to the cut line and is swallowed up to its line end; only then does
    // normal assembly resume with "I".
    fake->feed("tail\r\nI\r\n");
    ASSERT_EQ(seen.lines.size(), 1); // the cut line is not parsed, the next line is
    EXPECT_EQ(seen.lines[0], QStringLiteral("I[13][10]"));
    // The cut line stays visible in the log with its mark, although the parser never got it.
    EXPECT_TRUE(link.RxMemo().lines().first().endsWith(QStringLiteral("[line cut: over 64 KiB without line end]")));
}

TEST_F(Link, BannerFillsTheDeviceRecordAndTheIniFile) {
    QTemporaryDir dir;
    const settings::ConnectIni ini(dir.filePath(QStringLiteral("ORBANEConnect.INI")));
    // With the file set, a banner also stores the serial number as the last instrument used.
    link.setConnectIni(&ini);
    QSignalSpy status(&link, &TRSFrm::statusText);
    // The serial stays text and keeps its leading zero, while 00250 becomes the number 250.
    // RESPONSE and the status text stop after "QX", at 25 characters.
    fake->feed("ORBA NE 04.21a S:04711 QX 00250 ORBANE Spectro\r\n");
    EXPECT_EQ(orbane::ORBANE.sn, QStringLiteral("04711"));
    EXPECT_EQ(orbane::ORBANE.version, QStringLiteral("04.21a"));
    EXPECT_EQ(orbane::ORBANE.ID, QStringLiteral("QX"));
    EXPECT_EQ(orbane::ORBANE.UID, 250);
    EXPECT_EQ(orbane::ORBANE.RESPONSE, QStringLiteral("ORBA NE 04.21a S:04711 QX"));
    EXPECT_EQ(ini.lastOrbane(), QStringLiteral("04711"));
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status[0][1].toString(), QStringLiteral("ORBA NE 04.21a S:04711 QX"));
    // A short banner fills what is there.
    fake->feed("ORBA NE 01.0\r\n");
    // The version is a fixed slice of six characters. Here "01.0" is followed directly by the
    // visible line-end mark "[13][10]", whose first two characters fill the slice.
    EXPECT_EQ(orbane::ORBANE.version, QStringLiteral("01.0[1"));
    EXPECT_EQ(orbane::ORBANE.UID, 0);
}

TEST_F(Link, DispatcherMarkersAndTheirOrder) {
    // Item 9 sits at 57F00 + 2 * 9 = 57F12. The reply is only kept in Response; it does not change
    // the configuration image by itself.
    fake->feed("EE_GET 57F12 => 0190\r\n");
    EXPECT_EQ(link.Response, QStringLiteral("EE_GET 57F12 => 0190[13][10]"));
    EXPECT_EQ(orbane::ORBANE.USEREE[9], 0);
    // FCON words go to the image; a first index of 30 fills 30..34 and drops the rest.
    fake->feed("FCON 08 0001 0190 02EE 0003 0195 021C 0262 000F\r\n");
    // The number after FCON is the item of the first word: starting at 8, the second word 0190 is
    // item 9 and the eighth, 000F, is item 15.
    EXPECT_EQ(orbane::ORBANE.USEREE[9], 0x190);
    EXPECT_EQ(orbane::ORBANE.USEREE[15], 0xF);
    fake->feed("FCON 30 1111 2222 3333 4444 5555 6666 7777 8888\r\n");
    EXPECT_EQ(orbane::ORBANE.USEREE[30], 0x1111);
    EXPECT_EQ(orbane::ORBANE.USEREE[34], 0x5555);
    // FCONEND is recognised before FCON and ends a wait for it.
    link.WaitResponse = true;
    // Created just before the feed, so the count covers this line alone.
    QSignalSpy done(&link, &TRSFrm::userConfigReceived);
    fake->feed("FCONEND\r\n");
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(link.WaitResponse);
    fake->feed("Battery  3377 mV  Temperature:  31.25 C\r\n");
    EXPECT_EQ(orbane::ORBANE.Battery, 3377);
    EXPECT_DOUBLE_EQ(orbane::ORBANE.Temp, 31.25);
    // Two lines in one event, each raising its own flag.
    fake->feed("FSFINISH\r\nIT Calibration done\r\n");
    EXPECT_TRUE(link.FSFinish);
    EXPECT_TRUE(link.ITCALDone);
    QSignalSpy polys(&link, &TRSFrm::polynomialsChanged);
    // The word picks the list, sensor or local, and the number picks the row. The value is kept as
    // text without its padding.
    fake->feed("SENSOR 1                                2.1147\r\nLUMILASS 2                                   0.5\r\n"
               "SENSOR 9                                     7\r\n");
    EXPECT_EQ(link.polynomials().sensor[1], QStringLiteral("2.1147"));
    EXPECT_EQ(link.polynomials().local[2], QStringLiteral("0.5"));
    EXPECT_EQ(polys.count(), 2); // row 9 has no place
}

// Builds a stored colour record with its fields in fixed columns. Only the second peak varies: 0
// stands for a record without one.
QByteArray mkr(double peak2) {
    QByteArray l("MKR  1");
    // Columns count from 1. The line is padded until the field fits, then overwritten in place:
    // column 9 with 6 characters pads to 14 and fills indices 8 to 13. Without the padding,
    // replace would start past the end.
    auto put = [&l](int col, const QByteArray &t) {
        while (l.size() < col - 1 + t.size())
            l += ' ';
        l.replace(col - 1, t.size(), t);
    };
    const char *six[] = {" 31.20", " 32.50", " 58.10", " 63.70", " -4.10", "-22.50"};
    // Six fields, nine columns apart: 9, 18, 27, 36, 45 and 54.
    for (int m = 0; m < 6; ++m)
        put(9 + 9 * m, six[m]);
    put(63, "  12.00");
    put(72, "  20.00");
    put(81, "  30.00");
    put(90, "  1234.5");
    put(100, "   321.0");
    put(110, "405");
    put(114, "1335.0");
    put(121, "540");
    // Right-aligned to six places, so 73.0 and 0.0 both end in column 130 and the next field stays
    // in place.
    put(125, QByteArray::number(peak2, 'f', 1).rightJustified(6));
    put(132, "610");
    put(136, "  20.0");
    // Sent in hundredths of a degree; the test below expects 24.50.
    put(144, " 2450");
    put(158, " 10000");
    return l + "\r\n";
}

TEST(Replies, RegressionCutOrGarbledFconWordsWereTakenAsValues) {
    // Lines as the link passes them on, with the receive log's line-end marks. Only whole words of four
    // hexadecimal digits under a two-place index count; after a bad word the rest of the line is unread.
    using Words = QList<QPair<int, std::int16_t>>;
    // Each case lists the expected pairs of item and value. Words are signed 16 bit, so FFFF is
    // -1. Starting at 32 only three words fit, because 34 is the last item. An index padded with a
    // space ("FCON  8") counts as two places, while "FCON 8" does not.
    const struct {
        const char *line;
        Words words;
    } cases[] = {
        {"FCON 08 0001 0190[13][10]", {{8, 1}, {9, 0x190}}},
        {"FCON 08 0001 0190", {{8, 1}, {9, 0x190}}},
        {"FCON  8 0001 0190[13][10]", {{8, 1}, {9, 0x190}}},
        {"FCON 32 FFFF 0002 0003 0004[13][10]", {{32, -1}, {33, 2}, {34, 3}}},
        {"FCON 32 0001 0002 9A[13][10]", {{32, 1}, {33, 2}}}, // a word cut in half
        {"FCON 08 0001 12G4 0003[13][10]", {{8, 1}}},
        {"FCON 08 ZZZZ Q1W2 !!!! 12G4 ---- xxxx yyyy zzzz[13][10]", {}},
        {"FCON 08 00012 0190[13][10]", {}},
        {"FCON ZZ 1111 1111[13][10]", {}}, // an index that is no number is not item 0
        {"FCON 8 0001 0002[13][10]", {}},
        {"FCON -1 0001 0002[13][10]", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeFcon(QString::fromLatin1(c.line)), c.words) << c.line;
}

TEST_F(Link, StoredRecordsAreDecodedAndEnteredOnlyWhenAccepted) {
    QSignalSpy records(&link, &TRSFrm::recordReceived);
    // Set explicitly, because factory mode is a global that decides which record types are
    // recognised and whether a record is accepted.
    orbane::FULLFUNC = false;
    fake->feed(mkr(73.0));
    ASSERT_EQ(records.count(), 1);
    EXPECT_TRUE(link.MKreceived);
    // The signal comes for each decoded record; its second argument tells the receiver whether to
    // enter it.
    EXPECT_FALSE(records[0][1].toBool()); // outside factory mode and not accepted
    auto row = records[0][0].value<RecordRow>();
    EXPECT_EQ(row.cells[1], QStringLiteral("F365"));
    // Numbers are reformatted, so 31.20 in the record becomes 31.2 in the cell.
    EXPECT_EQ(row.cells[2], QStringLiteral("31.2"));
    EXPECT_EQ(row.cells[6], QStringLiteral("-4.1"));
    EXPECT_EQ(row.cells[8], QStringLiteral("12.00"));
    EXPECT_EQ(row.cells[13], QStringLiteral("405"));
    EXPECT_EQ(row.cells[16], QStringLiteral("73.0%"));
    EXPECT_EQ(row.cells[31], QStringLiteral("24.50\u00B0"));
    EXPECT_EQ(row.cells[29], QStringLiteral("Color"));
    EXPECT_DOUBLE_EQ(row.L, 63.7);
    // Acceptance holds for one record: it lets the next one through and is then reset, as the
    // check after the feed shows.
    link.AcceptMKR = true;
    fake->feed(mkr(0.0));
    EXPECT_TRUE(records[1][1].toBool());
    EXPECT_FALSE(link.AcceptMKR);
    row = records[1][0].value<RecordRow>();
    for (int c = 15; c <= 18; ++c) // no second peak: its cells and the third's stay empty
        EXPECT_TRUE(row.cells[c].isEmpty()) << c;
    // BiFl and dRef records are only recognised in factory mode.
    fake->feed("MKB  1   31.2   32.5\r\n");
    // Still 2, so the MKB line was ignored rather than passed on unaccepted.
    EXPECT_EQ(records.count(), 2);
    orbane::FULLFUNC = true;
    fake->feed("MKD  1  0 31.2    32.5\r\n");
    ASSERT_EQ(records.count(), 3);
    row = records[2][0].value<RecordRow>();
    EXPECT_EQ(row.cells[30], QStringLiteral("[R01]"));
    EXPECT_EQ(row.cells[29], QStringLiteral("dRef"));
}

TEST_F(Link, WaitsEndOnTheirTextAbortOrLoss) {
    // Only the EG command gets an answer. Any other command gets empty bytes, that is silence,
    // which forces the later waits to end in another way.
    fake->reply = [](const QByteArray &cmd) -> QByteArray {
        if (cmd == cmd::frame("EG 57F12"))
            return "noise\r\nEE_GET 57F12 => 0190\r\nlater line\r\n";
        return QByteArray();
    };
    // The awaited text anywhere in the line, even when another line follows in the same event.
    EXPECT_TRUE(link.RSSendWaitStr(cmd::frame("EG 57F12"), QStringLiteral("57F12 =>"), 1000));
    // WaitString holds the whole matching line, not the "later line" that came in the same event.
    EXPECT_EQ(link.WaitString, QStringLiteral("EE_GET 57F12 => 0190[13][10]"));
    EXPECT_FALSE(link.WaitResponse);
    // Scales 1000 ms down to 50 ms. The lower limit of 45 leaves some room for timer accuracy and
    // still proves that the wait did not return at once.
    link.setTimeScale(0.05);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(link.RSSendWaitStr(cmd::frame("I"), QStringLiteral("ORBA NE"), 1000));
    EXPECT_GE(t.elapsed(), 45);
    EXPECT_TRUE(link.WaitResponse); // stays set after a time-out
    // Back to real time: the next waits last 10 s unless something ends them, so finishing under 2
    // s shows that the abort or the loss did it.
    link.setTimeScale(1);
    // The timer is started before the blocking call and fires during it, which requires the wait
    // to keep processing events.
    QTimer::singleShot(20, &link, [this] { link.abortWait(); });
    t.restart();
    EXPECT_FALSE(link.RSSendWaitStr(cmd::frame("I"), QStringLiteral("ORBA NE"), 10000));
    EXPECT_LT(t.elapsed(), 2000);
    // Simulates the cable being pulled in mid-wait. The loss must end the wait and be signalled
    // exactly once.
    QTimer::singleShot(20, &link, [this] { fake->pull(QStringLiteral("unplugged")); });
    QSignalSpy lost(&link, &TRSFrm::connectionLost);
    t.restart();
    EXPECT_FALSE(link.RSSendWaitStr(cmd::frame("I"), QStringLiteral("ORBA NE"), 10000));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(lost.count(), 1);
}

TEST_F(Link, LongReadsAcceptBothConfirmations) {
    // The instrument confirms long reads with either EE_GEL or EE_REL, and both must be accepted.
    // The eight hexadecimal digits 000F4240 are 1000000.
    fake->reply = [](const QByteArray &c) -> QByteArray {
        if (c == cmd::frame("Eg 72200"))
            return "EE_GEL 72200 => 05F5E100\r\n";
        if (c == cmd::frame("Eg 71000"))
            return "EE_REL 71000 => 000F4240\r\n";
        return QByteArray();
    };
    EXPECT_EQ(link.readLong(0x72200), std::optional<std::uint32_t>(0x05F5E100u));
    EXPECT_EQ(link.readLong(0x71000), std::optional<std::uint32_t>(1000000u));
    link.setTimeScale(0.01);
    // An address without a reply gives an empty optional, so callers can tell it from a stored 0.
    // The scale keeps that wait short.
    EXPECT_FALSE(link.readLong(0x73000).has_value());
}

TEST_F(Link, DisconnectIsRefusedWhileATransferRuns) {
    // Each transfer flag is set alone, so each one has to block the disconnect by itself.
    link.QMScreenOn = 10;
    EXPECT_FALSE(link.RSDisconnect());
    EXPECT_TRUE(link.isOpen());
    link.QMScreenOn = 0;
    link.SPCON = true;
    EXPECT_FALSE(link.RSDisconnect());
    link.SPCON = false;
    EXPECT_TRUE(link.RSDisconnect());
    EXPECT_FALSE(link.isOpen());
}

TEST_F(Link, ScreenDumpAndAdcSeries) {
    QByteArray dump = "SCREEN\r\n";
    // 96 rows of 50 hexadecimal digits, four pixels each, make 200 pixels a row. Only the very
    // first bit is set, so a mirrored or flipped picture would show it in another place.
    for (int row = 0; row < 96; ++row)
        dump += (row == 0 ? QByteArray("80") + QByteArray(48, '0') : QByteArray(50, '0')) + "\r\n";
    dump += "ENDSCREEN\r\n";
    // Set by hand to show that the end of the dump releases a caller waiting for it.
    link.WaitResponse = true;
    fake->feed(dump);
    EXPECT_TRUE(link.screen().at(201, 96)); // first row lands in y = 96, first bit is the rightmost pixel
    EXPECT_FALSE(link.screen().at(200, 96));
    EXPECT_FALSE(link.screen().at(201, 1));
    EXPECT_EQ(link.QMScreenOn, 0);
    EXPECT_FALSE(link.WaitResponse);
    // Starts at a value other than 0, so the check below proves that ADCSTART resets it.
    link.GCurve = 18;
    fake->feed("ADCSTART\r\nADC  40    12.50\r\nADC  80    13.50\r\n");
    EXPECT_TRUE(link.ADCon);
    EXPECT_EQ(link.GCurve, 0);
    ASSERT_EQ(link.adcCurves()[0].size(), 2);
    EXPECT_EQ(link.adcCurves()[0][1], QPointF(2.0, 13.5));
    fake->feed("ADCEND\r\n");
    EXPECT_FALSE(link.ADCon);
}

// Answers EEPROM commands like an instrument with a word memory, so the blocks can be checked.
QByteArray eepromPeer(QMap<quint32, int> &words, const QByteArray &framed) {
    // Strips the frame: one escape byte in front and the two bytes of the line end.
    const QByteArray c = framed.mid(1, framed.size() - 3);
    const QList<QByteArray> f = c.split(' ');
    // An address never written reads as 0, because QMap::value returns a default without adding an
    // entry.
    if (c.startsWith("EG "))
        return "EE_GET " + f[1] + " => " + cmd::hex(static_cast<quint32>(words.value(f[1].toUInt(nullptr, 16))), 4) +
               "\r\n";
    if (c.startsWith("EP ")) {
        words[f[1].toUInt(nullptr, 16)] = static_cast<int>(f[2].toUInt(nullptr, 16));
        return "EE_PUTU " + f[1] + "\r\n";
    }
    // Block write: address, count, then the words. Addresses count bytes, hence the step of 2.
    // Only as many words as the count says are stored, so padding behind them never reaches the
    // memory.
    if (c.startsWith("EW ")) {
        const quint32 a = f[1].toUInt(nullptr, 16);
        for (int k = 0; k < f[2].toInt(); ++k)
            words[a + 2 * static_cast<quint32>(k)] = static_cast<int>(f[3 + k].toUInt(nullptr, 16));
        return "EE_PUT Block\r\n";
    }
    // Text writes are confirmed but not stored; tests check them through fake->written.
    if (c.startsWith("Et "))
        return "EE_PUT Text\r\n";
    if (c == "EH9")
        return "Wavelength calibration Lumilass fitting PH\r\n";
    // Unknown commands stay unanswered, so a wait for them runs into its time-out.
    return QByteArray();
}

TEST_F(Link, ConfigurationBlocksSendTheirCommands) {
    QMap<quint32, int> words;
    fake->reply = [&words](const QByteArray &b) { return eepromPeer(words, b); };
    link.setTimeScale(0.01);
    // Gives each item a value of its own, 109 to 120 (006D to 0078), so a shifted or swapped word
    // is noticed.
    for (int i = EE_FIRSTPEAK; i <= EE_PEAKSEARCH; ++i)
        orbane::ORBANE.USEREE.set(i, static_cast<std::int16_t>(100 + i));
    fake->written.clear();
    link.WritePeakValues();
    // written also holds other commands, such as the closing "D", so only the block writes are
    // picked out.
    QList<QByteArray> ew;
    for (const QByteArray &w : fake->written)
        if (w.startsWith("\x1b"
                         "EW"))
            ew << w;
    // Twelve items go out in blocks of eight: eight from 57F12, then four from 57F12 + 16 = 57F22.
    // The second block is padded with zeros but gives 4 as its count.
    ASSERT_EQ(ew.size(), 2);
    EXPECT_EQ(ew[0], cmd::frame("EW 57F12 8 006D 006E 006F 0070 0071 0072 0073 0074"));
    EXPECT_EQ(ew[1], cmd::frame("EW 57F22 4 0075 0076 0077 0078 0000 0000 0000 0000"));
    EXPECT_EQ(fake->written.last(), cmd::frame("D"));
    // Reading back through "EG" fills the image.
    orbane::ORBANE.USEREE.fill(0);
    // The image was zeroed first, so the values can only come from the words stored by the write
    // above.
    link.GetPeakValues();
    EXPECT_EQ(orbane::ORBANE.USEREE[EE_FIRSTPEAK], 109);
    EXPECT_EQ(orbane::ORBANE.USEREE[EE_PEAKSEARCH], 120);
    orbane::ORBANE.USEREE.set(EE_UVDLEVEL, -2);
    link.WriteDullnessValues();
    // Negative values travel as two's complement in 16 bits: -2 is FFFE.
    EXPECT_EQ(words[userEepromAddress(EE_UVDLEVEL)], 0xFFFE);
    QString reply;
    EXPECT_TRUE(link.GetWLResValue(&reply).ok);
    EXPECT_TRUE(reply.contains(QStringLiteral("fitting PH")));
    fake->written.clear();
    // A chunk carries 16 characters in eight words. The 17th, "Q" (0x51), goes alone into the high
    // byte of the next chunk, 16 bytes further on.
    link.SetEEText(0, QByteArray("ABCDEFGHIJKLMNOPQ"));
    ASSERT_EQ(fake->written.size(), 2);
    EXPECT_EQ(fake->written[1], cmd::frame("Et 7F010 8 5100 0000 0000 0000 0000 0000 0000 0000"));
    // Nothing is sent when the port is closed.
    link.closePort();
    fake->written.clear();
    link.WriteFunctionSet();
    link.GetAllUserConfig();
    EXPECT_TRUE(fake->written.isEmpty());
}

TEST_F(Link, FuzzedBytesNeverCrashTheAssemblerOrTheParsers) {
    // The fixed seed makes a failing run repeatable.
    QRandomGenerator rng(99);
    const QByteArray sample = "ORBA NE 04.21a S:12345 SP 00250\r\nFCON 30 1111 2222\r\nMKR  1 12\r\nMKD  1\r\n"
                              "SCREEN\r\n0102\r\nENDSCREEN\r\nADCSTART\r\nADC 1 2\r\nBattery\r\nSENSOR 9\r\n";
    // Factory mode opens the parsers for MKB and MKD records to the damaged data as well.
    orbane::FULLFUNC = true;
    orbane::MaxMemoLines = 1000;
    for (int round = 0; round < 300; ++round) {
        // Starts from valid lines with up to 40 bytes overwritten, so many lines still carry a
        // known marker and get deep into their parsers, which pure noise rarely does.
        QByteArray data = sample;
        for (int i = 0; i < 40; ++i)
            data[rng.bounded(data.size())] = static_cast<char>(rng.bounded(256));
        // Fed at every split point.
        const int cut = rng.bounded(data.size());
        // One random split per round; a cut of 0 makes the first event empty.
        fake->feed(data.left(cut));
        fake->feed(data.mid(cut));
    }
    for (int i = 0; i < 200; ++i) {
        // Pure noise of 1 to 4999 bytes, the upper bound being exclusive. Line ends appear only by
        // chance, so long partial lines build up.
        QByteArray junk(rng.bounded(1, 5000), Qt::Uninitialized);
        for (char &c : junk)
            c = static_cast<char>(rng.bounded(256));
        fake->feed(junk);
    }
    // Besides not crashing, the limits on log and partial line must hold for whatever was fed.
    EXPECT_LE(link.RxMemo().lineCount(), orbane::MaxMemoLines);
    EXPECT_LE(link.RxMemo().partial().size(), TRSFrm::kMaxLineLength);
}

} // namespace

namespace {

TEST_F(Link, RegressionColourRecordsLeftIntAndUintUnset) {
    // The two values come from the fields at columns 90 and 100 of the record and must reach the
    // global device record, not only the table row.
    fake->feed(mkr(73.0));
    EXPECT_DOUBLE_EQ(orbane::ORBANE.INT, 1234.5);
    EXPECT_DOUBLE_EQ(orbane::ORBANE.UINT, 321.0);
}

TEST_F(Link, RegressionEveryBannerRewroteTheConfigurationAndShortOnesStoredFragments) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ORBANEConnect.INI"));
    const settings::ConnectIni ini(path);
    link.setConnectIni(&ini);
    fake->feed("ORBA NE 04.21a S:12345 SP 00250\r\n");
    EXPECT_EQ(ini.lastOrbane(), QStringLiteral("12345"));
    // The same instrument again and again: the file is not written again (here: not re-created).
    ASSERT_TRUE(QFile::remove(path));
    // Removing the file makes a write visible: if one of the 200 repeated banners stored the
    // serial again, the file would be back.
    for (int i = 0; i < 200; ++i)
        fake->feed("ORBA NE 04.21a S:12345 SP 00250\r\n");
    EXPECT_FALSE(QFile::exists(path));
    // A cut banner does not store a fragment; another instrument's banner does store its serial.
    for (const QByteArray &bad : {QByteArray("ORBA NE 04.21a S:10]\r\n"), QByteArray("ORBA NE\r\n"),
                                  QByteArray("ORBA NE 04.21a S:1.3/5 SP 00250\r\n")})
        fake->feed(bad);
    // None of the three carries a serial made of digits only, so nothing may be written.
    EXPECT_FALSE(QFile::exists(path));
    // A different complete serial is stored and creates the file again, which also shows that the
    // damaged banners did not stop the storing.
    fake->feed("ORBA NE 04.21a S:54321 SP 00250\r\n");
    EXPECT_EQ(ini.lastOrbane(), QStringLiteral("54321"));
}

TEST_F(Link, RegressionDisconnectWasRefusedForeverAfterAnItCalibration) {
    // The message arrives while nobody waits for it, so the flag stays set. The two disconnects
    // below differ in whether a calibration is awaited, and that has to decide, not the flag
    // alone.
    fake->feed("IT Calibration done\r\n");
    EXPECT_TRUE(link.ITCALDone);
    // While a calibration waits for it, it counts as a running transfer ...
    link.setAwaitingITCalibration(true);
    EXPECT_FALSE(link.RSDisconnect());
    EXPECT_TRUE(link.isOpen());
    // ... afterwards the port can be closed.
    link.setAwaitingITCalibration(false);
    EXPECT_TRUE(link.RSDisconnect());
    EXPECT_FALSE(link.isOpen());
}

} // namespace
