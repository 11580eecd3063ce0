// The UV calibration's arithmetic and the reference emission file: parsing, the fallback, lines outside
// the grid, files that cannot serve; the factor of a pixel and the three write passes with their edges;
// the F256 to F365 ratio, the "2/3" curve and the integration-time code.

#include "calibration/referenceemission.h"
#include "calibration/uvcalibration.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace orbane::calibration;

namespace {

// A file giving `value` at every nm of first..last, fields separated by TAB.
QByteArray referenceFile(int first, int last, const char *value = "0.35") {
    QByteArray text = "nm\tA\tB\tEmission\r\n";
    for (int nm = first; nm <= last; ++nm)
        text += QByteArray::number(nm) + "\t1\t2\t" + value + "\r\n";
    return text;
}

TEST(ReferenceEmission, FieldFourTimes400Over035AtTheRoundedWavelength) {
    QByteArray text = referenceFile(440, 699, "0.0035");
    text += "365.2\tx\ty\t0.35\r\n"; // a whole nm after rounding, fields 2 and 3 not read
    text += "500,6\t\t\t0,7\r\n";    // decimal commas; 501 nm
    const ReferenceResult r = parseReferenceEmission(text);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_DOUBLE_EQ(r.reference.at(365), 400.0);
    EXPECT_DOUBLE_EQ(r.reference.at(501), 800.0);
    EXPECT_DOUBLE_EQ(r.reference.at(500), 4.0);
    EXPECT_DOUBLE_EQ(r.reference.at(364), 0.0);
    EXPECT_DOUBLE_EQ(r.reference.uvPeak(), 400.0);
    EXPECT_FALSE(r.reference.fallback);
}

TEST(ReferenceEmission, RegressionLinesOutsideTheGridAreIgnoredNotStoredOutOfBounds) {
    QByteArray text = referenceFile(440, 699);
    text += "250\t0\t0\t0.35\r\n900\t0\t0\t0.35\r\n-20000\t0\t0\t0.35\r\n880\t0\t0\t0.7\r\n";
    const ReferenceResult r = parseReferenceEmission(text);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.reference.ignored, 3);
    EXPECT_DOUBLE_EQ(r.reference.at(880), 800.0);
    EXPECT_DOUBLE_EQ(r.reference.at(310), 0.0);
}

TEST(ReferenceEmission, OnlyTheFirst391DataLinesAreRead) {
    // 440..699 (260 lines), 131 more below, then one at 320 nm that comes too late.
    QByteArray text = referenceFile(440, 699);
    for (int i = 0; i < 131; ++i)
        text += "700\t0\t0\t0.35\r\n";
    text += "320\t0\t0\t0.35\r\n";
    const ReferenceResult r = parseReferenceEmission(text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reference.lines, 391);
    EXPECT_DOUBLE_EQ(r.reference.at(320), 0.0);
}

TEST(ReferenceEmission, MissingFileGivesThreeFrom400To700) {
    QTemporaryDir dir;
    const ReferenceResult r = readReferenceEmission(dir.path() + QLatin1Char('/'));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.reference.fallback);
    EXPECT_DOUBLE_EQ(r.reference.at(399), 0.0);
    EXPECT_DOUBLE_EQ(r.reference.at(400), 3.0);
    EXPECT_DOUBLE_EQ(r.reference.at(700), 3.0);
    EXPECT_DOUBLE_EQ(r.reference.at(701), 0.0);
    EXPECT_EQ(r.reference.points().size(), 301u);
}

