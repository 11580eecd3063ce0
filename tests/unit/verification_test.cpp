// The verification model: target serials, peaks and colour values entering the grids, highlighting and
// verdict at their limits, and target files read back, hostile or broken.

#include "verify/verification.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace orbane;
using namespace orbane::verify;

namespace {

// LED 0 stands for F256, 1 for F365 and 2 for VIS, the same numbering that grid() and UpdateLab
// take. Fields not set here keep their defaults.
TPeak peak(int led, int pos, double value) {
    TPeak p;
    p.LED = led;
    p.Pos = pos;
    p.Value = value;
    return p;
}

// A verification whose target and measured values agree everywhere (dE 0, positions equal).
void fillAgreeing(Verification &v) {
    for (int led = 0; led < 2; ++led) {
        // Column 1 holds the target and column 2 the measured values. Peak 1 uses rows 1 and 2 for
        // position and value, peak 2 rows 3 and 4, so setting rows 1 and 3 gives both peaks a
        // target position.
        v.grid(led).set(1, 1, QStringLiteral("470"));
        v.grid(led).set(1, 3, QStringLiteral("560"));
        v.AddPeakData(1, peak(led, 470, 500));
        v.AddPeakData(2, peak(led, 560, 700));
    }
    // The colour targets are left empty and count as zeros, so measured zeros give dE 0. The call
    // also makes VIS count as measured, which it needs to pass because it has no peaks.
    for (int led = 0; led < 3; ++led)
        v.UpdateLab(led, 0, 0, 0);
}

} // namespace

// targetSerial trims the text and pads it with zeros to six characters; longer serials are kept
// whole. Anything but ASCII letters and digits gives an empty string, which callers can tell from
// a serial. deviceSerial pads to five instead.
TEST(VerifyTarget, SerialsArePaddedAndOnlyLettersAndDigitsReachAPath) {
    EXPECT_EQ(targetSerial(QStringLiteral("123")), QStringLiteral("000123"));
    EXPECT_EQ(targetSerial(QStringLiteral(" 1234567 ")), QStringLiteral("1234567"));
    EXPECT_EQ(targetSerial(QStringLiteral("AB12")), QStringLiteral("00AB12"));
    for (const char *bad : {"../etc", "12/3", "a\\b", "1 2", "", "x.xml", "ü12"})
        EXPECT_TRUE(targetSerial(QString::fromUtf8(bad)).isEmpty()) << bad;
    EXPECT_EQ(deviceSerial(QStringLiteral("123")), QStringLiteral("00123"));
}

TEST(VerifyTarget, PeaksEnterInWavelengthOrderWhateverTheInstrumentsOrder) {
    Verification v;
    // Slots 3 to 5 stay at their defaults. They must not be sorted ahead of the real peaks, or 470
    // nm would not land in the first row.
    IndexedArray<TPeak, 1, 5> peaks;
    peaks.set(1, peak(1, 560, 812.34));
    peaks.set(2, peak(1, 470, 401.06));
    // Peaks are numbered after sorting by position, so 470 nm becomes peak 1 although it came
    // second. Values are stored as text with one decimal: 401.06 becomes "401.1".
    v.addPeaksOf(peaks);
    EXPECT_EQ(v.PeakGrid365.cell(2, 1), QStringLiteral("470"));
    EXPECT_EQ(v.PeakGrid365.cell(2, 2), QStringLiteral("401.1"));
    EXPECT_EQ(v.PeakGrid365.cell(2, 3), QStringLiteral("560"));
    EXPECT_EQ(v.PeakGrid365.cell(2, 4), QStringLiteral("812.3"));
    EXPECT_TRUE(v.PeakGrid256.cell(2, 1).isEmpty()) << "an F365 peak stays out of the F256 grid";

    // Other LEDs and a third peak are not entered.
    v.AddPeakData(1, peak(2, 600, 1));
    // The grids have rows for two peaks, so peak number 3 is dropped rather than written over the
    // colour rows that follow.
    v.AddPeakData(3, peak(0, 600, 1));
    EXPECT_TRUE(v.PeakGrid256.cell(2, 1).isEmpty());
}

