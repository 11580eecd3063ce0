// The mapping between the instrument's user words and what the configuration window and the command
// line show: clamps, scales, rounding, locale formats, the function bits, the device name and the
// device-settings file.

#include "config/useritems.h"
#include "link/eeprommap.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::config;
using namespace orbane::link;

namespace {
// Lets the case tables name a row by its item number. The item must have a grid row: the
// expectation records a failure but does not end the test, and the pointer is dereferenced next.
const GridItem &row(int item) {
    const GridItem *g = gridItem(item);
    EXPECT_NE(g, nullptr);
    return *g;
}
} // namespace

// storedValue reads the number in a cell, multiplies it by the row's scale, rounds a tie to the
// even neighbour and applies the row's limits. "0.125" at scale 100 is 12.5 and gives 12, while
// "0.375" is 37.5 and gives 38.
TEST(UserItems, CellTextsAreStoredScaledClampedAndRoundedHalfToEven) {
    struct Case {
        int item;
        const char *text;
        int stored;
    };
    // One text can end differently by row: "0.015" is 1.5 at scale 100 and rounds to 2, which
    // EE_TOLPval keeps and EE_PEAKMINHEIGHT lifts to its minimum 5; EE_PEAKMINHDIFF has scale 10,
    // so 0.15 becomes 0. Text without a number counts as 0 before the limits, and rows without
    // narrower limits saturate at the 16-bit range: -40 at scale 1000 is -40000 and gives -32768.
    const Case cases[] = {
        {EE_FIRSTPEAK, "200", 310},      {EE_FIRSTPEAK, "400nm", 400},   {EE_LASTPEAK, "950nm", 880},
        {EE_MAXPEAKNUM, "9", 5},         {EE_MAXPEAKNUM, "3", 3},        {EE_PEAKMINHEIGHT, "0.01", 5},
        {EE_PEAKMINHEIGHT, "0,01", 5},   {EE_PEAKMINHEIGHT, "0,37", 37}, {EE_PEAKMINHEIGHT, "0.37", 37},
        {EE_PEAKMINDISTANCE, "2", 5},    {EE_PEAKMINWIDTH, "1nm", 5},    {EE_PEAK1, "350nm", 350},
        {EE_PEAK1, "2.5nm", 2},          {EE_PEAK1, "3.5nm", 4},         {EE_PEAKMINHEIGHT, "0.125", 12},
        {EE_PEAKMINHEIGHT, "0.375", 38}, {EE_PEAKMINHEIGHT, "0.015", 5}, {EE_PEAKMINHDIFF, "0.015", 0},
        {EE_TOLPval, "0.015", 2},        {EE_TOLPval, "0.025", 2},       {EE_TOLdE, "1,5", 15},
        {EE_PEAKNOISE, "0.012", 12},     {EE_UVDLEVEL, "4.25", 42},      {EE_PEAK2, "abc", 0},
        {EE_PEAKMINHEIGHT, "abc", 5},    {EE_FIRSTPEAK, "", 310},        {EE_PEAK3, "99999", 32767},
        {EE_PEAKNOISE, "-40", -32768},
    };
    for (const Case &c : cases)
        EXPECT_EQ(storedValue(row(c.item), QString::fromUtf8(c.text)), c.stored)
            << SUSEREEPROM[size_t(c.item)] << " \"" << c.text << "\"";
}