TEST(ReferenceEmission, FilesThatCannotServeAreRefusedWithTheirFault) {
    QByteArray binary = referenceFile(440, 699);
    binary[40] = '\0';
    const struct {
        const char *name;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"binary", binary, "not a text file"},
        {"header only", "nm\tA\tB\tE\r\n", "no emission at 440 nm"},
        {"short: ends at 600 nm", referenceFile(440, 600), "no emission at 601 nm"},
        {"three fields", referenceFile(440, 699) + "500\t1\t2\r\n", "line 262"},
        {"NaN", referenceFile(440, 699, "nan"), "not a value"},
        {"huge", referenceFile(440, 699, "1e300"), "not a value"},
        {"infinite", referenceFile(440, 699, "1e999"), "line 2"},
        {"negative", referenceFile(440, 699, "-0.35"), "not a value"},
        {"text", referenceFile(440, 699, "high"), "not four tab-separated numbers"},
    };
    for (const auto &c : cases) {
        const ReferenceResult r = parseReferenceEmission(c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.says))) << c.name << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String("ORBANEF365F256.txt"))) << c.name;
    }
}

TEST(ReferenceEmission, ShippedFileServes) {
    QFile f(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEF365F256.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const ReferenceResult r = parseReferenceEmission(f.readAll());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.reference.lines, 391);
    EXPECT_NEAR(r.reference.at(445), 1000.0, 0.01);
}

// --- factors ---

// A reference with value(nm) at every whole nm of the grid.
ReferenceEmission referenceOf(double (*value)(int)) {
    ReferenceEmission ref;
    for (int nm = kReferenceFirstNm; nm <= kReferenceLastNm; ++nm) {
        ref.value[static_cast<size_t>(nm - kReferenceFirstNm)] = value(nm);
        ref.given[static_cast<size_t>(nm - kReferenceFirstNm)] = true;
    }
    return ref;
}

TEST(UvFactors, PixelAt500Point4InterpolatesTheReference) {
    ReferenceEmission ref = referenceOf([](int) { return 0.0; });
    ref.value[500 - 310] = 100;
    ref.value[501 - 310] = 110;
    const std::vector<UvFactorWrite> w = uv365hFactorWrites({500.4}, {50}, ref);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w[0].pass, UvFactorWrite::Middle);
    EXPECT_NEAR(w[0].value, 2080000.0, 1e-6); // 104 / 50 = 2.08
    EXPECT_EQ(std::llround(w[0].value), 2080000);
}

// The passes each pixel is written in, in order.
std::vector<std::pair<int, UvFactorWrite::Pass>> passes(const std::vector<UvFactorWrite> &w) {
    std::vector<std::pair<int, UvFactorWrite::Pass>> out;
    for (const UvFactorWrite &x : w)
        out.emplace_back(x.pixel, x.pass);
    return out;
}

TEST(UvFactors, PassEdges438Point9And500And699Point5) {
    // Pixels: 0 at 390 (UV), 1 at 438.9 (low), 2 at 500.0 (middle), 3 at 698.2 (middle), 4 at 699.5 (high:
    // the last pixel whose whole nm is at most 699).
    const std::vector<double> nm{390, 438.9, 500.0, 698.2, 699.5};
    const std::vector<double> avg{10, 20, 40, 5, 5};
    const ReferenceEmission ref = referenceOf([](int x) { return x < 400 ? 30.0 : 80.0; });
    const auto w = uv365hFactorWrites(nm, avg, ref);
    using P = UvFactorWrite;
    const std::vector<std::pair<int, P::Pass>> expected{{2, P::Middle}, {3, P::Middle}, {2, P::Low},
                                                        {1, P::Low},    {0, P::Low},    {4, P::High}};
    EXPECT_EQ(passes(w), expected);
    const double first = 80.0 / 40 * 1e6, last = 80.0 / 5 * 1e6;
    EXPECT_DOUBLE_EQ(w[0].value, first);
    EXPECT_DOUBLE_EQ(w[5].value, last);
    // Low pass: the UV peak is pixel 0 at 390 nm: p = 10^6 x 30 / 10 = 3 x 10^6; above it blended
    // towards the first middle value with g = (nm - 390) / 50.
    const double p = 3e6;
    const double g500 = (500.0 - 390) / 50, g438 = (438.9 - 390) / 50;
    EXPECT_DOUBLE_EQ(w[2].value, g500 * first + (1 - g500) * p);
    EXPECT_DOUBLE_EQ(w[3].value, g438 * first + (1 - g438) * p);
    EXPECT_DOUBLE_EQ(w[4].value, p);
}

