// The colour calibration's arithmetic and texts: the matrix words (negative elements as two's complement),
// the slope words, the slope grids filled from the calibration INI (decimal comma, garbage refused), the
// recomputation from edited XYZ cells, and the two C-table generators with their bad-input messages.

#include "calibration/cfiles.h"
#include "calibration/colour.h"
#include "settings/configfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::calibration;

namespace {

// ASSERT_TRUE returns from this helper alone, so after a failed open the calling test still runs
// on. The file is opened without the text flag, which keeps the \r\n of the fixtures byte for
// byte, and it is closed when f goes out of scope, before a reader opens it.
void writeText(const QString &path, const QByteArray &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(Colour, MatrixElementWords) {
    // The expected words fit element * 10000 + 0.5, rounded to the nearest integer. For 1.0 that
    // is 10000.5, which goes to the even 10000 = 0x2710. The field is an int so that -1 stays
    // distinct from each 16-bit word, 0xFFFF included.
    const struct {
        double element;
        int word; // -1: refused
    } cases[] = {
        {0.4124564, 0x101D},  // 4124.564 + 0.5 rounds to 4125
        {-0.2743606, 0xF549}, // -2743: low 16 bits of the two's complement
        {0.0, 0x0000},
        {1.0, 0x2710},
        {-1.5371385, 0xC3F5}, // -15371
        {3.2766, 0x7FFE}, // 32766.5: halves go to the even neighbour
        {3.5053960, -1}, // 35054 does not fit a signed word
        {-3.3, -1},
    };
    for (const auto &c : cases) {
        // A fresh text for each case, so that the message of one refused element cannot satisfy
        // the check of the next.
        QString why;
        const std::optional<quint16> w = matrixWord(c.element, &why);
        if (c.word < 0) {
            // Refusal is an empty optional plus a reason: -3.3 would be about -33000, below the
            // -32768 a signed word can hold.
            EXPECT_FALSE(w) << c.element;
            EXPECT_TRUE(why.contains(QLatin1String("signed word"))) << why.toStdString();
        } else {
            // This has to be an ASSERT, because dereferencing an empty optional is undefined.
            ASSERT_TRUE(w) << c.element;
            EXPECT_EQ(*w, c.word) << c.element;
        }
    }
    // The way back reads the word as signed: 0xF549 is 62793, less 65536 gives -2743, divided by
    // 10000 -0.2743. The digits beyond the fourth decimal are lost.
    EXPECT_DOUBLE_EQ(matrixElement(0xF549), -0.2743);
}

// Regression: a negative element was stored as the first four digits of its 8-digit hexadecimal text
// (-2743 = FFFFF549 -> "FFFF", i.e. -1 in the instrument).
TEST(Colour, NegativeMatrixElementIsNotTheFirstFourDigitsOfItsLongHex) {
    const std::optional<quint16> w = matrixWord(-0.2743606);
    ASSERT_TRUE(w);
    EXPECT_NE(*w, 0xFFFF);
    // One step of the word is 1e-4, so the tolerance accepts the rounding loss of about 0.00006. A
    // stored 0xFFFF would read back as -0.0001 and fail.
    EXPECT_NEAR(matrixElement(*w), -0.2743606, 1e-4);
}

TEST(Colour, MatrixCellsAndTheirText) {
    EXPECT_EQ(matrixCellText(0.7161046), QStringLiteral("0.7161046"));
    EXPECT_EQ(matrixCellText(0, QLatin1Char(',')), QStringLiteral("0,0000000"));
    QString why;
    // Nine cells, row after row. Decimal comma and decimal point may be mixed within one matrix.
    QStringList cells{"1", "0", "0", "0", "1,5", "0", "0", "0", "-0.25"};
    const auto m = parseMatrixCells(cells, &why);
    ASSERT_TRUE(m);
    EXPECT_DOUBLE_EQ((*m)[4], 1.5);
    EXPECT_DOUBLE_EQ((*m)[8], -0.25);
    // Cell 5 is 1 * 3 + 2, which the message calls row 1 column 2, both counted from 0. The
    // trailing letter makes the whole matrix fail instead of being read as 0.1.
    cells[5] = QStringLiteral("0.1x");
    EXPECT_FALSE(parseMatrixCells(cells, &why));
    EXPECT_TRUE(why.contains(QLatin1String("row 1 column 2"))) << why.toStdString();
}

TEST(Colour, SlopeWords) {
    // Target first, measured signal second: 40 / 32 = 1.25, times 10000 is 12500.
    EXPECT_EQ(slopeWord(40.0, 32.0), std::optional<quint16>(12500));
    EXPECT_EQ(slopeWord(10.0, 10.0), std::optional<quint16>(10000));
    QString why;
    // No signal: the channel keeps 10000, nothing to complain about.
    EXPECT_FALSE(slopeWord(40.0, 0.0, &why));
    // An empty optional alone does not mean an error. The caller tells "no signal" from "bad
    // slope" by whether a reason was written.
    EXPECT_TRUE(why.isEmpty());
    EXPECT_FALSE(slopeWord(40.0, -3.0, &why));
    EXPECT_TRUE(why.isEmpty());
    // A slope of 8 does not fit the word; a negative target gives no slope at all.
    EXPECT_FALSE(slopeWord(80.0, 10.0, &why));
    EXPECT_FALSE(why.isEmpty());
    // Without this the text left by the slope of 8 (80000, above 65535) would satisfy the next
    // check by itself.
    why.clear();
    EXPECT_FALSE(slopeWord(-5.0, 10.0, &why));
    EXPECT_FALSE(why.isEmpty());
}

// The test framework builds a new fixture for each test, so each one gets its own temporary folder
// and starts without an INI file until it writes one.
class ColourGrids : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString iniPath() const { return dir.filePath(QStringLiteral("ORBANECAL.INI")); }
};

TEST_F(ColourGrids, FilledFromTheCalibrationIniWithDecimalCommas) {
    // The F256 keys are left out on purpose: a missing key takes its default, which the F256
    // checks below rely on.
    writeText(iniPath(), "[ORBANE]\r\nF365_X=30,0000\r\nF365_Y=32,9700\r\nF365_Z=59,0000\r\n");
    SlopeGrids g;
    ASSERT_TRUE(g.SetSlopeGridValues(settings::CalIniFile(iniPath()), analysis::WideGamutRGB));
    const QStringList h365{"RGB", "XYZ", "SIG", "SLP", "PWR", "RGB-A", "XYZ-A"};
    const QStringList h256{"RGB", "XYZ", "SIG", "SLP", "RGB-A", "XYZ-A"};
    // Row 0 holds the headings. F365 has a PWR column that F256 lacks, so the columns behind SLP
    // are shifted by one between the two grids.
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(g.cell(SlopeLight::F365, 0, c), h365[c]);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(g.cell(SlopeLight::F256, 0, c), h256[c]);
    // R = 1.4628067 X - 0.1840623 Y - 0.2743606 Z of (30, 32.97, 59).
    EXPECT_EQ(g.cell(SlopeLight::F365, 1, 0), QStringLiteral("21.6284"));
    EXPECT_EQ(g.cell(SlopeLight::F365, 1, 1), QStringLiteral("30.0000")); // back through RGB2XYZ
    EXPECT_EQ(g.cell(SlopeLight::F365, 3, 1), QStringLiteral("59.0000"));
    // Before a measurement the slope column holds 10000, a factor of 1, and the signal column is
    // empty rather than 0.
    EXPECT_EQ(g.cell(SlopeLight::F365, 2, 3), QStringLiteral("10000"));
    EXPECT_EQ(g.cell(SlopeLight::F365, 2, 2), QString());
    // F256 from the defaults (23,00 22,54 14,84).
    EXPECT_EQ(g.cell(SlopeLight::F256, 2, 1), QStringLiteral("22.5400"));
    QString why;
    const auto rgb = g.targetRgb(SlopeLight::F256, &why);
    ASSERT_TRUE(rgb) << why.toStdString();
    // The cells show four decimals, so the tolerance leaves room for a target that went through
    // such text.
    EXPECT_NEAR((*rgb)[0], 1.4628067 * 23 - 0.1840623 * 22.54 - 0.2743606 * 14.84, 1e-4);
}

TEST_F(ColourGrids, GarbageTargetIsReportedNotReadAsZero) {
    // Two kinds of bad value: F365_Y is not numeric, and F256_Z is present but empty. Unlike a
    // missing key, an empty one does not fall back to its default.
    writeText(iniPath(), "[ORBANE]\r\nF365_X=31,54\r\nF365_Y=abc\r\nF256_Z=\r\n");
    SlopeGrids g;
    const Result r = g.SetSlopeGridValues(settings::CalIniFile(iniPath()), analysis::WideGamutRGB);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("F365_Y=\"abc\" is not a number"))) << r.text().toStdString();
    EXPECT_TRUE(r.error.contains(QLatin1String("ORBANECAL.INI"))) << r.text().toStdString();
    // Neither grid shows a target made of zeros; a slope measurement refuses them.
    for (SlopeLight light : {SlopeLight::F365, SlopeLight::F256}) {
        EXPECT_EQ(g.cell(light, 1, 0), QString());
        QString why;
        EXPECT_FALSE(g.targetRgb(light, &why));
        EXPECT_TRUE(why.contains(QLatin1String("not a number"))) << why.toStdString();
    }
    std::array<double, 3> xyz{};
    // Reads the F256 target by itself, because the message checked above names the F365 key. The
    // quoted empty text shows which value was refused.
    const Result empty = readColourTarget(settings::CalIniFile(iniPath()), SlopeLight::F256, &xyz);
    EXPECT_TRUE(empty.error.contains(QLatin1String("F256_Z=\"\""))) << empty.text().toStdString();
}