// The two limits differ in kind: highlighting needs more than 2 nm, while failing includes exactly
// 2.5 nm. Against 472, a target of 469.8 is off by 2.2 and is only highlighted; 469.5 is off by
// 2.5 and fails. The last two cases show that the sign of the offset does not matter.
TEST(VerifyTarget, HighlightAndVerdictAtTheirLimits) {
    // Offsets of the measured F256 peak 1 from its target: highlighted above 2 nm, failing from 2.5 nm.
    struct Case {
        const char *target;
        int measured;
        bool highlighted;
        bool pass;
    } cases[] = {{"470", 472, false, true}, {"469.8", 472, true, true}, {"469.5", 472, true, false},
                 {"474", 472, false, true}, {"475", 472, true, false}};
    for (const Case &c : cases) {
        Verification v;
        // Everything agrees first, so the verdict below depends only on the F256 peak that the
        // next two calls change.
        fillAgreeing(v);
        v.PeakGrid256.set(1, 1, QString::fromLatin1(c.target));
        v.AddPeakData(1, peak(0, c.measured, 500));
        EXPECT_EQ(v.highlighted(0, 1), c.highlighted) << c.target;
        EXPECT_EQ(v.verdict().pass, c.pass) << c.target;
        EXPECT_FALSE(v.highlighted(1, 1)) << "the F365 grid is not touched";
    }
}

TEST(VerifyTarget, DeltaEOfExactlyOnePointFiveFails) {
    Verification v;
    fillAgreeing(v);
    // The target goes in before UpdateLab, which compares it with the measured values and leaves
    // the result in dEVIS.
    v.VISGrid.set(1, 1, QStringLiteral("50"));
    v.UpdateLab(2, 51.2, 0.9, 0); // sqrt(1.44 + 0.81) = 1.5
    EXPECT_EQ(v.dEVIS, QStringLiteral("1.5"));
    const Verdict verdict = v.verdict();
    EXPECT_FALSE(verdict.pass);
    // The count has to be asserted before the first entry is read. Exactly one failure also shows
    // that the agreeing modes add none.
    ASSERT_EQ(verdict.failures.size(), 1);
    EXPECT_TRUE(verdict.failures[0].contains(QStringLiteral("VIS"))) << verdict.failures[0].toStdString();

    v.UpdateLab(2, 51.1, 0.9, 0); // 1.42: shown as 1.4, passes
    EXPECT_TRUE(v.verdict().pass);
    // An empty target counts as zeros: dE is the length of the measured vector.
    Verification empty;
    // The vector 3, 4, 0 has length 5. Its first component is shown in row 5, below the four peak
    // rows, with two decimals.
    empty.UpdateLab(1, 3, 4, 0);
    EXPECT_EQ(empty.dE365, QStringLiteral("5.0"));
    EXPECT_EQ(empty.PeakGrid365.cell(2, 5), QStringLiteral("3.00"));
}

TEST(VerifyTarget, AWrittenTargetReadsBackAsMeasuredAlsoWithADecimalComma) {
    QTemporaryDir dir;
    for (QChar point : {QLatin1Char('.'), QLatin1Char(',')}) {
        Verification m;
        // The separator is set before any value is entered, because the grids keep numbers as
        // text.
        m.decimalPoint = point;
        fillAgreeing(m);
        m.UpdateLab(2, 91.234, -1.5, 3.25);
        // Only series 0 and 2 get points, so the F365 curve is missing from the file. The single
        // 2.5 at 470 nm gives the axis a known maximum.
        for (int x = 380; x <= 720; x += 10) {
            m.ResChart.addPoint(0, x, x == 470 ? 2.5 : 0.5);
            m.ResChart.addPoint(2, x, 0.25);
        }
        // Both passes use the same name, so the second one also shows that an existing target is
        // replaced completely.
        const QString fn = dir.filePath(QStringLiteral("ORBANETARGET_000123.xml"));
        ASSERT_TRUE(m.WriteVerifyXML(fn, QStringLiteral("ORBANE SP12345")).ok);
        QFile f(fn);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<REFSERIES>\r\n"));
        EXPECT_FALSE(bytes.contains("<CURVEF365>")) << "a curve without points is left out";
        EXPECT_TRUE(bytes.contains((QStringLiteral("<XVALUE>470") + point + QStringLiteral("000</XVALUE>")).toLatin1()));

        // The reader keeps its default decimal point in both passes, so it has to accept either
        // separator. The serial is set beforehand because the chart title includes it.
        Verification r;
        r.sn = QStringLiteral("000123");
        ASSERT_TRUE(r.ReadVerifyXML(fn).ok);
        EXPECT_EQ(r.DeviceLabel, QStringLiteral("ORBANE SP12345"));
        // Measured column 2 of the writer must return as target column 1 of the reader with
        // identical text. A cell that was reformatted on the way would fail here.
        for (int led = 0; led < 3; ++led)
            for (int row = 1; row < m.grid(led).rows(); ++row)
                EXPECT_EQ(r.grid(led).cell(1, row), m.grid(led).cell(2, row)) << led << "/" << row;
        // Series 0 to 2 hold the measured curves and 3 to 5 the targets, so a written curve
        // returns three places higher.
        EXPECT_EQ(r.ResChart.series(3).points, m.ResChart.series(0).points);
        EXPECT_EQ(r.ResChart.series(5).points, m.ResChart.series(2).points);
        EXPECT_TRUE(r.ResChart.series(4).points.isEmpty());
        // The axis takes 1.3 x the largest value inside 400..700 nm.
        EXPECT_DOUBLE_EQ(r.ResChart.left.maximum, 1.3 * 2.5);
        EXPECT_EQ(r.ResChart.title, QStringLiteral("ORBANE Spectro TARGET sn:000123"));
        EXPECT_EQ(r.XMLfn, fn);
        // The bytes are kept unchanged beside the parsed values, including line ends.
        EXPECT_EQ(r.targetXml, bytes);
    }
}

