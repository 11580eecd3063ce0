/*
 * Checks the built-in colour tables against known values and against each other. CIESpectrum and
 * CIESpectrum10 are indexed by wavelength minus 400, the D65 table through d65(). Single rows and
 * sums pin the numbers, while sign, peak and curvature checks cover the interpolated values
 * between them. The last tests tie the overlay table to the other two: its first column is D65 and
 * the rest are scaled columns of CIESpectrum.
 */
#include "analysis/cietables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace orbane::analysis;

namespace {

// Relative closeness for published values given to about seven significant digits.
void expectClose(double actual, double expected, double rel, const char *what, int nm, double abs = 1e-9) {
    // The larger of the two tolerances counts. For an expected value of 0 the relative one
    // vanishes, and the absolute one alone decides.
    EXPECT_NEAR(actual, expected, std::max(abs, std::fabs(expected) * rel)) << what << " at " << nm << " nm";
}

double d65(int nm) {
    return CIED65Spektrum[nm - kD65FirstNm];
}

TEST(CIETables, SpectrumTellingRows) {
    struct Row {
        int nm;
        double v[7];
    };
    const Row rows[] = {
        {400, {0.70243184, 0.01431, 0.000396, 0.06785001, 0.0191097, 0.0020044, 0.0860109}},
        {555, {1.0, 0.5120501, 1.0, 0.00575, 0.616053, 0.99911, 0.001091}},
        {700, {0.95368173, 0.01135916, 0.004102, 0, 0.00957688, 0.00371774, 0}},
    };
    for (const Row &r : rows)
        for (int c = 0; c < 7; ++c)
            expectClose(CIESpectrum[r.nm - 400][c], r.v[c], 1e-9, "CIESpectrum", r.nm);
}

TEST(CIETables, IlluminantWeightPassesThroughEvery10nmValueAndStaysInRange) {
    const double w[] = {0.70243184, 0.77654229, 0.79305843, 0.735768,   0.89010457, 0.99317557, 1.0,       0.99083875,
                        1.0,        0.99503447, 1.0,        1.0,        0.97307989, 1.0,        1.0,       1.0,
                        1.0,        1.0,        1.0,        0.98532768, 1.0,        1.0,        1.0,       0.99509434,
                        1.0,        0.97264147, 0.97492398, 1.0,        1.0,        0.92854023, 0.95368173};
    // Every tenth row must hit the listed value itself, so the interpolation has to pass through
    // its nodes and not merely near them.
    for (int i = 0; i <= 30; ++i)
        expectClose(CIESpectrum[i * 10][0], w[i], 1e-12, "W", 400 + i * 10);
    // An interpolating curve can overshoot between nodes, above all next to the runs of 1.0, so
    // the limits are checked at every nanometre.
    for (int k = 0; k <= 300; ++k) {
        EXPECT_GE(CIESpectrum[k][0], 0.70) << 400 + k;
        EXPECT_LE(CIESpectrum[k][0], 1.0) << 400 + k;
    }
}

TEST(CIETables, D65PassesThroughEveryKnownValue) {
    const double v[] = {0,        0.000295, 0.086044, 0.37266,  0.451926, 0.80003,  0.9012,   1.011112, 1.15,
                        1.139097, 1.07869,  1.035471, 1.029676, 0.982234, 0.932828, 0.867018, 0.833917, 0.785493,
                        0.743453, 0.714772, 0.644542, 0.54514,  0.652989, 0.396921, 0.533353};
    for (int i = 0; i < 25; ++i)
        expectClose(d65(300 + 20 * i), v[i], 1e-12, "D65", 300 + 20 * i);
    expectClose(d65(450), 1.134382, 1e-12, "D65", 450);
    expectClose(d65(550), 1.024372, 1e-12, "D65", 550);
    expectClose(d65(650), 0.746203, 1e-12, "D65", 650);
}

TEST(CIETables, D65ShapeAtTheEnds) {
    for (int nm = 300; nm <= 310; ++nm)
        EXPECT_EQ(d65(nm), 0) << nm;
    double lowest = 0;
    // The curve dips slightly below zero between the nodes at 300 and 320 nm. The test fixes that
    // dip, so clamping negative values to 0 would fail here. 315 nm, next to the sign change, is
    // left out of both loops.
    for (int nm = 311; nm <= 314; ++nm) {
        EXPECT_LT(d65(nm), 0) << nm;
        lowest = std::min(lowest, d65(nm));
    }
    EXPECT_NEAR(lowest, -0.000042, 1e-12);
    for (int nm = 316; nm <= 780; ++nm)
        EXPECT_GT(d65(nm), 0) << nm;
    const auto top = std::max_element(CIED65Spektrum.begin(), CIED65Spektrum.end());
    EXPECT_EQ(*top, 1.15);
    // The offset of the maximum is 160, which from the first entry at 300 nm makes 460 nm.
    EXPECT_EQ(300 + (top - CIED65Spektrum.begin()), 460);
}

TEST(CIETables, D65IsSmooth) {
    // No kinks: the steepest rise (440 -> 450 nm) joined linearly would bend by about 0.011 per nm
    // at 450 nm; the curve bends well below that everywhere.
    for (int nm = 301; nm < 780; ++nm) {
        // The second difference is 0 on a straight line and grows with the bend. The loop stops
        // one short of each end because it needs both neighbours.
        const double secondDiff = d65(nm + 1) - 2 * d65(nm) + d65(nm - 1);
        EXPECT_LT(std::fabs(secondDiff), 0.0075) << nm;
    }
}

TEST(CIETables, OverlayTellingRowsAndSums) {
    struct Row {
        int nm;
        double v[4];
    };
    const Row rows[] = {
        {400, {0.80003, 0.01402522, 0.00038379, 0.06520934}},  {450, {1.134382, 0.32950943, 0.03682844, 1.70314121}},
        {500, {1.07869, 0.00480249, 0.31304171, 0.26141402}},  {550, {1.024372, 0.4248241, 0.96427509, 0.00840946}},
        {600, {0.867018, 1.04106162, 0.61154589, 0.00076886}}, {650, {0.746203, 0.27785819, 0.10370112, 0}},
        {700, {0.644542, 0.01113295, 0.00397553, 0}},
    };
    // The scale factors follow from the column sums; the published rows agree with them to about
    // five significant digits.
    for (const Row &r : rows)
        for (int c = 0; c < 4; ++c)
            expectClose(CIESpectrum10[r.nm - 400][c], r.v[c], 2e-5, "CIESpectrum10", r.nm, 2e-8);

    // The first column gets a tolerance of 1e-3, the three scaled ones 1e-9.
    const double sums[4] = {277.942876, 104.47436, 103.503702, 102.231142};
    for (int c = 0; c < 4; ++c) {
        double s = 0;
        for (const auto &row : CIESpectrum10)
            s += row[c];
        EXPECT_NEAR(s, sums[c], sums[c] * (c == 0 ? 1e-3 : 1e-9)) << "column " << c;
    }
    // Compared for equality, so the overlay must take the D65 values over unchanged, without
    // scaling or rounding.
    for (int nm = 400; nm <= 700; ++nm)
        EXPECT_EQ(CIESpectrum10[nm - 400][0], d65(nm)) << nm;
}

TEST(CIETables, OverlayColumnsAreScaledCie1931Columns) {
    for (int c = 1; c <= 3; ++c) {
        // The factor is taken from one row and must then hold for all 301. At 555 nm all three
        // columns are non-zero, so the division is defined.
        const double scale = CIESpectrum10[155][c] / CIESpectrum[155][c]; // 555 nm
        for (int k = 0; k <= 300; ++k)
            EXPECT_NEAR(CIESpectrum10[k][c], CIESpectrum[k][c] * scale, 1e-12) << 400 + k;
    }
}

} // namespace