TEST_F(ColourGrids, UpdateSignalsRecomputesTheTargetFromEditedXyz) {
    SlopeGrids g;
    // No INI file exists in this test, and the fill still succeeds, from the defaults.
    ASSERT_TRUE(g.SetSlopeGridValues(settings::CalIniFile(iniPath()), analysis::sRGB));
    // With X = 10 and Y = Z = 0 the result is ten times the first matrix column: R = 3.2404542 *
    // 10, shown as 32,4045.
    g.setCell(SlopeLight::F365, 1, 1, QStringLiteral("10"));
    g.setCell(SlopeLight::F365, 2, 1, QStringLiteral("0"));
    g.setCell(SlopeLight::F365, 3, 1, QStringLiteral("0"));
    ASSERT_TRUE(g.UpdateSignals(analysis::sRGB, QLatin1Char(',')));
    EXPECT_EQ(g.cell(SlopeLight::F365, 1, 0), QStringLiteral("32,4045"));
    EXPECT_EQ(g.cell(SlopeLight::F365, 2, 0), QStringLiteral("-9,6927"));
    // One unreadable cell stops the recomputation for that grid, and the RGB cells keep their
    // earlier text, decimal comma included.
    g.setCell(SlopeLight::F365, 2, 1, QStringLiteral("zwei"));
    EXPECT_FALSE(g.UpdateSignals(analysis::sRGB));
    EXPECT_EQ(g.cell(SlopeLight::F365, 1, 0), QStringLiteral("32,4045")); // unchanged
}