TEST(UvFactors, BelowThePeakMinusThreeTheValueAboveIsKept) {
    // Peak at 380 nm; 378 is above 377 (peak - 3) and gets p, 376 and 360 keep it.
    const std::vector<double> nm{360, 376, 378, 380, 445};
    const std::vector<double> avg{1, 2, 3, 20, 40};
    const ReferenceEmission ref = referenceOf([](int x) { return x < 400 ? (x == 380 ? 60.0 : 10.0) : 80.0; });
    const auto w = uv365hFactorWrites(nm, avg, ref);
    // middle 4; low 4 (blend), 3, 2, 1, 0; high from 4.
    ASSERT_EQ(w.size(), 7u);
    const double p = 1e6 * 60 / 20;
    EXPECT_DOUBLE_EQ(w[2].value, p); // 380: the peak itself
    EXPECT_DOUBLE_EQ(w[3].value, p); // 378
    EXPECT_DOUBLE_EQ(w[4].value, p); // 376 keeps 378's
    EXPECT_DOUBLE_EQ(w[5].value, p);
}

TEST(UvFactors, WithoutUvSignalEveryLowPixelTakesTheFirstMiddleValue) {
    const std::vector<double> nm{350, 390, 420, 450, 460};
    const std::vector<double> avg{0, 0, 7, 40, 20};
    const ReferenceEmission ref = referenceOf([](int) { return 80.0; });
    const auto w = uv365hFactorWrites(nm, avg, ref);
    const double first = 80.0 / 40 * 1e6;
    int low = 0;
    for (const UvFactorWrite &x : w)
        if (x.pass == UvFactorWrite::Low) {
            EXPECT_DOUBLE_EQ(x.value, first) << x.pixel;
            ++low;
        }
    EXPECT_EQ(low, 4); // pixels 3 (first at or above 439 nm) down to 0
}

TEST(UvFactors, SmallAveragesAreSkippedInTheMiddleAndNoSignalMeansNoWrite) {
    const ReferenceEmission ref = referenceOf([](int) { return 80.0; });
    const auto w = uv365hFactorWrites({450, 460, 470}, {0.0001, 2, 0.00005}, ref);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w[0].pixel, 1);
    EXPECT_EQ(w[1].pass, UvFactorWrite::Low);
    EXPECT_TRUE(uv365hFactorWrites({450, 460}, {0, 0.0001}, ref).empty());
}

TEST(UvRatio, TwoThirdsOfF365OverF256OrUnity) {
    EXPECT_EQ(uv256Ratio(3000, 2000), 10000);
    EXPECT_EQ(uv256Ratio(3000, 0), 10000);
    EXPECT_EQ(uv256Ratio(0, 2000), 10000);
    EXPECT_EQ(uv256Ratio(3000, 1000), 20000);
    EXPECT_EQ(uv256Ratio(1000, 3000), 2222);
    EXPECT_EQ(uv256Ratio(std::nan(""), 1), 10000);
}

TEST(UvRatio, RegressionTwoThirdsSeriesShowsF256TimesTheRatio) {
    // The series multiplied the F256 average by a factor that was never set; it shows F256 scaled by the
    // ratio just written, to be laid over F365.
    const auto c = twoThirdsCurve({100, 0, 30}, 12121);
    EXPECT_DOUBLE_EQ(c[0], 121.21);
    EXPECT_DOUBLE_EQ(c[1], 0.0);
    EXPECT_DOUBLE_EQ(c[2], 36.363);
}

TEST(UvRatio, SumsAndItCode) {
    std::vector<double> curve(571, 1.0);
    curve[480 - 310] = 10;
    EXPECT_DOUBLE_EQ(curveSum(curve, 480, 630), 160.0);
    EXPECT_DOUBLE_EQ(curveSum(curve, 400, 700), 310.0);
    EXPECT_DOUBLE_EQ(curveSum(curve, 870, 900), 11.0); // beyond 880 nm nothing
    EXPECT_EQ(uvItCode(4, 7, 7), 0x477);
}

} // namespace