// The decimals shown do not follow from the scale: 12 in EE_PEAKMINHDIFF is 1.2 but appears as
// "1.20", and 15 in EE_TOLdE as "1.5". Thousands are not grouped, since a separator in "3200,00"
// would have to be parsed again.
TEST(UserItems, StoredWordsAreShownWithUnitAndDecimalsInTheLocale) {
    struct Case {
        int item;
        std::int16_t stored;
        const char *english;
        const char *german;
    };
    const Case cases[] = {
        {EE_FIRSTPEAK, 310, "310nm", "310nm"}, {EE_MAXPEAKNUM, 5, "5", "5"},
        {EE_PEAKMINHEIGHT, 5, "0.05", "0,05"}, {EE_PEAKMINHDIFF, 12, "1.20", "1,20"},
        {EE_PEAKNOISE, 1500, "1.50", "1,50"},  {EE_TOLdE, 15, "1.5", "1,5"},
        {EE_TOLPval, -250, "-2.50", "-2,50"},  {EE_UVDLEVEL, 32000, "3200.00", "3200,00"},
    };
    // Both locales are built explicitly, so the result does not depend on the locale the suite
    // runs under.
    const QLocale en(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    for (const Case &c : cases) {
        EXPECT_EQ(shownText(row(c.item), c.stored, en), QString::fromLatin1(c.english));
        EXPECT_EQ(shownText(row(c.item), c.stored, de), QString::fromLatin1(c.german));
        // What is shown reads back as the same word in both locales.
        EXPECT_EQ(storedValue(row(c.item), shownText(row(c.item), c.stored, de)), c.stored);
    }
}

TEST(UserItems, GridsCoverTheirRowsOnce) {
    for (const auto &[grid, rows] : {std::pair{Grid::Peak, 12}, {Grid::Dullness, 5}, {Grid::Tolerance, 3}}) {
        const QList<GridItem> items = gridRows(grid);
        // The size check has to stop the test, because the loop below indexes the list up to the
        // expected count. With the count right and entry r reporting row r, a grid can have
        // neither gaps nor duplicates.
        ASSERT_EQ(items.size(), rows);
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(items[r].row, r);
    }
}

// The 32-bit word is split over two signed 16-bit user words. The low half 0xFFFF is held as -1
// and must be widened unsigned when joined again; sign extension would give 0xFFFFFFFF and lose
// the high word's 1.
TEST(UserItems, FunctionWordKeepsTheLowWordUnsignedAndTheEntryCountBoundsTheBits) {
    TOrbane o;
    setFunctionWord(o, 0x0001FFFFu);
    EXPECT_EQ(o.USEREE[EE_FUNCL], -1);
    EXPECT_EQ(o.USEREE[EE_FUNCH], 1);
    EXPECT_EQ(functionWord(o), 0x0001FFFFu);
    // A language gives 17 entries: entry 16 is bit 0 of the high word.
    const QList<bool> seventeen = functionChecks(functionWord(o), 17);
    ASSERT_EQ(seventeen.size(), 17);
    // Entry 15 is the sign bit of the low word and entry 16 the first bit of the high word, so
    // these two cover the seam between the halves.
    EXPECT_TRUE(seventeen[15]);
    EXPECT_TRUE(seventeen[16]);
    // With the 16 built-in entries bit 16 is neither shown nor written back.
    EXPECT_EQ(functionWordFromChecks(functionChecks(0x0001FFFFu, 16)), 0x0000FFFFu);
    EXPECT_EQ(functionWordFromChecks(seventeen), 0x0001FFFFu);
    // More entries than the word has bits must not shift out of range: entries 32 to 39 are
    // dropped and the 32 bits remain set.
    QList<bool> many(40, true);
    EXPECT_EQ(functionWordFromChecks(many), 0xFFFFFFFFu);
}

// The first character goes into the high byte, and missing ones are filled with 'A' (0x41): "X"
// gives 0x5841 and an empty name 0x4141. Characters after the second are dropped.
TEST(UserItems, DeviceNameIsPaddedWithAAndStoredHighByteFirst) {
    EXPECT_EQ(deviceNameWord(QStringLiteral("AB")), 0x4142);
    EXPECT_EQ(deviceNameWord(QStringLiteral("X")), 0x5841);
    EXPECT_EQ(deviceNameWord(QString()), 0x4141);
    EXPECT_EQ(deviceNameWord(QStringLiteral("XYZ")), 0x5859);
    EXPECT_EQ(deviceName(0x4142), QStringLiteral("AB"));
    // 0xC441 is negative as a 16-bit word. Its high byte still has to come out as 0xC4, the
    // Latin-1 code of the first letter.
    EXPECT_EQ(deviceName(static_cast<std::int16_t>(0xC441)), QStringLiteral("\u00C4A"));
}

TEST(UserItems, DeviceNameOfControlOrMarkupBytesStaysOneLineAndIsRefusedAsInput) {
    // A NUL, CR or LF in the word must not cut or add a line of `config read`.
    const struct {
        int word;
        // The name is shown as text only if both bytes are printable ASCII. One byte outside that
        // range, such as 0x7F or 0xC4, turns the whole word into hexadecimal, so the output stays
        // unambiguous.
        const char *shown;
    } cases[] = {{0x4142, "AB"},     {0x2041, " A"},     {0x4100, "0x4100"},
                 {0x0D0A, "0x0D0A"}, {0x41C4, "0x41C4"}, {0x7F41, "0x7F41"}};
    for (const auto &c : cases)
        EXPECT_EQ(deviceNameShown(static_cast<std::int16_t>(c.word)), QLatin1String(c.shown)) << c.shown;
    // Markup characters are accepted as input because the settings file escapes them. An empty
    // name is accepted too, as padding makes it "AA".
    EXPECT_TRUE(deviceNameAccepted(QStringLiteral("A&")));
    EXPECT_TRUE(deviceNameAccepted(QString()));
    EXPECT_FALSE(deviceNameAccepted(QStringLiteral("A\n")));
    EXPECT_FALSE(deviceNameAccepted(QStringLiteral("\u00C4")));
}

// clampedStored applies a row's limits to a word that is already scaled, so no text is parsed.
// 0xFFFF is passed as 65535, not -1, and therefore ends at the upper limit 880; EE_PEAK1 has no
// lower limit at zero and keeps -7.
TEST(UserItems, RawWordsGetTheRowClampsAndEmptyCellsAreNamed) {
    const struct {
        int item, raw, stored;
    } cases[] = {{EE_FIRSTPEAK, 16, 310}, {EE_MAXPEAKNUM, 99, 5}, {EE_PEAKMINDISTANCE, 0, 5}, {EE_PEAKMINHEIGHT, 1, 5},
                 {EE_LASTPEAK, 900, 880}, {EE_PEAK1, -7, -7},     {EE_LASTPEAK, 0xFFFF, 880}};
    for (const auto &c : cases)
        EXPECT_EQ(clampedStored(*gridItem(c.item), c.raw), c.stored) << c.item << " " << c.raw;
    EXPECT_FALSE(cellHasNumber(QStringLiteral("nm")));
    EXPECT_TRUE(cellHasNumber(QStringLiteral("0,5")));
    // An empty cell still stores something: 0 is lifted to this row's minimum 5, and the note has
    // to name that value with the row's unit.
    const GridItem &distance = *gridItem(EE_PEAKMINDISTANCE);
    EXPECT_EQ(
        noNumberNote(distance, QStringLiteral("Minimum distance"), storedValue(distance, QString()), QLocale::c()),
        QStringLiteral("Peak row 'Minimum distance': no number, 5nm stored"));
}

// The two texts differ in both reference and fitting and give codes 3 and 0. The result must be
// tested before it is dereferenced, since a text of another form gives none.
TEST(UserItems, WavelengthCalibrationTextGivesReferenceAndFitting) {
    const auto lumi = parseWavelengthCalibration(QStringLiteral("Wavelength calibration Lumilass fitting PH"));
    ASSERT_TRUE(lumi);
    EXPECT_EQ(spectralCode(lumi->reference, lumi->fitting), 3);
    const auto ham = parseWavelengthCalibration(QStringLiteral("Wavelength calibration Hamamatsu fitting WL"));
    ASSERT_TRUE(ham);
    EXPECT_EQ(spectralCode(ham->reference, ham->fitting), 0);
    EXPECT_FALSE(parseWavelengthCalibration(QStringLiteral("EE_GET 57F3E 0001")));
}

TEST(UserItems, SettingsFileIsByteExact) {
    TOrbane o;
    o.ID = QStringLiteral("OB");
    o.sn = QStringLiteral("12345");
    // Seventeen checks taken from 0xFFFF leave entry 16 off, so the high word is 0 and CONFIG
    // reads 0000FFFF, padded to eight digits.
    setFunctionWord(o, functionWordFromChecks(functionChecks(0xFFFFu, 17)));
    o.USEREE.set(EE_DEVNAME, deviceNameWord(QStringLiteral("Z")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xml"));
    ASSERT_TRUE(writeSettingsXml(path, o));
    QFile f(path);
    // The file is opened without text mode, so Qt does not translate the CRLF line ends that the
    // comparison expects.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                      "<CONFIGURATION>\r\n"
                                      "<DEVICE>ORBANE OB12345</DEVICE>\r\n"
                                      "<CONFIG>0000FFFF</CONFIG>\r\n"
                                      "<DEVNAME>ZA</DEVNAME>\r\n"
                                      "</CONFIGURATION>\r\n"));
}

TEST(UserItems, SettingsFileEscapesMarkupInTheDeviceName) {
    TOrbane o;
    // Both names are two characters long, so no padding hides the result. The double quote stays
    // as it is, because XML needs it escaped only inside attribute values.
    for (const auto &[name, element] :
         {std::pair{"&<", "<DEVNAME>&amp;&lt;</DEVNAME>"}, std::pair{">\"", "<DEVNAME>&gt;\"</DEVNAME>"}}) {
        o.USEREE.set(EE_DEVNAME, deviceNameWord(QLatin1String(name)));
        EXPECT_TRUE(settingsXml(o).contains(QByteArray(element) + "\r\n")) << settingsXml(o).constData();
    }
}

TEST(UserItems, SettingsFileThatCannotBeWrittenIsReported) {
    QTemporaryDir dir;
    // The folder "missing" does not exist and is not created, so the write fails and the error
    // must name the file.
    const Result r = writeSettingsXml(dir.filePath(QStringLiteral("missing/settings.xml")), TOrbane());
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.error.contains(QStringLiteral("settings.xml")));
}

// The cells are the start and end of the level, the level, the wavelength where the rest begins,
// and the rest. They make a flat line from 400 to 450 nm, a slope down to 500 nm and a flat line
// to 880 nm.
TEST(UserItems, DullnessThresholdHoldsTheLevelThenFallsToTheRestAt880) {
    const QList<QPointF> p =
        dullnessThreshold({QStringLiteral("400nm"), QStringLiteral("450nm"), QStringLiteral("2,50"),
                           QStringLiteral("500nm"), QStringLiteral("1.00")});
    EXPECT_EQ(p, (QList<QPointF>{{400, 2.5}, {450, 2.5}, {500, 1.0}, {880, 1.0}}));
}
