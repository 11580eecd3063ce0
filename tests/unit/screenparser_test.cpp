// The screen parser of the link and the capture built on it: where each bit of a dump lands in the
// display picture, which lines count as rows, what goes on to the parsers after it, and when a
// capture is a whole picture.

#include "fake_transport.h"

#include "link/devicelink.h"
#include "records/devicerecords.h"
#include "session/instrumentsession.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

using namespace orbane;
using namespace orbane::link;

namespace {

const QByteArray kBlankRow(50, '0');

class ScreenParser : public ::testing::Test {
protected:
    void SetUp() override {
        orbane::resetDeviceState();
        fake = FakeTransport::attach(link);
        ASSERT_TRUE(link.openPort());
        link.setMemoryParser(&after); // the parser right after the screen parser
    }
    // A dump: "SCREEN", the given lines, "ENDSCREEN" unless open.
    void dump(const QList<QByteArray> &lines, bool end = true) {
        QByteArray bytes = "SCREEN\r\n";
        for (const QByteArray &l : lines)
            bytes += l + "\r\n";
        if (end)
            bytes += "ENDSCREEN\r\n";
        fake->feed(bytes);
    }
    // The black pixels of the picture.
    std::set<std::pair<int, int>> blackPixels() const {
        std::set<std::pair<int, int>> out;
        for (int y = 1; y <= 96; ++y)
            for (int x = 2; x <= 201; ++x)
                if (link.screen().at(x, y))
                    out.insert({x, y});
        return out;
    }
    using Capture = CapturingParser;
    TRSFrm link;
    FakeTransport *fake = nullptr;
    Capture after;
};

TEST_F(ScreenParser, EachBitLandsAtItsDocumentedPixel) {
    struct Case {
        int row;         // 0 = the first row line after "SCREEN"
        QByteArray line; // that row; every other row is blank
        std::set<std::pair<int, int>> black;
    };
    const Case cases[] = {
        {0, "80" + QByteArray(48, '0'), {{201, 96}}}, // first byte, top bit: rightmost pixel, bottom row
        {0, "01" + QByteArray(48, '0'), {{194, 96}}}, // first byte, lowest bit
        {0, QByteArray(48, '0') + "80", {{9, 96}}},   // last byte, top bit
        {0, QByteArray(48, '0') + "01", {{2, 96}}},   // last byte, lowest bit: leftmost pixel
        {95, "80" + QByteArray(48, '0'), {{201, 1}}}, // the 96th row is the top row
        {40, "c0" + QByteArray(46, '0') + "A1", {{201, 56}, {200, 56}, {9, 56}, {7, 56}, {2, 56}}}, // either case
        {0, "80" + QByteArray(48, '0') + "[13][10]", {{201, 96}}}, // the line end is not part of the row
    };
    for (const Case &c : cases) {
        link.screen() = ScreenImage();
        QList<QByteArray> rows(96, kBlankRow);
        rows[c.row] = c.line;
        dump(rows);
        EXPECT_EQ(blackPixels(), c.black) << c.line.constData();
        EXPECT_EQ(link.screen().rows, 96);
        EXPECT_TRUE(link.screen().rowDrawn(1) && link.screen().rowDrawn(96));
        EXPECT_EQ(link.QMScreenOn, 0);
    }
    EXPECT_TRUE(after.lines.isEmpty()); // a whole dump is the screen parser's alone
}

TEST_F(ScreenParser, LinesAfterThe96thRowGoOnToTheOtherParsers) {
    QList<QByteArray> rows(96, kBlankRow);
    rows << QByteArray(50, 'F') << "Battery  3420 mV";
    link.WaitResponse = true;
    dump(rows);
    EXPECT_TRUE(blackPixels().empty()); // the 97th "row" is not drawn over any row
    ASSERT_EQ(after.lines.size(), 2);
    EXPECT_TRUE(after.lines[0].startsWith(QString(50, QLatin1Char('F'))));
    EXPECT_TRUE(after.lines[1].startsWith(QLatin1String("Battery")));
    EXPECT_TRUE(link.Response.startsWith(QLatin1String("ENDSCREEN")));
    EXPECT_FALSE(link.WaitResponse);
}

// A line cut short on the way, or a status line sent in the middle of the dump, is a damaged row:
// it takes its row's place, draws nothing there (not even what an earlier capture left) and goes on
// to the other parsers.
TEST_F(ScreenParser, DamagedRowTakesItsPlaceInsteadOfShiftingTheRowsAbove) {
    const QByteArray badLines[] = {
        "FF" + QByteArray(47, 'F'),       // 49 digits
        "FF" + QByteArray(47, 'F') + "G", // a letter that is no digit
        "FF FF" + QByteArray(45, 'F'),    // a blank inside
        "",                               // an empty line
        "\x01" + QByteArray(49, 'F'),     // a control byte, shown as "[1]"
        "Battery  3420 mV",               // a status line
    };
    for (const QByteArray &bad : badLines) {
        link.screen() = ScreenImage();
        link.screen().drawn[94] = true; // an earlier capture's row 95
        link.screen().set(100, 95, true);
        after.lines.clear();
        dump({"80" + QByteArray(48, '0'), bad, QByteArray(48, '0') + "01"}, false);
        EXPECT_EQ(link.QMScreenOn, 93) << bad.constData();
        EXPECT_EQ(link.screen().rows, 2);
        EXPECT_EQ(link.screen().received(), 3);
        EXPECT_EQ(blackPixels(), (std::set<std::pair<int, int>>{{201, 96}, {100, 95}, {2, 94}})) << bad.constData();
        EXPECT_FALSE(link.screen().rowDrawn(95)) << bad.constData(); // shown as background
        EXPECT_TRUE(link.screen().damaged[94]);
        EXPECT_EQ(link.screen().damaged.count(), 1u);
        ASSERT_EQ(after.lines.size(), 1) << bad.constData();
    }
}

// "SCREEN" in the middle of a dump starts it again: rows and damaged rows are counted afresh and
// drawn from the bottom row up, over what the broken-off dump drew.
TEST_F(ScreenParser, ScreenLineRestartsTheRowCountInsteadOfAddingToIt) {
    QList<QByteArray> first(60, QByteArray(50, 'F'));
    first[3] = "00";
    dump(first, false);
    ASSERT_EQ(link.screen().received(), 60);
    dump(QList<QByteArray>(30, kBlankRow), false);
    EXPECT_EQ(link.QMScreenOn, 66);
    EXPECT_EQ(link.screen().rows, 30);
    EXPECT_TRUE(link.screen().damaged.none());
    EXPECT_FALSE(link.screen().at(201, 67)); // the restarted dump's 30th row
    EXPECT_TRUE(link.screen().at(201, 66));  // still the first dump's 31st row
}

// The capture procedure: only 96 intact rows closed by "ENDSCREEN" are a picture; anything else
// fails naming what is missing, keeping what arrived.
class ScreenCapture : public ::testing::Test {
protected:
    void SetUp() override {
        orbane::resetDeviceState();
        session = std::make_unique<session::InstrumentSession>(home.path() + QLatin1Char('/'));
        fake = FakeTransport::attach(session->link());
        ASSERT_TRUE(session->link().openPort());
    }
    static QByteArray lines(const QList<QByteArray> &rows) {
        QByteArray out;
        for (const QByteArray &r : rows)
            out += r + "\r\n";
        return out;
    }
    QTemporaryDir home;
    std::unique_ptr<session::InstrumentSession> session;
    FakeTransport *fake = nullptr;
};

TEST_F(ScreenCapture, DamagedMissingOrUnendedDumpIsNoSuccess) {
    const QList<QByteArray> whole(96, kBlankRow);
    QList<QByteArray> oneBad = whole, twoBad = whole;
    oneBad[86] = "8000"; // the 87th row sent: row 10 from the top
    twoBad[5] = twoBad[6] = "Z";
    struct Case {
        QByteArray reply;
        int rows;          // intact rows
        const char *error; // empty: success
    };
    const Case cases[] = {
        {"SCREEN\r\n" + lines(whole) + "ENDSCREEN\r\n", 96, ""},
        {"SCREEN\r\n" + lines(whole) + lines(QList<QByteArray>(20, QByteArray(50, 'F'))) + "ENDSCREEN\r\n", 96, ""},
        {"SCREEN\r\n" + lines(oneBad) + "ENDSCREEN\r\n", 95, "screen dump damaged: 95 of 96 rows good; row 10 damaged"},
        {"SCREEN\r\n" + lines(twoBad) + "ENDSCREEN\r\n", 94,
         "screen dump damaged: 94 of 96 rows good; rows 90, 91 damaged"},
        {"SCREEN\r\n" + lines(whole.mid(0, 60)) + "SCREEN\r\n" + lines(whole.mid(0, 30)) + "ENDSCREEN\r\n", 30,
         "screen dump incomplete: ENDSCREEN after 30 of 96 rows; rows that did not arrive keep the previous picture"},
        {"SCREEN\r\n" + lines(whole), 96, "screen dump incomplete: no ENDSCREEN after 96 rows (timed out)"},
        {"SCREEN\r\n" + lines(oneBad.mid(0, 90)), 89,
         "screen dump incomplete: 90 of 96 rows (timed out); 89 of 96 rows good; row 10 damaged; rows that did not "
         "arrive keep the previous picture"},
    };
    for (const Case &c : cases) {
        fake->reply = [&c](const QByteArray &) { return c.reply; };
        const session::ScreenCaptureResult r = session->captureScreen(200);
        EXPECT_EQ(r.ok, *c.error == 0) << c.error;
        EXPECT_EQ(r.error, QString::fromLatin1(c.error));
        EXPECT_EQ(r.rows, c.rows) << c.error;
        EXPECT_EQ(session->link().QMScreenOn, 0) << c.error;
    }
}

} // namespace
