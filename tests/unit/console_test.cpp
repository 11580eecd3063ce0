// The service console without its window: curve statistics, the LED-current text, the Lab table and
// its text, the byte view.

#include "acquisition/console.h"
#include "acquisition/spectralreader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::acquisition;

namespace {

// Curves whose values at point i are base + i / 1000 (so the integrals differ by 276 x the offset).
TCurveStat curves(std::initializer_list<double> bases) {
    TCurveStat s;
    for (double base : bases) {
        IndexedArray<double, 0, kSensorPixels - 1> c;
        for (int i = 0; i < kSensorPixels; ++i)
            c[i] = base + i / 1000.0;
        s.addCurve(c);
    }
    for (int i = 0; i < kSensorPixels; ++i)
        s.nm[i] = 300 + 2 * i;
    return s;
}

} // namespace

TEST(CurveStatistics, TwoCurvesApartByOneTenthGiveNoiseHalfOfItAndTheSpreadOfTheirIntegrals) {
    ChartModel chart(QStringLiteral("RSChart"), 22);
    const TCurveStat s = curves({1.0, 1.1});
    const QString text = CalcCurveStat(s, &chart);
    // Integrals over points 5..280: 276 x base + sum(i / 1000); the mean lies between, the spread is
    // 0.1 x 276 / 276.
    double sumI = 0;
    for (int i = kCurveStatFirst; i <= kCurveStatLast; ++i)
        sumI += i / 1000.0;
    const double mean = 276 * 1.05 + sumI;
    EXPECT_EQ(text, QStringLiteral("Rauschen: 2 Kurven sqrt(dV\u00B2) 0.0500V Integral: %1 \u00B1 0.1000V")
                        .arg(mean, 0, 'f', 4));
    const ChartSeries &avg = chart.series(SpectralReader::AVGSERIES(chart));
    ASSERT_EQ(avg.points.size(), kCurveStatPoints);
    EXPECT_DOUBLE_EQ(avg.points.first().x(), 310);          // nm of point 5
    EXPECT_NEAR(avg.points.first().y(), 1.05 + 0.005, 1e-12); // mean of the two curves at point 5
    EXPECT_NEAR(avg.points.last().y(), 1.05 + 0.280, 1e-12);

    // German locale: the decimal comma in every number of the label.
    EXPECT_TRUE(CalcCurveStat(s, &chart, QLatin1Char(',')).contains(QStringLiteral("0,0500V")));
}

TEST(CurveStatistics, EmptyStoreSaysRauschenAndEmptiesTheAverageCurve) {
    ChartModel chart(QStringLiteral("RSChart"), 22);
    const int avg = SpectralReader::AVGSERIES(chart);
    chart.addPoint(avg, 500, 1); // left from an earlier statistics run
    EXPECT_EQ(CalcCurveStat(TCurveStat{}, &chart), QStringLiteral("Rauschen..."));
    EXPECT_TRUE(chart.series(avg).points.isEmpty());
}

TEST(LedCurrent, PowerAndLedGiveTheCurrentOfOneStringAndOfTheParallelStrings) {
    struct Case {
        int power, led;
        const char *text;
    } cases[] = {
        {1024, kLedItemF365, "0.3191A 0.6383A"},
        {1024, kLedItemVis, "0.3191A 0.9574A"},
        {1024, 3, "0.3191A "}, // F256: one string
        {20, 0, "0.0062A "},
        {0, kLedItemF365, "0.0000A 0.0000A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ledCurrentText(c.power, c.led), QString::fromLatin1(c.text)) << c.power << " " << c.led;
    EXPECT_EQ(ledCurrentText(1024, kLedItemF365, QLatin1Char(',')), QStringLiteral("0,3191A 0,6383A"));
}

TEST(LabTable, AfterClearOneEmptyDataRowBelowTheHeaderAndTheTextEndsEveryCellWithTab) {
    LabTable t;
    t.addColourLine(QStringList(13, QStringLiteral("1")), 1, 2);
    t.clear();
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.LabGridRow(), 1);
    EXPECT_EQ(t.text(), QByteArray("CVI\tX\tY\tZ\tx\ty\tL\ta\tb\tdE\tInt\tIVIS\tDens\tIT\tPwr\t\r\n") +
                            QByteArray(15, '\t') + "\r\n");
}

TEST(LabTable, ColourLinesFillRowsWithNumberFieldsDensityAndSpreadFromTheMeanLab) {
    LabTable t;
    auto line = [](const char *L, const char *a, const char *b) {
        return QStringList{"10.5", "11", "12", "0.31", "0.32", L, a, b, "900", "800", "07", "0100", "counter"};
    };
    t.addColourLine(line("50", "0", "0"), 0, 0); // no density yet
    t.addColourLine(line("54", "3", "0"), 10, 100);
    ASSERT_EQ(t.rowCount(), 4); // header, two rows, the empty row for the next line
    EXPECT_EQ(t.LabGridRow(), 3);
    const QStringList &r1 = t.row(1), &r2 = t.row(2);
    EXPECT_EQ(r1[0], QStringLiteral("1"));
    EXPECT_EQ(r1.mid(1, 8), QStringList({"10.5", "11", "12", "0.31", "0.32", "50", "0", "0"}));
    EXPECT_EQ(r1[9], QStringLiteral("0.00"));
    EXPECT_EQ(r1[10], QStringLiteral("900"));
    EXPECT_EQ(r1[11], QStringLiteral("800"));
    EXPECT_EQ(r1[12], QString());
    EXPECT_EQ(r1[13], QStringLiteral("07"));
    EXPECT_EQ(r1[14], QStringLiteral("0100"));
    EXPECT_EQ(r2[0], QStringLiteral("2"));
    EXPECT_EQ(r2[12], QStringLiteral("1.0000"));
    EXPECT_EQ(r2[9], QStringLiteral("2.50")); // (54, 3, 0) from the mean (52, 1.5, 0)
}

TEST(LabTable, SaveWritesTheTextAndReportsAFileThatCannotBeCreatedInsteadOfSkippingIt) {
    QTemporaryDir dir;
    LabTable t;
    const QString path = dir.filePath(QStringLiteral("lab.txt"));
    ASSERT_TRUE(t.save(path).ok);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), t.text());
    const Result r = t.save(dir.filePath(QStringLiteral("missing/lab.txt")));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("missing/lab.txt")));
}

TEST(ByteView, BytesLowestFirstIntegerPartRebuiltValueAndTheLowHalf) {
    // 1.5 = 0x3FF8000000000000: the low four bytes are zero, so the low half reads as 0.
    const QStringList l = byteViewLines(-1.5);
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0], QStringLiteral("0-0-0-0-0-0-248-191-"));
    EXPECT_EQ(l[1], QStringLiteral("-1"));
    EXPECT_EQ(l[2], QStringLiteral("-1.5"));
    EXPECT_EQ(l[3], QStringLiteral("0"));
    // 0.1 has a non-zero low half: 0x9999999A as the mantissa's low bits of a tiny denormal.
    EXPECT_EQ(byteViewLines(0.1)[0], QStringLiteral("154-153-153-153-153-153-185-63-"));
    EXPECT_NE(byteViewLines(0.1)[3], QStringLiteral("0"));
}
