// The calibration core's rules that need no instrument: the packed date word, the 16-bit identity
// words, the inverted configuration word, the white integration-time byte order and step writes, typed
// editor values, the access modes of the spectral page's editor, the step check lists, the clipboard
// paste of the sensor polynomial, its wavelength curve and the Lumilass fit.

#include "calibration/checklists.h"
#include "calibration/eeaccess.h"
#include "calibration/eepromimage.h"
#include "calibration/identity.h"
#include "calibration/ittable.h"
#include "calibration/lumilass.h"
#include "calibration/sensorpoly.h"
#include "calibration/wavelength.h"
#include "records/chartmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orbane::calibration;
using orbane::Result;

namespace {

// The word is (year - 2000) * 512 + month * 32 + day: seven bits of year, four of month, five of
// day. Unpacking must also check the calendar, since 30 February 2023 fits the bits and is still
// no date.
TEST(CalibrationDates, PackedWordHoldsYearMonthDayAndRefusesWhatItCannotHold) {
    struct Case {
        QDate date;
        int word; // -1: refused
    };
    // 7 March 2023 is 23 * 512 = 0x2E00, plus 3 * 32 = 0x60, plus 7, giving 0x2E67. The years 2000
    // and 2127 are the ends of seven bits; the day before and the day after that range are
    // refused, not wrapped.
    const Case cases[] = {
        {QDate(2023, 3, 7), 0x2E67}, {QDate(2000, 1, 1), 0x0021}, {QDate(2127, 12, 31), 0xFF9F},
        {QDate(1999, 12, 31), -1},   {QDate(2128, 1, 1), -1},     {QDate(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const auto w = packDate(c.date);
        // An ASSERT, so a date wrongly refused ends the test here with its trace.
        ASSERT_EQ(w.has_value(), c.word >= 0);
        if (w) {
            EXPECT_EQ(*w, c.word);
            EXPECT_EQ(unpackDate(*w), c.date);
        }
    }
    // Every day of a leap year survives the round trip.
    for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
        ASSERT_EQ(unpackDate(*packDate(d)), d) << d.toString(Qt::ISODate).toStdString();
    // The erased word, month 0, month 13 and day 0 are no dates.
    for (int word :
         {0xFFFF, 23 * 512 + 0 * 32 + 7, 23 * 512 + 13 * 32 + 7, 23 * 512 + 3 * 32 + 0, 23 * 512 + 2 * 32 + 30})
        EXPECT_FALSE(unpackDate(static_cast<quint16>(word)).isValid()) << std::hex << word;
}

TEST(CalibrationIdentity, SerialAndUnitIdMustFitTheirWordAndAreNeverClipped) {
    struct Case {
        const char *text;
        int word; // -1: refused
    };
    // Comma and point both serve as decimal sign, and a fraction is rounded: 12,4 gives 12 and
    // 12.6 gives 13. 65535 is the largest 16-bit word; 65536 is refused because its low 16 bits
    // would be stored as 0.
    const Case cases[] = {{"11", 11},   {"250", 250}, {"0", 0},       {"65535", 65535}, {" 42 ", 42},
                          {"12,4", 12}, {"12.6", 13}, {"123456", -1}, {"65536", -1},    {"-1", -1},
                          {"abc", -1},  {"", -1},     {"12a", -1},    {"1e3", -1}};
    for (const Case &c : cases) {
        QString why;
        const auto w = identityWord(QString::fromLatin1(c.text), &why);
        ASSERT_EQ(w.has_value(), c.word >= 0) << c.text;
        if (w)
            EXPECT_EQ(*w, c.word) << c.text;
        else
            EXPECT_FALSE(why.isEmpty()) << c.text;
    }
    QString why;
    identityWord(QStringLiteral("123456"), &why);
    // The reason has to quote the typed text, so the operator sees which entry was turned down.
    EXPECT_TRUE(why.contains(QLatin1String("123456"))) << why.toStdString();
    // Short serial numbers are padded with zeros to five digits, the length of the largest 16-bit
    // value.
    EXPECT_EQ(serialText(11), QStringLiteral("00011"));
    EXPECT_EQ(serialText(12345), QStringLiteral("12345"));
}

// Item i belongs to bit i, and a cleared bit means checked. Bits without an item stay 1: items 1
// and 2 checked give 0xFFFF - 2 - 4 = 0xFFF9.
TEST(CalibrationConfigBits, CheckedItemClearsItsBitInTheSlotWord) {
    EXPECT_EQ(configurationWord({true}), 0xFFFE);
    EXPECT_EQ(configurationWord({false}), 0xFFFF);
    EXPECT_EQ(configurationWord({false, true, true}), 0xFFF9);
    // The word comes first as four hex digits, and zeros fill the field up to sixteen.
    EXPECT_EQ(configurationCommand(0xFFFE), QByteArray("EC 7FF60 1 FFFE000000000000"));
}

TEST(CalibrationAccess, ValuesMustFitTheirAccessWidth) {
    struct Case {
        Access access;
        // 64 bits are needed to hold both -1 and 0x100000000, the first value too large for a
        // long.
        std::int64_t value;
        bool fits;
    };
    const Case cases[] = {{Access::Byte, 255, true},          {Access::Byte, 256, false},
                          {Access::Word, 65535, true},        {Access::Word, 65536, false},
                          {Access::Long, 0xFFFFFFFFLL, true}, {Access::Long, 0x100000000LL, false},
                          {Access::Word, -1, false},          {Access::Byte, 0, true}};
    for (const Case &c : cases)
        EXPECT_EQ(fitsWidth(c.access, c.value), c.fits) << static_cast<int>(c.access) << " " << c.value;
}

TEST(CalibrationWhiteIT, LowestPixelOfALongIsItsLeastSignificantByte) {
    // Four pixels share a long, stored with its most significant byte first, so the address is the
    // table start + 4 * (p / 4) + 3 - p % 4. Pixel 5 gives 0x726B0 + 4 + 2 = 0x726B6, pixel 0
    // gives 0x726B3.
    EXPECT_EQ(whiteITAddress(5), 0x726B6u);
    EXPECT_EQ(whiteITAddress(0), 0x726B3u);
    // whiteITPixel() must undo whiteITAddress() for each pixel. The bytes directly before and
    // after the table belong to no pixel and give -1.
    for (int p = 0; p < kWhiteITPixels; ++p)
        ASSERT_EQ(whiteITPixel(whiteITAddress(p)), p);
    EXPECT_EQ(whiteITPixel(kWhiteITTable - 1), -1);
    EXPECT_EQ(whiteITPixel(kWhiteITTable + kWhiteITPixels), -1);
    // The result is in pixel order, so the last byte, 0x03, comes first.
    EXPECT_EQ(whiteITSteps(0x0F0A0503), (std::array<int, 4>{3, 5, 10, 15}));
    EXPECT_EQ(whiteITSteps(0xF1E2D3C4), (std::array<int, 4>{4, 3, 2, 1})); // high nibbles are not steps
}

TEST(CalibrationWhiteIT, WritingAStepReplacesOnlyItsPixelsByteAndClearsItsHighNibble) {
    struct Case {
        std::uint32_t stored;
        int pixel, step;
        std::uint32_t written;
    };
    // The byte is chosen by pixel % 4. Pixel 6 has remainder 2, so bits 16 to 23 change from 0B to
    // 05; pixel 287 has remainder 3 and takes the top byte, where F1 becomes 09.
    const Case cases[] = {
        {0x0A0B0C0D, 6, 5, 0x0A050C0D},   // byte 2 of the long of pixels 4..7
        {0x0A0B0C0D, 4, 0, 0x0A0B0C00},   // the lowest pixel is the least significant byte
        {0xF1E2D3C4, 287, 9, 0x09E2D3C4}, // the last pixel, its high nibble dropped
        {0x00000000, 1, 15, 0x00000F00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pixel);
        EXPECT_EQ(withITStep(c.stored, c.pixel, c.step), c.written);
        // Reading the written long back through itStep() ties the two functions to the same byte
        // order.
        EXPECT_EQ(itStep(c.written, c.pixel), c.step);
    }
    EXPECT_EQ(itLongAddress(6), 0x726B4u);
    // Pixel 287 lies in long 287 / 4 = 71, and each long takes four bytes.
    EXPECT_EQ(itLongAddress(287), 0x726B0u + 4 * 71);
    // The read-out of one long fills pixels 4m..4m+3 with the low nibbles, least significant first.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(itStep(0x0F0A0503, 8 + k), (std::array<int, 4>{3, 5, 10, 15})[static_cast<size_t>(k)]);
}

// A step has four bits, 0 to 15. Typed fractions are rounded first, so 14,6 becomes 15, while 16
// is refused and not cut to 0 or 15.
TEST(CalibrationWhiteIT, TypedStepIsANibbleOrRefusedNeverClipped) {
    QString why;
    EXPECT_EQ(itStepValue(QStringLiteral("5"), &why), 5);
    EXPECT_EQ(itStepValue(QStringLiteral(" 14,6 "), &why), 15);
    EXPECT_EQ(itStepValue(QStringLiteral("0"), &why), 0);
    for (const char *bad : {"16", "21", "-1", "", "abc", "5x", "$5"}) {
        // Cleared each time, so a reason left by the previous bad text cannot pass for this one's.
        why.clear();
        EXPECT_FALSE(itStepValue(QLatin1String(bad), &why)) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
}

TEST(CalibrationImage, EditorValuesAndAddressesRefuseWhatIsNotANumber) {
    // Plain digits are decimal and a leading $ marks hexadecimal. Unlike the identity and step
    // fields, fractions are refused here and not rounded.
    EXPECT_EQ(editorValue(QStringLiteral("1234")), 1234);
    EXPECT_EQ(editorValue(QStringLiteral("$FFFE")), 0xFFFE);
    EXPECT_EQ(editorValue(QStringLiteral(" 70000 ")), 70000);
    EXPECT_EQ(editorValue(QStringLiteral("-1")), -1); // refused later by the width check, not here
    for (const char *bad : {"", "abc", "12a", "$", "$-1", "1.5", "+3", "0x10"})
        EXPECT_FALSE(editorValue(QLatin1String(bad))) << bad;
    // Addresses are always hexadecimal, without a prefix and in either case. 7FFFFF consists of
    // valid digits and is still refused, so being a hex number is not enough.
    EXPECT_EQ(editorAddress(QStringLiteral("726B6")), 0x726B6u);
    EXPECT_EQ(editorAddress(QStringLiteral("718f4")), 0x718F4u);
    for (const char *bad : {"", "7FFFFF", "72G00", "-1", "+10"})
        EXPECT_FALSE(editorAddress(QLatin1String(bad))) << bad;
}

TEST(CalibrationSensorCurve, RedrawRefusesGarbageCellsAndKeepsTheDrawing) {
    orbane::ChartModel chart(QStringLiteral("WLCalChart"), 1);
    ASSERT_TRUE(redrawWLCalChart(chart, {"300,5", "2.5", "-0.001", "1e-6", "0", "0"}).ok);
    // Point 100 is the polynomial at x = 100: 300.5 + 2.5 * 100 - 0.001 * 100² + 1e-6 * 100³ =
    // 541.5. The first cell's comma is read as a decimal point.
    EXPECT_DOUBLE_EQ(chart.series(0).points[100].y(), 300.5 + 250 - 10 + 1);
    const Result r = redrawWLCalChart(chart, {"300", "abc", "", "", "", ""});
    EXPECT_FALSE(r.ok);
    // Rows count from 0, so "abc" in the second cell is row 1. All cells must be checked before
    // the chart is touched, or the old curve would be lost.
    EXPECT_TRUE(r.error.contains(QLatin1String("row 1"))) << r.error.toStdString();
    EXPECT_EQ(chart.series(0).points.size(), 289) << "a refused redraw leaves the last drawing";
}

TEST(CalibrationImage, SelectedRowGivesItsAccessModeAndAddress) {
    const EepromImage image;
    struct Case {
        ImageArea area;
        int row;
        int mode; // -1: no spectral cell
        std::uint32_t address;
    };
    // The mode depends on the row as well as the area: CalData row 3 is a long and row 4 a word.
    // VIS ends with row 299, whose address 0x726AC is the last long before the white table at
    // 0x726B0.
    const Case cases[] = {
        {ImageArea::CalData, 3, EEGridCalLong, 0x718F4},
        {ImageArea::CalData, 4, EEGridCalWord, 0x730B8},
        {ImageArea::WhiteIT, 5, EEGridWhiteIT, 0x726B6},
        {ImageArea::UV365H, 2, EEGridUV365H, 0x71008},
        {ImageArea::UV365L, 569, EEGridUV365L, 0x721E4},
        {ImageArea::VIS, 299, EEGridVIS, 0x726AC},
        {ImageArea::VIS, 300, -1, 0},
        {ImageArea::Factory, 1, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(EepromImage::areaName(c.area).toStdString() + " " + std::to_string(c.row));
        const auto cell = spectralCell(image, c.area, c.row);
        ASSERT_EQ(cell.has_value(), c.mode >= 0);
        if (cell) {
            EXPECT_EQ(cell->EEGrid, c.mode);
            EXPECT_EQ(cell->address, c.address);
        }
    }
    // A fresh image shows no value anywhere.
    for (const QString &line : image.lines())
        ASSERT_TRUE(line.endsWith(QLatin1String("not read\tnot read"))) << line.toStdString();
}

TEST(CalibrationCheckLists, TickedItemsStayUntilTheConnectUnticksEveryList) {
    StepCheckLists lists;
    lists.tick(CheckList::Start, StartSerialAndId);
    lists.tick(CheckList::UVD, 0);
    // An index beyond the list must neither tick another item nor be remembered.
    lists.tick(CheckList::Sensor, 7); // no such item: ignored
    EXPECT_TRUE(lists.checked(CheckList::Start, StartSerialAndId));
    EXPECT_FALSE(lists.checked(CheckList::Start, StartDefaults));
    EXPECT_TRUE(lists.checked(CheckList::UVD, 0));
    EXPECT_FALSE(lists.checked(CheckList::Sensor, 7));
    lists.untickAll();
    // Walks through every item of every list, so a list left out of untickAll() shows up even if
    // its items were not ticked above only when they start unticked.
    for (int l = 0; l < kCheckListCount; ++l)
        for (int i = 0; i < StepCheckLists::items(static_cast<CheckList>(l)).size(); ++i)
            EXPECT_FALSE(lists.checked(static_cast<CheckList>(l), i));
}

TEST(CalibrationSensorPaste, FieldsFillConsecutiveRowsFromTheCurrentOne) {
    const QStringList before{"a", "b", "c", "d", "e", "f"};
    struct Case {
        const char *name;
        int row;
        QString text;
        QStringList after;
    };
    // Tabs and line ends separate fields, and a comma becomes a point. In the C-style list "1.5,"
    // therefore turns into "1.5.", the braces take no row and the semicolon is dropped. Values
    // beyond the last row are discarded.
    const Case cases[] = {
        {"sheet row with decimal commas",
         0,
         "300,12345\t2,6789\t-0,0012",
         {"300.12345", "2.6789", "-0.0012", "d", "e", "f"}},
        {"six values from row 4 fill rows 4 and 5 only", 4, "1\t2\t3\t4\t5\t6", {"a", "b", "c", "d", "1", "2"}},
        {"C-style list, one value a line",
         1,
         "{\r\n1.5,\r\n-2e-3,\r\n7;\r\n}\r\n",
         {"a", "1.5.", "-2e-3.", "7", "e", "f"}},
        {"empty fields take no row", 0, "\t\t8\t\t\r\n\r\n9\t", {"8", "9", "c", "d", "e", "f"}},
        {"a line end ends its field: values of two lines are never merged",
         2,
         "1\t2\r\n3\t4\n",
         {"a", "b", "1", "2", "3", "4"}},
        {"blanks around a value and blank fields", 0, " 5 \t  \t6", {"5", "6", "c", "d", "e", "f"}},
        {"a cell text without any separator", 3, "42", {"a", "b", "c", "42", "e", "f"}},
        {"nothing to paste", 0, "", before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pastePolynomialCells(before, c.row, c.text), c.after);
    }
}

TEST(CalibrationSensorPaste, OnlyCellsHoldingOneNumberAreWritable) {
    // "1.5." and "-2e-3." are what the paste makes of a C-style list, so one trailing point is
    // accepted.
    for (const char *ok : {"300.12345", "-0,0012", "1.5.", "-2e-3.", "+7", ".5", "1E+2", " 3 "})
        EXPECT_TRUE(isPolynomialNumber(QLatin1String(ok))) << ok;
    // 1e999 is well formed but too large for a double, so it is refused along with the malformed
    // texts.
    for (const char *bad : {"", "abc", "1.2.3", "1e", "12 34", "-", "0x10", "1,5;2", "1e999", "-1E400"})
        EXPECT_FALSE(isPolynomialNumber(QLatin1String(bad))) << bad;
}

// A glass curve: a Gaussian emission line at peakNm on a 1 nm grid from 350 to 750 nm.
QVector<QPointF> glassCurve(double peakNm, double step = 1) {
    QVector<QPointF> c;
    // The maximum is 1 at peakNm, falling to about 0.61 at 5 nm to either side. With the 1 nm step
    // a whole-number peak lies exactly on a grid point.
    for (double nm = 350; nm <= 750; nm += step)
        c.append(QPointF(nm, std::exp(-(nm - peakNm) * (nm - peakNm) / 50)));
    return c;
}

TEST(CalibrationLumilass, PeakSearchWindowIncludesItsLowerBoundExcludesItsUpperAndFirstMaximumWins) {
    // The window for 405 runs from 385 up to, but not including, 425. The larger values at 384 and
    // 425 must therefore lose to the smaller ones inside.
    const QVector<QPointF> atLower{{384, 9}, {385, 1}, {390, 0.5}};
    EXPECT_EQ(lumilassPeak(atLower, 405), 385.0);
    const QVector<QPointF> atUpper{{400, 1}, {425, 5}, {430, 9}};
    EXPECT_EQ(lumilassPeak(atUpper, 405), 400.0);
    // 530 and 545 are equally high; the one at the shorter wavelength is kept.
    const QVector<QPointF> equalMaxima{{500, 1}, {530, 3}, {545, 3}, {559.9, 2}};
    EXPECT_EQ(lumilassPeak(equalMaxima, 540), 530.0);
    // No point in the window: not measured (points only beyond it, or none at all).
    EXPECT_FALSE(lumilassPeak(QVector<QPointF>{{580, 1}, {630, 5}}, 610));
    EXPECT_FALSE(lumilassPeak({}, 405));
}

TEST(CalibrationLumilass, FitPlacesEachPeakOnItsTargetAndLeavesPeaksOnTargetUnchanged) {
    const std::array<double, 3> targets{405, 540, 610};
    struct Case {
        const char *name;
        std::array<double, 3> peaks;
    };
    for (const Case &c : {Case{"on target", {405, 540, 610}}, Case{"about 1 nm off", {404, 541, 611}},
                          Case{"uneven offsets", {406, 538, 612}}}) {
        SCOPED_TRACE(c.name);
        LumilassFit fit;
        const Result r =
            fitLocalPolynomial({glassCurve(c.peaks[0]), glassCurve(c.peaks[1]), glassCurve(c.peaks[2])}, targets, &fit);
        ASSERT_TRUE(r) << r.text().toStdString();
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(fit.peaks[k], c.peaks[k]);
            // Three coefficients can meet three targets exactly, so the tolerance covers rounding
            // only.
            EXPECT_NEAR(fit.corrected[k], targets[k], 1e-9);
            EXPECT_NEAR(fit.poly.apply(c.peaks[k]), targets[k], 1e-9);
        }
        // With the peaks already on target the solution must be the neutral polynomial: A = 0, B =
        // 1, C = 0.
        if (c.peaks == targets) {
            EXPECT_NEAR(fit.poly.A, 0, 1e-12);
            EXPECT_NEAR(fit.poly.B, 1, 1e-12);
            EXPECT_NEAR(fit.poly.C, 0, 1e-9);
        }
    }
}

TEST(CalibrationLumilass, CorrectionKeepsWavelengthsOutside400To700AndTheNeutralPolynomialKeepsAll) {
    const LocalPolynomial neutral;
    const LocalPolynomial shift{0, 1, 2};
    for (double nm : {350.0, 399.9, 400.0, 555.5, 700.0, 700.1, 880.0}) {
        // Both limits belong to the corrected range: with a shift of 2, 400 becomes 402 and 700
        // becomes 702, while 399.9 and 700.1 stay.
        EXPECT_EQ(neutral.apply(nm), nm);
        EXPECT_EQ(shift.apply(nm), nm >= 400 && nm <= 700 ? nm + 2 : nm) << nm;
    }
    const QVector<QPointF> curve{{399, 1}, {450, 2}, {701, 3}};
    // Only the wavelengths move; the measured values stay with their points.
    EXPECT_EQ(shift.apply(curve), (QVector<QPointF>{{399, 1}, {452, 2}, {701, 3}}));
}

TEST(CalibrationLumilass, GlassNotMeasuredStopsTheFitAndKeepsThePolynomial) {
    LumilassFit fit;
    // The starting polynomial is not the neutral one, so both overwriting it and resetting it
    // would be noticed.
    fit.poly = {0.001, 0.9, 3};
    const LumilassFit before = fit;
    // Red never arrived: its curve ends before the red window.
    QVector<QPointF> cutRed = glassCurve(610);
    // The curve keeps its points below 590, so it is not empty. What stops the fit is that no
    // point falls into the window around 610.
    cutRed.erase(std::remove_if(cutRed.begin(), cutRed.end(), [](const QPointF &p) { return p.x() >= 590; }),
                 cutRed.end());
    const Result r = fitLocalPolynomial({glassCurve(405), glassCurve(540), cutRed}, {405, 540, 610}, &fit);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("glass not measured"))) << r.error.toStdString();
    EXPECT_EQ(r.failedItems, QStringList{QStringLiteral("red")});
    EXPECT_EQ(fit.poly.A, before.poly.A);
    EXPECT_EQ(fit.poly.B, before.poly.B);
    EXPECT_EQ(fit.poly.C, before.poly.C);
}

} // namespace
