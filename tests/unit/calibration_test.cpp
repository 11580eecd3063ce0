// The calibration core's rules that need no instrument: the packed date word, the 16-bit identity
// words, the inverted configuration word, the white integration-time byte order, the access modes of
// the spectral page's editor and the step check lists.

#include "calibration/checklists.h"
#include "calibration/eeaccess.h"
#include "calibration/eepromimage.h"
#include "calibration/identity.h"

#include <gtest/gtest.h>

using namespace orbane::calibration;

namespace {

TEST(CalibrationDates, PackedWordHoldsYearMonthDayAndRefusesWhatItCannotHold) {
    struct Case {
        QDate date;
        int word; // -1: refused
    };
    const Case cases[] = {
        {QDate(2023, 3, 7), 0x2E67}, {QDate(2000, 1, 1), 0x0021}, {QDate(2127, 12, 31), 0xFF9F},
        {QDate(1999, 12, 31), -1},   {QDate(2128, 1, 1), -1},     {QDate(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const auto w = packDate(c.date);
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
    EXPECT_TRUE(why.contains(QLatin1String("123456"))) << why.toStdString();
    EXPECT_EQ(serialText(11), QStringLiteral("00011"));
    EXPECT_EQ(serialText(12345), QStringLiteral("12345"));
}

TEST(CalibrationConfigBits, CheckedItemClearsItsBitInTheSlotWord) {
    EXPECT_EQ(configurationWord({true}), 0xFFFE);
    EXPECT_EQ(configurationWord({false}), 0xFFFF);
    EXPECT_EQ(configurationWord({false, true, true}), 0xFFF9);
    EXPECT_EQ(configurationCommand(0xFFFE), QByteArray("EC 7FF60 1 FFFE000000000000"));
}

TEST(CalibrationAccess, ValuesMustFitTheirAccessWidth) {
    struct Case {
        Access access;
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
    EXPECT_EQ(whiteITAddress(5), 0x726B6u);
    EXPECT_EQ(whiteITAddress(0), 0x726B3u);
    for (int p = 0; p < kWhiteITPixels; ++p)
        ASSERT_EQ(whiteITPixel(whiteITAddress(p)), p);
    EXPECT_EQ(whiteITPixel(kWhiteITTable - 1), -1);
    EXPECT_EQ(whiteITPixel(kWhiteITTable + kWhiteITPixels), -1);
    EXPECT_EQ(whiteITSteps(0x0F0A0503), (std::array<int, 4>{3, 5, 10, 15}));
    EXPECT_EQ(whiteITSteps(0xF1E2D3C4), (std::array<int, 4>{4, 3, 2, 1})); // high nibbles are not steps
}

TEST(CalibrationImage, SelectedRowGivesItsAccessModeAndAddress) {
    const EepromImage image;
    struct Case {
        ImageArea area;
        int row;
        int mode; // -1: no spectral cell
        std::uint32_t address;
    };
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
    lists.tick(CheckList::Sensor, 7); // no such item: ignored
    EXPECT_TRUE(lists.checked(CheckList::Start, StartSerialAndId));
    EXPECT_FALSE(lists.checked(CheckList::Start, StartDefaults));
    EXPECT_TRUE(lists.checked(CheckList::UVD, 0));
    EXPECT_FALSE(lists.checked(CheckList::Sensor, 7));
    lists.untickAll();
    for (int l = 0; l < kCheckListCount; ++l)
        for (int i = 0; i < StepCheckLists::items(static_cast<CheckList>(l)).size(); ++i)
            EXPECT_FALSE(lists.checked(static_cast<CheckList>(l), i));
}

} // namespace
