// The UV dullness arithmetic (reading the paper's reference, the factor of a pixel) and the text
// protocol of a calibration (its lines byte for byte, its file name).

#include "calibration/protocolfiles.h"
#include "calibration/protocoltext.h"
#include "calibration/uvdullness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orbane::calibration;

namespace {

// Puts the header line in front and ends each line with CR LF. A data line has four tab-separated
// fields: the wavelength first and the reference value last.
QByteArray referenceFile(const QList<QByteArray> &lines) {
    QByteArray out = "nm\tA\tB\tREF\r\n";
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

// A whole reference: every nm from `from` to 700 with value f(nm), and the extra lines.
QByteArray wholeReference(int from, const std::function<QByteArray(int)> &value, const QList<QByteArray> &extra = {}) {
    // The extra lines come first, so a regular line for the same wavelength is the later one and
    // wins.
    QList<QByteArray> lines = extra;
    // From 403 to 700 this makes 298 lines. With three extra lines that is 301, just what the
    // parser reads at most, so the line for 700 nm is still reached.
    for (int nm = from; nm <= 700; ++nm)
        lines << QByteArray::number(nm) + "\t0\t0\t" + value(nm);
    return referenceFile(lines);
}

TEST(UVDullnessReference, LinesFrom403UpGive400To402OnTheirStraightLine) {
    const auto ref = parseUVDullnessReference(
        wholeReference(403, [](int nm) { return nm == 403 ? QByteArray("10") : nm == 404 ? "12" : "13"; }));
    // ASSERT ends the test here when parsing failed; the lines below dereference the optional.
    ASSERT_TRUE(ref);
    // The line through 403 nm (10) and 404 nm (12) rises by 2 per nm, so going down it gives 8, 6
    // and 4.
    EXPECT_DOUBLE_EQ(ref->at(402), 8);
    EXPECT_DOUBLE_EQ(ref->at(401), 6);
    EXPECT_DOUBLE_EQ(ref->at(400), 4);
    EXPECT_DOUBLE_EQ(ref->at(405), 13);
    // Between whole nm the reference is interpolated: 403.25 nm -> 10.5.
    EXPECT_DOUBLE_EQ(ref->interpolated(403.25), 10.5);
}

TEST(UVDullnessReference, RegressionLinesOutsideTheGridArePassedOver) {
    // 305 and 900 nm lie outside 310..880 (they once indexed outside the array); a decimal comma is read;
    // the wavelength is rounded.
    const auto ref = parseUVDullnessReference(wholeReference(
        403, [](int nm) { return nm == 455 ? QByteArray("2,5") : QByteArray("1"); },
        {"305\t0\t0\t1", "900\t0\t0\t1", "454,6\t0\t0\t3,5"}));
    ASSERT_TRUE(ref);
    // Only 305 and 900 nm count as ignored. The line for 454,6 nm is accepted, although its value
    // is replaced later.
    EXPECT_EQ(ref->ignored, 2);
    // 454.6 nm is 455 nm; the later line of the same nm wins.
    EXPECT_DOUBLE_EQ(ref->at(455), 2.5);
    EXPECT_DOUBLE_EQ(ref->at(456), 1);
}

TEST(UVDullnessReference, RegressionDamagedFilesAreRefusedInsteadOfWritten) {
    // A damaged value once read as 0 and a cut file left most of the table at 0: both were written.
    struct Case {
        const char *name;
        QByteArray text;
    };
    // Damages the value of a single wavelength in an otherwise complete reference, so a refusal
    // can only come from that value.
    auto with = [](int bad, const QByteArray &v) {
        return wholeReference(403, [bad, v](int nm) { return nm == bad ? v : QByteArray("5"); });
    };
    // The cut file keeps 2000 bytes: 12 of header and 11 for each line. That leaves the complete
    // lines from 403 to 582 nm and a line for 583 nm without its value, so the table ends well
    // before 700 nm. The case with three fields has a wavelength but no reference column.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", QByteArray("nm\tA\tB\tREF\r\n")},
        {"binary", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\x03\x00\x3e", 16)},
        {"only garbage", referenceFile({"abc", "1\t2", "\t\t\t"})},
        {"nan", with(500, "nan")},
        {"inf", with(500, "inf")},
        {"huge", with(500, "1e300")},
        {"negative", with(500, "-3")},
        {"text", with(500, "x")},
        {"three fields", referenceFile({"403\t0\t0"})},
        {"cut at 550 nm", wholeReference(403, [](int) { return QByteArray("5"); }).left(2000)},
    };
    for (const Case &c : cases) {
        // Declared inside the loop, so a reason left from an earlier case cannot satisfy the check
        // for the present one.
        QString why;
        EXPECT_FALSE(parseUVDullnessReference(c.text, &why)) << c.name;
        EXPECT_FALSE(why.isEmpty()) << c.name;
    }
}

TEST(UVDullnessReference, AtMost301DataLinesAreRead) {
    QList<QByteArray> lines;
    // 481 lines are offered, each with its wavelength as value. Starting at 400 nm, the 301st line
    // is 700 nm, so 701 nm is no longer read and keeps 0.
    for (int nm = 400; nm <= 880; ++nm)
        lines << QByteArray::number(nm) + "\t0\t0\t" + QByteArray::number(nm);
    const auto ref = parseUVDullnessReference(referenceFile(lines));
    ASSERT_TRUE(ref);
    EXPECT_DOUBLE_EQ(ref->at(700), 700);
    EXPECT_EQ(ref->at(701), 0.0);
}

TEST(UVDullnessFactor, WrittenOnlyFor391To700WithSignalAndWhenALongHoldsIt) {
    struct Case {
        double average, nm, reference;
        // No value means that nothing is to be written to the table for this pixel.
        std::optional<std::uint32_t> value;
    };
    // The factor is reference / average * 10^6, as a whole number: 30 / 20 gives 1500000 and 1 / 3
    // gives 333333. The wavelength is judged by its whole part, so 700.9 still counts as 700 and
    // is accepted, while 390.5 counts as 390 and is not. An average that is negative or as small
    // as 0.0001 gives no value.
    const Case cases[] = {
        {20, 500, 30, 1500000u},     // 1.5 x 10^6
        {20, 390.5, 30, std::nullopt}, // whole part 390
        {20, 391.0, 30, 1500000u},
        {20, 700.9, 30, 1500000u},   // whole part 700
        {20, 701.0, 30, std::nullopt},
        {0.0001, 500, 30, std::nullopt},
        {-3, 500, 30, std::nullopt},
        {0.001, 500, 1e6, std::nullopt}, // 10^15: beyond a long
        {20, 500, -1, std::nullopt},     // a negative reference has no table value
        {3, 500, 1, 333333u},
    };
    // Two empty optionals compare equal, so the refused cases need no separate check. The average
    // and the wavelength are printed to identify a failing entry.
    for (const Case &c : cases)
        EXPECT_EQ(uvDullnessValue(c.average, c.nm, c.reference), c.value) << c.average << " " << c.nm;
}

TEST(TextProtocol, LinesByteForByteWithATabAfterEveryCellAndCrLf) {
    // The tables are lists of rows and each row is a list of cells. The values are short and
    // mostly different, so fields exchanged in the output would show up in the comparison.
    ProtocolContent c;
    // Midnight must be written out in full as 00-00-00 and not left off.
    c.fertigung = QDateTime(QDate(2023, 3, 1), QTime(0, 0));
    c.eichung = QDateTime(QDate(2023, 3, 7), QTime(14, 5, 9));
    c.sensorPolynomial = {QStringLiteral("305.1"), QStringLiteral("2.2")};
    c.user = {{QStringLiteral("EE_A"), QStringLiteral("1"), QStringLiteral("0001")}};
    c.factory = {{QStringLiteral("EE_B"), QStringLiteral("2"), QStringLiteral("0002")}};
    c.calData = {{QStringLiteral("INT256"), QStringLiteral("71E00"), QStringLiteral("0")}};
    // The empty first cell still gets its tab, so the expected line begins with one: "\tPWR\t".
    c.ledPwr = {{QString(), QStringLiteral("PWR")}};
    c.tempVis = QStringLiteral("24.5");
    c.wit = {{QStringLiteral("0"), QStringLiteral("4")}};
    c.wcal = {{QStringLiteral("400"), QStringLiteral("7"), QStringLiteral("72200")}};
    c.intW = QStringLiteral("11");
    c.temp365 = QStringLiteral("a");
    c.intVisF365 = QStringLiteral("b");
    c.intGlas = QStringLiteral("c");
    c.temp256 = QStringLiteral("d");
    c.intVis256 = QStringLiteral("e");
    c.f256zuF365 = QStringLiteral("f");
    // uv365h and uv365l have the same layout and go under two different headings; different values
    // in the rows show that they are not exchanged.
    c.uv365h = {{QStringLiteral("310.00"), QStringLiteral("1"), QStringLiteral("71000")}};
    c.uv365l = {{QStringLiteral("310.00"), QStringLiteral("2"), QStringLiteral("71900")}};
    // slope belongs to the F365 approximation and slope255 to the F256 one.
    c.slope = {{QStringLiteral("RGB"), QStringLiteral("XYZ")}};
    c.slope255 = {{QStringLiteral("RGB")}};
    // The two temperatures are raw texts and appear unchanged after TEMP0 and TEMP1, without the
    // tab that table cells get.
    c.eeTemp0 = QStringLiteral("2450");
    c.eeTemp1 = QStringLiteral("2460");
    // The count comes first in this QByteArray constructor: 86 dashes, the separator between the
    // sections.
    const QByteArray sep(86, '-');
    // Written out as one literal text instead of being built from c, so the order of the sections,
    // the headings and the line ends are checked too. "Sensor Local Polynom:" is a heading without
    // rows. The two escaped bytes are the UTF-8 form of ß; the colon after them ends the hex
    // escape.
    const QByteArray expected = sep + "\r\n"
                                      "ORBANE CALIBRATION 00011\r\n"
                                      "FILENAME:  /x/ORBANE_00011_202303071405.txt\r\n"
                                      "FERTIGUNG: 2023.03.01:00-00-00\r\n"
                                      "EICHUNG:   2023.03.07:14-05-09\r\n" +
                                sep +
                                "\r\n"
                                "SensorPolynom: 305.1\t2.2\t\r\n"
                                "Sensor Local Polynom:\r\n" +
                                sep +
                                "\r\n"
                                "User EEPROM Defaults\r\n"
                                "EE_A\t1\t0001\t\r\n" +
                                sep +
                                "\r\n"
                                "FACTORY EEPROM\r\n"
                                "EE_B\t2\t0002\t\r\n" +
                                sep +
                                "\r\n"
                                "FACTORY CALDATA EEPROM\r\n"
                                "INT256\t71E00\t0\t\r\n" +
                                sep +
                                "\r\n"
                                "VIS LED Max Power Calibration\r\n"
                                "\tPWR\t\r\n"
                                "TEMPVIS: 24.5\r\n"
                                "VIS-TI:\r\n"
                                "0\t4\t\r\n"
                                "VIS-CALIBRATIONSFAKTOREN:\r\n"
                                "400\t7\t72200\t\r\n"
                                "UV365 Peak auf Wei\xc3\x9f:11\r\n" +
                                sep +
                                "\r\n"
                                "Spektralkalibration UV LED\r\n"
                                "Temp 365:a\r\n"
                                "Int VIS365:b\r\n"
                                "Int Glas365:c\r\n"
                                "Temp 256:d\r\n"
                                "Int VIS256:e\r\n"
                                "Int 256/365:f\r\n"
                                "F365 Hamamatsu -CALIBRATIONSFAKTOREN:\r\n"
                                "310.00\t1\t71000\t\r\n"
                                "F365 Lumilass-CALIBRATIONSFAKTOREN:\r\n"
                                "310.00\t2\t71900\t\r\n" +
                                sep +
                                "\r\n"
                                "ORBANE-F365 Approximation\r\n"
                                "RGB\tXYZ\t\r\n"
                                "ORBANE-F256 Approximation\r\n"
                                "RGB\t\r\n"
                                "TEMP0:2450\r\n"
                                "TEMP1:2460\r\n" +
                                sep +
                                "\r\n"
                                "CALIBRATION END\r\n";
    // The name is made before the lines because the protocol quotes it in its FILENAME line. The
    // 59 seconds differ from the 9 in c.eichung and must not appear, as the name stops at the
    // minute.
    const QString name = protocolFileName(QStringLiteral("/x"), QStringLiteral("00011"),
                                          QDateTime(QDate(2023, 3, 7), QTime(14, 5, 59)));
    EXPECT_EQ(name, QStringLiteral("/x/ORBANE_00011_202303071405.txt"));
    // protocolLines arranges the content as lines of text, and memoBytes turns them into the bytes
    // of the file, with CR LF after each line including the last.
    const QByteArray written = memoBytes(protocolLines(c, QStringLiteral("00011"), name));
    // The system's 8-bit encoding is UTF-8 here: the one non-ASCII letter is the ß of "Weiß".
    EXPECT_EQ(written.toStdString(), expected.toStdString());
}

TEST(TextProtocol, FileNameCarriesTheMinuteAndTheGivenSerial) {
    const QDateTime t(QDate(2023, 3, 7), QTime(14, 5));
    // padSerial fills up with leading zeros to five characters: "11" becomes "00011".
    // protocolFileName does no padding of its own here; it is handed the finished serial.
    EXPECT_EQ(protocolFileName(QStringLiteral("/f"), padSerial(QStringLiteral("11")), t),
              QStringLiteral("/f/ORBANE_00011_202303071405.txt"));
    // A time after noon stays on the 24-hour clock; a six-character serial is used as it is.
    EXPECT_EQ(protocolFileName(QStringLiteral("/f"), padSerial(QStringLiteral("123456")),
                               QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("/f/ORBANE_123456_202312312359.txt"));
}

} // namespace