TEST(ColourSpaces, IndexOutsideTheListTakesTheDefaultSpace) {
    // The list has 17 entries, so 0 to 16 are valid; -1 and 17 are the nearest values outside on
    // either side.
    EXPECT_EQ(colourSpaceOrdinal(-1), kDefaultColourSpace);
    EXPECT_EQ(colourSpaceOrdinal(17), kDefaultColourSpace);
    EXPECT_EQ(rgbToXyzMatrix(2)[0], 0.7161046);
    // Ties the fallback to entry 3 of the table, so a change of the default space has to change
    // this line too.
    EXPECT_EQ(xyzToRgbMatrix(99), analysis::XYZ2RGB[3]);
}

TEST(CFiles, SensorRgbTableAsDeclaration) {
    SensorRgbTable t;
    // The first line is a heading, not data. Fields are separated by tabs, numbers may use comma,
    // point or exponent, and the blank line at the end adds no row.
    ASSERT_TRUE(readSensorRgb("  S11059\r\n380\t0,5\t0.25\t1e-3\r\n381\t1\t2\t3\r\n\r\n", &t));
    // The wavelength moves into the trailing comment, and the last row has no comma. The sums run
    // down the columns: 0.5 + 1 = 1.5 for the first.
    EXPECT_EQ(rgbHeaderLines(t), (QStringList{
                                     "// Hamamatsu Filter Kurven RGB  S11059",
                                     "const double QMRGB[2][3] = {",
                                     "{0.50000000, 0.25000000, 0.00100000},  //380.0",
                                     "{1.00000000, 2.00000000, 3.00000000}  //381.0",
                                     "};",
                                     "",
                                     "const double RGBSUM[3]={1.50000000,2.25000000,3.00100000};",
                                 }));
}

