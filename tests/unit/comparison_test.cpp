#include "analysis/comparison.h"
#include "analysis/colorimetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orbane::analysis;

namespace {

struct CompareCase {
    const char *name;
    CompareMode mode;
    QVector<QPointF> expected;
};

TEST(Comparison, CurveAgainstReferenceAsDifferenceOrRatio) {
    // The reference is coarser than the measured curve and given out of order; 401 nm lies between
    // its points, 403 nm beyond its end, and at 404 nm it is 0.
    const QVector<QPointF> measured = {{400, 10}, {401, 20}, {402, 30}, {403, 5}};
    const QVector<QPointF> reference = {{402, 10}, {400, 5}};
    const CompareCase cases[] = {
        {"difference", CompareMode::Difference, {{400, 5}, {401, 12.5}, {402, 20}}},
        {"ratio", CompareMode::Ratio, {{400, 2}, {401, 20 / 7.5}, {402, 3}}},
        {"curves", CompareMode::Curves, measured},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<QPointF> got = compareCurve(measured, reference, c.mode);
        ASSERT_EQ(got.size(), c.expected.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].x(), c.expected[i].x());
            EXPECT_NEAR(got[i].y(), c.expected[i].y(), 1e-12);
        }
    }
    // A ratio to a reference value of 0 has no point.
    EXPECT_TRUE(compareCurve({{404, 3}}, {{403, 0}, {405, 0}}, CompareMode::Ratio).isEmpty());
    EXPECT_TRUE(compareCurve(measured, {}, CompareMode::Difference).isEmpty());
}

TEST(Comparison, ColourValuesOfXyz) {
    const auto white = colourValues(104.79, 106.41, 98.6);
    ASSERT_TRUE(white);
    EXPECT_NEAR(white->L, 100, 1e-9);
    EXPECT_NEAR(white->a, 0, 1e-9);
    EXPECT_NEAR(white->b, 0, 1e-9);
    EXPECT_NEAR(white->x, 104.79 / (104.79 + 106.41 + 98.6), 1e-12);
    EXPECT_NEAR(white->y, 106.41 / (104.79 + 106.41 + 98.6), 1e-12);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(colourValues(nan, 1, 1));
    EXPECT_FALSE(colourValues(0, 0, 0));
}

TEST(Comparison, DeltaEOfKnownColours) {
    // The white against a neutral grey of the same chromaticity: only L* differs, by the companded
    // ratio of their Y values.
    const double k = 0.2;
    const auto white = colourValues(104.79, 106.41, 98.6);
    const auto grey = colourValues(104.79 * k, 106.41 * k, 98.6 * k);
    ASSERT_TRUE(white && grey);
    EXPECT_NEAR(deltaE(*white, *grey), 116 * (1 - std::cbrt(k)), 1e-9);
    EXPECT_NEAR(deltaE(*grey, *white), deltaE(*white, *grey), 1e-12);
    EXPECT_EQ(deltaE(*grey, *grey), 0);
    // A chromatic pair: dE is the distance of their L*a*b* values.
    const auto red = colourValues(41.2, 21.3, 1.9), blue = colourValues(18.0, 7.2, 95.0);
    ASSERT_TRUE(red && blue);
    EXPECT_NEAR(deltaE(*red, *blue),
                std::sqrt(std::pow(red->L - blue->L, 2) + std::pow(red->a - blue->a, 2) + std::pow(red->b - blue->b, 2)),
                1e-9);
    EXPECT_GT(deltaE(*red, *blue), 100);
}

TEST(Comparison, ColourOfAFlatCurveIsTheIlluminantsWhite) {
    QVector<QPointF> flat, half;
    for (int nm = 390; nm <= 710; nm += 5) {
        flat << QPointF(nm, 100);
        half << QPointF(nm, 50);
    }
    const auto full = colourOfCurve(flat), grey = colourOfCurve(half);
    ASSERT_TRUE(full && grey);
    EXPECT_NEAR(full->Y, 100, 1e-6);
    EXPECT_NEAR(grey->Y, 50, 1e-6);
    // The same chromaticity, that of D65 for the 10 deg observer.
    EXPECT_NEAR(full->x, grey->x, 1e-12);
    EXPECT_NEAR(full->y, grey->y, 1e-12);
    // A curve that reflects only the long wavelengths is red: x well above the white's.
    QVector<QPointF> red;
    for (int nm = 400; nm <= 700; ++nm)
        red << QPointF(nm, nm >= 600 ? 90 : 5);
    const auto r = colourOfCurve(red);
    ASSERT_TRUE(r);
    EXPECT_GT(r->x, full->x + 0.15);
    EXPECT_GT(r->a, 30);
    // A curve that stops before 700 nm has no colour.
    EXPECT_FALSE(colourOfCurve(flat.mid(0, flat.size() - 4)));
}

TEST(Comparison, DisplayColourOfWhiteAndBlack) {
    const auto white = colourValues(95.05, 100, 108.9);
    ASSERT_TRUE(white);
    const std::uint32_t w = displayColour(*white);
    EXPECT_GE((w >> 16) & 0xFF, 250u);
    EXPECT_GE((w >> 8) & 0xFF, 250u);
    EXPECT_GE(w & 0xFF, 250u);
    const auto red = colourValues(41.2, 21.3, 1.9);
    ASSERT_TRUE(red);
    const std::uint32_t r = displayColour(*red);
    EXPECT_GT((r >> 16) & 0xFF, 200u);
    EXPECT_LT((r >> 8) & 0xFF, 40u);
    EXPECT_LT(r & 0xFF, 40u);
}

} // namespace
