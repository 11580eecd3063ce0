// The screen parser of the link: where each bit of a dump lands in the display picture, which lines
// count as rows, and what goes on to the parsers after it.

#include "fake_transport.h"

#include "link/devicelink.h"
#include "records/devicerecords.h"

#include <gtest/gtest.h>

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

// A line cut short on the way, or a status line sent in the middle of the dump, is not a row: it
// draws nothing, takes no row's place and goes on to the other parsers.
TEST_F(ScreenParser, ShortOrNonHexRowsAreNotDrawnAndDoNotShiftTheRows) {
    const QByteArray badLines[] = {
        "FF" + QByteArray(47, 'F'),       // 49 digits
        "FF" + QByteArray(47, 'F') + "G", // a letter that is no digit
        "FF FF" + QByteArray(45, 'F'),    // a blank inside
        "",                               // an empty line
        "\x01" + QByteArray(49, 'F'),     // a control byte, shown as "[1]"
    };
    for (const QByteArray &bad : badLines) {
        link.screen() = ScreenImage();
        after.lines.clear();
        dump({"80" + QByteArray(48, '0'), bad, QByteArray(48, '0') + "01"}, false);
        EXPECT_EQ(link.QMScreenOn, 94) << bad.constData();
        EXPECT_EQ(link.screen().rows, 2);
        EXPECT_EQ(blackPixels(), (std::set<std::pair<int, int>>{{201, 96}, {2, 95}})) << bad.constData();
        EXPECT_FALSE(link.screen().rowDrawn(94));
        ASSERT_EQ(after.lines.size(), 1) << bad.constData();
    }
}

} // namespace