TEST(VerifyTarget, BrokenOrHostileTargetsShowNothingAndSayWhy) {
    QTemporaryDir dir;
    // The file object closes when the lambda returns, which flushes the data before the path is
    // handed to ReadVerifyXML.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // "cut" breaks off inside a sample, after some elements were already read. "entity" and "deep"
    // are well-formed and small: the label would expand to 240 characters and the nesting is 50
    // levels, yet both must be refused.
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"cut", "<?xml version=\"1.0\"?><REFSERIES><CURVEF256><SAMPLE0><XVALUE>450</XVALUE>"},
        {"notxml", "this is not a target\n"},
        {"entity", "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                   "<REFSERIES><DEVICE>&b;&b;&b;</DEVICE></REFSERIES>"},
        {"deep", QByteArray("<REFSERIES>") + QByteArray("<x>").repeated(50) + QByteArray("</x>").repeated(50) +
                     "</REFSERIES>"},
    };
    for (const Case &c : cases) {
        Verification v;
        const Result r = v.ReadVerifyXML(write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        // A refused file leaves no partial state: no curve points, the label still at its initial
        // "..." and no file name that would suggest a loaded target.
        EXPECT_TRUE(v.ResChart.series(3).points.isEmpty()) << c.name;
        EXPECT_EQ(v.DeviceLabel, QStringLiteral("...")) << c.name;
        EXPECT_TRUE(v.XMLfn.isEmpty()) << c.name;
    }

    // Too large to be a target: refused before it is parsed.
    Verification big;
    // Ten bytes above the limit are enough. The content is blanks, which would fail as XML too, so
    // the message is checked to prove that the size was the reason.
    const Result tooBig = big.ReadVerifyXML(write(QStringLiteral("big"), QByteArray(kMaxTargetFileBytes + 10, ' ')));
    EXPECT_FALSE(tooBig.ok);
    EXPECT_TRUE(tooBig.error.contains(QStringLiteral("too large")));

    // Well-formed but odd: missing elements, numbers that are not numbers, curves outside 400..700 nm,
    // YVALUE before XVALUE, element names in the wrong case. What is there is read, the rest stays empty.
    Verification odd;
    const QString fn = write(QStringLiteral("odd"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<REFSERIES>\r\n<device>X</device>\r\n"
                             "<CURVEF256><SAMPLE0><XVALUE>350</XVALUE><YVALUE>9</YVALUE></SAMPLE0>"
                             "<SAMPLE1><XVALUE>750</XVALUE><YVALUE>8</YVALUE></SAMPLE1>"
                             "<SAMPLE2><YVALUE>5</YVALUE><XVALUE>500</XVALUE></SAMPLE2></CURVEF256>"
                             "<PEAKF256_1><POS>abc</POS></PEAKF256_1>"
                             "<CIELABVIS><L>1e999</L><a>12,5</a></CIELABVIS>\r\n</REFSERIES>\r\n");
    ASSERT_TRUE(odd.ReadVerifyXML(fn).ok);
    EXPECT_EQ(odd.DeviceLabel, QStringLiteral("...")) << "names are compared case-sensitively";
    // All three samples stay in the curve; being outside the range or out of order only keeps them
    // from setting the axis.
    EXPECT_EQ(odd.ResChart.series(3).points.size(), 3);
    EXPECT_EQ(odd.ResChart.left.maximum, 0) << "no target value inside 400..700 nm (the one at 500 came before its x)";
    // Cells keep the file's text even if it is not a number; it is interpreted only when values
    // are compared.
    EXPECT_EQ(odd.PeakGrid256.cell(1, 1), QStringLiteral("abc"));
    EXPECT_TRUE(odd.PeakGrid256.cell(1, 2).isEmpty());
    EXPECT_EQ(odd.VISGrid.cell(1, 2), QStringLiteral("12,5"));
    // L "1e999" counts as 0, a "12,5" equals the measured 12.5, and the missing b counts as 0, so
    // the three differences vanish.
    odd.UpdateLab(2, 0, 12.5, 0);
    EXPECT_EQ(odd.dEVIS, QStringLiteral("0.0")) << "a number that is not finite counts as 0, a comma as the point";
}

TEST(VerifyTarget, NothingMeasuredOrValuesThatAreNoNumbersNeverPass) {
    // A fresh verification against a fresh target: every cell 0 = 0, but nothing was measured.
    Verification v;
    const Verdict none = v.verdict();
    EXPECT_FALSE(none.pass);
    // The whole list is compared, so the order F256, F365, VIS is part of what is expected.
    EXPECT_EQ(none.failures,
              (QStringList{QStringLiteral("F256 not measured"), QStringLiteral("F365 not measured"),
                           QStringLiteral("VIS not measured")}));

    // A colour record whose numbers overflow reads as 0, not as an infinite dE that "passes".
    Verification w;
    fillAgreeing(w);
    w.VISGrid.set(1, 1, QStringLiteral("50"));
    // The infinite value is stored as 0.00, so dE is the distance to the target 50 and the verdict
    // fails on a finite number.
    w.UpdateLab(2, std::numeric_limits<double>::infinity(), 0, 0);
    EXPECT_EQ(w.VISGrid.cell(2, 1), QStringLiteral("0.00"));
    EXPECT_EQ(w.dEVIS, QStringLiteral("50.0"));
    EXPECT_FALSE(w.verdict().pass);

    // A target peak that the measurement did not find fails; none in the target and none found is fine.
    Verification p;
    fillAgreeing(p);
    // Row 3 is the position of peak 2. First only the measured side is emptied, which leaves
    // target 560 unmatched; emptying the target as well makes both sides agree again.
    p.PeakGrid365.set(2, 3, QString());
    EXPECT_FALSE(p.verdict().pass);
    p.PeakGrid365.set(1, 3, QString());
    EXPECT_TRUE(p.verdict().pass);
    // Measuring a mode again empties what it showed before.
    p.clearMeasured(1);
    // clearMeasured empties column 2 of one mode and resets its measured state, so old values
    // cannot count towards the next verdict.
    EXPECT_TRUE(p.PeakGrid365.cell(2, 1).isEmpty());
    EXPECT_FALSE(p.measured(1));
    EXPECT_EQ(p.PeakGrid365.cell(1, 1), QStringLiteral("470")) << "the target stays";
}

TEST(VerifyTarget, HugeTargetValuesDoNotScaleTheAxisAndLongCurvesReadFast) {
    QTemporaryDir dir;
    QByteArray xml = "<REFSERIES><CURVEF256>";
    // The positions run from 401 to 699, so every sample lies inside the range that sets the axis.
    // Sample 5 holds 1.5e308, and 1.3 times that would overflow to infinity.
    for (int j = 0; j < 60000; ++j)
        xml += "<SAMPLE" + QByteArray::number(j) + "><XVALUE>" + QByteArray::number(401 + j % 299) +
               "</XVALUE><YVALUE>" + (j == 5 ? QByteArray("1.5e308") : QByteArray("2")) + "</YVALUE></SAMPLE" +
               QByteArray::number(j) + ">";
    xml += "</CURVEF256></REFSERIES>";
    QFile f(dir.filePath(QStringLiteral("t.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
    // Closing flushes the buffered data; without it the reader could see a shortened file.
    f.close();
    Verification v;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(v.ReadVerifyXML(f.fileName()).ok);
    // The limit is in milliseconds and wide enough for slow machines, while searching the whole
    // document again for each of 60000 samples would grow with the square of their number.
    EXPECT_LT(t.elapsed(), 5000) << "samples are looked up once each";
    // The huge sample is still part of the curve. Only the axis leaves it out, so the maximum
    // comes from the value 2.
    EXPECT_EQ(v.ResChart.series(3).points.size(), 60000);
    EXPECT_DOUBLE_EQ(v.ResChart.left.maximum, 1.3 * 2);
}