TEST(CFiles, SensorRgbFileWithWrongColumnsNamesTheLine) {
    SensorRgbTable t;
    Result r = readSensorRgb("head\n380\t0.5\t0.25\t0.1\n381\t0.5\t0.25\n", &t);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("ORBANEHamamatsuRGB.txt, line 3"))) << r.text().toStdString();
    EXPECT_TRUE(r.error.contains(QLatin1String("found 3 field(s)"))) << r.text().toStdString();
    // Semicolons do not separate fields.
    r = readSensorRgb("head\n380;0.5;0.25;0.1\n", &t);
    EXPECT_FALSE(r.ok);
    r = readSensorRgb("head\n380\t0.5\tgreen\t0.1\n", &t);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("field 3: \"green\" is not a number"))) << r.text().toStdString();
}

TEST(CFiles, CieColumnsChosenAndSums) {
    // nm, A, D65, VM, V', x2, y2, z2, x10, y10, z10.
    const QString text = QStringLiteral("nm\tA\tD65\tVM\tV'\tx2\ty2\tz2\tx10\ty10\tz10\r\n"
                                        "380\t9.8\t49.9755\t0\t0\t0.001\t0\t0.01\t0.002\t0\t0.02\r\n"
                                        "381\t9,9\t50\t0\t0\t0.002\t0\t0.02\t0.004\t0\t0.04\r\n");
    // The flags index the file's columns with nm as 0, so this picks nm and D65. The others start
    // as false.
    std::array<bool, kCieColumns> checked{};
    checked[0] = checked[2] = true;
    QStringList lines;
    // The sums are weighted with D65 and need no flag for the x, y and z columns: 49.9755 * 0.001
    // + 50 * 0.002 = 0.1499755 for x2.
    ASSERT_TRUE(cieHeaderLines(text, checked, &lines));
    EXPECT_EQ(lines, (QStringList{
                         "// nm  CIE D65  ",
                         "const double CIESpectrum[2][2] = {",
                         "{380.00000000, 49.97550000},",
                         "{381.00000000, 50.00000000}",
                         "};",
                         "",
                         "const double XYZ2SUM[3]={0.14997550,0.00000000,1.49975500};",
                         "const double XYZ10SUM[3]={0.29995100,0.00000000,2.99951000};",
                     }));
    const Result r = cieHeaderLines(QStringLiteral("head\n380\t1\t2\n"), checked, &lines);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("CIE Kurven.txt, line 2"))) << r.text().toStdString();
}

TEST(CFiles, MissingFileGivesNothingAndSaysSo) {
    QTemporaryDir dir;
    // Starts with old content, so that the empty list afterwards proves the failed call cleared
    // it.
    QStringList lines{"old"};
    const Result r = CreateRGB(dir.path() + QLatin1Char('/'), &lines);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(lines.isEmpty());
    // An empty file is no error, unlike a missing one: the call succeeds and gives no lines.
    writeText(dir.filePath(QStringLiteral("ORBANEHamamatsuRGB.txt")), "");
    EXPECT_TRUE(CreateRGB(dir.path() + QLatin1Char('/'), &lines));
    EXPECT_TRUE(lines.isEmpty());
}

} // namespace
