/*
 * Runs the peak search and the phosphorescence decay model on computed spectra whose right answer
 * is known. Most peak tests add Gaussian peaks to a flat background, take the settings of
 * automatic(), change the few fields under test and compare positions, per-mille heights or reason
 * codes. Spectra are addressed by index, while fixed peak positions are given as wavelengths; the
 * index is the wavelength minus 310. The decay test first fits its model to two spectra and then
 * reads predictions back from the same object.
 */
#include "analysis/peakanalysis.h"
#include "analysis/phosphorescence.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orbane::analysis;
using namespace orbane::analysis::peaks;

namespace {

// The exponent has no factor 1/2, so sigma is not the usual standard deviation: the full width at
// half height is 2 * sigma * sqrt(ln 2).
PeakSpectrum gaussians(std::initializer_list<std::array<double, 3>> peaks, double base = 0.01) {
    PeakSpectrum s{};
    for (size_t i = 0; i < s.size(); ++i) {
        Extended v = base;
        for (const auto &p : peaks) // height, centre index, sigma
            v += p[0] * std::exp(-std::pow((static_cast<double>(i) - p[1]) / p[2], 2));
        s[i] = v;
    }
    return s;
}

PeakSettings automatic() {
    PeakSettings s;
    // 0 asks for a free search; a count above 0 makes the analysis use the configured positions
    // instead.
    s.maxPeakNum = 0;
    s.minDistance = 10;
    s.minWidth = 8;
    s.minHeight = 10;
    s.minHeightDiff = 5;
    s.noise = 2;
    s.search = 5;
    return s;
}

TEST(PeakAnalysisTest, SymmetricPeakKeepsItsMaximumAndWeightedValue) {
    const PeakSpectrum S = gaussians({{0.8, 230, 12}});
    PeakAnalysis a(automatic());
    ASSERT_EQ(a.AnalyzePeaks(S, 70, 440, 30), 1);
    EXPECT_EQ(a.Peaks[0].Pos, 230);
    // The reported value is smoothed over three points, half from the maximum and a quarter from
    // each neighbour, so it lies slightly below S[230].
    EXPECT_NEAR(a.Peaks[0].value, static_cast<double>(0.5 * S[230] + 0.25 * S[229] + 0.25 * S[231]), 1e-12);
    EXPECT_EQ(a.Peaks[0].Proc, 1000);
    EXPECT_LT(a.Peaks[0].HBLeft, 230);
    EXPECT_GT(a.Peaks[0].HBRight, 230);
    // For sigma 12 the half-height width is about 20 indices; 3 are allowed for the background and
    // for whole-index borders.
    EXPECT_NEAR(a.Peaks[0].HBRight - a.Peaks[0].HBLeft, 2 * 12 * std::sqrt(std::log(2.0)), 3);
}

TEST(PeakAnalysisTest, ThreeGlassPeaksComeOutLargestFirstWithPerMille) {
    const PeakSpectrum S = gaussians({{0.9, 95, 10}, {0.6, 230, 12}, {0.3, 300, 6}});
    PeakAnalysis a(automatic());
    ASSERT_EQ(a.AnalyzePeaks(S, 70, 440, 30), 3);
    EXPECT_EQ(a.Peaks[0].Pos, 95);
    EXPECT_EQ(a.Peaks[1].Pos, 230);
    EXPECT_EQ(a.Peaks[2].Pos, 300);
    // Proc relates each peak to the largest, which has 1000. With the 0.01 background and the
    // three-point weighting the ratios come to about 671 and 338 instead of 667 and 333, hence the
    // tolerance.
    EXPECT_NEAR(a.Peaks[1].Proc, 667, 5);
    EXPECT_NEAR(a.Peaks[2].Proc, 333, 5);
    a.SortPeaks(3); // by position
    EXPECT_EQ(a.Peaks[0].Pos, 95);
    EXPECT_EQ(a.Peaks[2].Pos, 300);
}

TEST(PeakAnalysisTest, ReasonCodes) {
    PeakAnalysis a(automatic());
    TPeak p;
    PeakSpectrum falling{}, rising{};
    for (size_t i = 0; i < falling.size(); ++i) {
        falling[i] = 1.0L - i / 600.0L;
        rising[i] = i / 600.0L;
    }
    // A falling curve has its maximum at the left edge of the interval, so there is no rise before
    // it; the rising curve is the mirrored case.
    EXPECT_EQ(a.FindPeak(falling, p, 100, 300), NoRise);
    EXPECT_EQ(a.FindPeak(rising, p, 100, 300), NoFall);
    EXPECT_EQ(a.FindPeak(gaussians({{0.05, 200, 10}}, 0), p, 100, 300), TooLow); // 0.05 * 100 < 10
    // A peak narrower than W between its valleys.
    // A narrow peak in a V-shaped background: its valleys lie close to it.
    PeakSpectrum vee = gaussians({{0.8, 200, 3}}, 0);
    // The background climbs 0.002 per index away from 200, so the valleys lie only about 8 indices
    // from the peak, some 15 apart and far below the demanded 60.
    for (size_t i = 0; i < vee.size(); ++i)
        vee[i] += std::fabs(static_cast<double>(i) - 200) * 0.002;
    PeakSettings wide = automatic();
    wide.minWidth = 60;
    wide.minDistance = 2;
    wide.noise = 0;
    EXPECT_EQ(PeakAnalysis(wide).FindPeakDetails(vee, p, 200, 400, 100), TooNarrow);
    // The borders are filled in even though the peak is refused.
    EXPECT_LT(p.Right - p.Left, 60);
    // Not high enough above both valleys.
    PeakSettings strict = automatic();
    strict.minHeightDiff = 90;
    EXPECT_EQ(PeakAnalysis(strict).FindPeakDetails(gaussians({{0.5, 200, 10}}), p, 200, 400, 100), NotHighEnough);
}

TEST(PeakAnalysisTest, EqualMaximaTakeTheFirstAndSmallIntervalsFindNothing) {
    PeakSpectrum S = gaussians({{0.8, 150, 10}});
    // Makes a plateau of two equal maxima at 150 and 151.
    S[151] = S[150];
    PeakAnalysis a(automatic());
    TPeak p;
    // Before the refinement the search takes index 150 (the first of the equal maxima).
    PeakSettings noRefine = automatic();
    // A search range of 0 switches the refinement off, which could otherwise move the position.
    noRefine.search = 0;
    EXPECT_EQ(PeakAnalysis(noRefine).FindPeak(S, p, 50, 300), Found);
    EXPECT_EQ(p.Pos, 150);
    PeakSettings bigD = automatic();
    // The interval from 50 to 300 is shorter than a minimum distance of 500, so no peak can be
    // found in it.
    bigD.minDistance = 500;
    PeakAnalysis b(bigD);
    EXPECT_EQ(b.GetPeaks(S, 0, 50, 300), 0);
}

TEST(PeakAnalysisTest, FixedPositionsAreAnalysedAsConfigured) {
    PeakSettings fixed = automatic();
    fixed.maxPeakNum = 2;
    fixed.firstPeak = 380;
    // 405 and 540 nm are indices 95 and 230. The third peak at index 300 is not configured and
    // must not be reported.
    fixed.peak[0] = 405;
    fixed.peak[1] = 540;
    EXPECT_TRUE(PeakAnalysis(fixed).FixedPeakPos());
    const PeakSpectrum S = gaussians({{0.9, 95, 10}, {0.6, 230, 12}, {0.3, 300, 6}});
    PeakAnalysis a(fixed);
    EXPECT_EQ(a.AnalyzePeaks(S, 70, 440, 30), 2);
    EXPECT_EQ(a.Peaks[0].Pos, 95);
    EXPECT_EQ(a.Peaks[1].Pos, 230);
    fixed.peak[1] = 300; // below the first search wavelength
    EXPECT_FALSE(PeakAnalysis(fixed).FixedPeakPos());
}

TEST(PeakAnalysisTest, NoiseNeverProducesMoreThanThirtyPeaksOrReadsOutside) {
    PeakSpectrum S{};
    // The sine has a maximum about every 7 indices, so 30 peaks already fit into some 210 indices.
    // The loosened settings below let such narrow peaks pass, and the limits -50 and 900 test the
    // clamping of the interval.
    for (size_t i = 0; i < S.size(); ++i)
        S[i] = 0.5L + 0.45L * std::sin(static_cast<double>(i) * 0.9);
    PeakSettings s = automatic();
    s.minDistance = 1;
    s.minWidth = 1;
    s.minHeightDiff = 0;
    PeakAnalysis a(s);
    const int n = a.AnalyzePeaks(S, -50, 900, 30);
    EXPECT_LE(n, 30);
}

TEST(Phosphorescence, DecayModelFitsAndPredicts) {
    PHSpectrum F{}, D{};
    const double iT = PHSAnalysis::integrationTimeMs(7);
    for (size_t j = 0; j < 570; ++j) {
        F[j] = 100.0L + j;
        D[j] = F[j] * 0.3L;
    }
    // With a second value of 0 no finite decay rate can be computed; the model then uses the fixed
    // rate 1000000.
    D[10] = 0;
    PHSAnalysis a;
    a.PHSpektrumAnalysis(F, D, iT, 1);
    EXPECT_NEAR(static_cast<double>(a.PHSA[0]), 100.0 / iT, 1e-9);
    EXPECT_EQ(a.PHSB[10], 1000000.0L);
    for (size_t j : {0u, 200u, 569u})
        EXPECT_GE(a.PHSB[j], 0);
    PHSpectrum now{}, later{};
    a.ReadPHSpektrum(now, 0.025);
    a.ReadPHSpektrum(later, 0.5);
    EXPECT_GT(now[100], later[100]); // the glow fades with time
    // The model covers indices 0 to 569, so the element after them stays 0.
    EXPECT_EQ(now[570], 0);
    EXPECT_NEAR(PHSAnalysis::integrationTimeMs(0), (256 * 354.17 + 18812.49) / 1e6, 1e-12);
}

} // namespace
