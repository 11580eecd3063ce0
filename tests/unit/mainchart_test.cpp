/*
 * Tests the chart helpers on in-memory ChartModel objects, with no window or device. A spectral
 * chart is first given its series roles by setUpSpectralChart; points are then added, a helper is
 * called, and the resulting points, titles, flags and axis limits are checked. The ORBANE record
 * is shared by the tests: MaxVIS written through it feeds the axis scaling, so the tests that
 * check values derived from it begin with resetDeviceState. The phosphorescence test instead
 * passes its tristimulus arrays from the drawing call to the colour strip.
 */
#include "records/devicerecords.h"
#include "acquisition/mainchart.h"
#include "acquisition/spectralreader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace orbane;
using namespace orbane::acquisition;

namespace {

TEST(MainChart, RolesAndDisplayRanges) {
    resetDeviceState();
    ChartModel c(QStringLiteral("ResChart"), 26);
    setUpSpectralChart(c);
    EXPECT_EQ(SpectralReader::PEAKSERIES(c), 15);
    EXPECT_EQ(SpectralReader::UVDSERIES(c), 20);
    EXPECT_EQ(SpectralReader::REFSERIES(c), 21);
    EXPECT_EQ(SpectralReader::CIESERIES(c), 22);
    EXPECT_EQ(c.series(1).title, QStringLiteral("UV365"));
    // Four steps modulo 4 visit 2, 3, 0 and 1, so the cycle ends on the VIS range it started from.
    int visGraph = 1;
    QString caption;
    for (int i = 0; i < 4; ++i) {
        visGraph = (visGraph + 1) % 4;
        caption = DisplayGraphRange(c, visGraph);
    }
    EXPECT_EQ(caption, QStringLiteral("VIS"));
    EXPECT_EQ(c.bottom.minimum, 400);
    // The VIS axis has a floor: 0.5 plus 5 % would be 0.525, yet the maximum stays at 1. With 40
    // the margin decides, 40 * 1.05 = 42.
    ORBANE.MaxVIS = 0.5L;
    DisplayGraphRange(c, 1);
    EXPECT_EQ(c.left.maximum, 1);
    ORBANE.MaxVIS = 40;
    DisplayGraphRange(c, 1);
    EXPECT_DOUBLE_EQ(c.left.maximum, 42);
    EXPECT_EQ(DisplayGraphRange(c, 0), QStringLiteral("UVIR"));
    EXPECT_EQ(c.bottom.maximum, 880);
    EXPECT_EQ(DisplayGraphRange(c, 3), QStringLiteral("IR"));
    EXPECT_EQ(c.bottom.minimum, 650);
}

TEST(MainChart, CieOverlayIsScaledToTheLeftAxis) {
    ChartModel c(QStringLiteral("ResChart"), 26);
    setUpSpectralChart(c);
    c.left.setFixed(0, 2);
    CIEOverlay(c, true);
    const int cie = SpectralReader::CIESERIES(c);
    // The points start at 400 nm in 1 nm steps, so index 155 is 555 nm. The overlay peaks near
    // half the axis maximum: with the axis at 2 that is about 0.97.
    const auto &y = c.series(cie + 2).points;
    ASSERT_EQ(y.size(), 301);
    EXPECT_NEAR(y[155].y(), 0.97, 0.01); // 555 nm
    EXPECT_EQ(c.series(cie).points.size(), 481);
    CIEOverlay(c, false);
    EXPECT_TRUE(c.series(cie + 2).points.isEmpty());
    EXPECT_FALSE(c.series(cie + 2).active);
}

TEST(MainChart, CieOverlayOnAnAutomaticAxisWasScaledToAStaleMaximum) {
    // Full range: the left axis is automatic, and what it shows (5 % above the highest curve) is
    // what the overlay is scaled to, not the maximum an earlier VIS range left behind.
    ChartModel c(QStringLiteral("ResChart"), 26);
    setUpSpectralChart(c);
    c.left.setFixed(0, 1);
    DisplayGraphRange(c, 0);
    c.addPoint(0, 500, 40);
    c.addPoint(1, 600, 10);
    c.addPoint(2, 610, 90);
    // The highest visible value is 40, so the axis shows 42 and the overlay reads about 20.4 at
    // 555 nm. Counting the hidden 90 would give about 45.8, and the stale maximum of 1 about 0.5.
    c.series(2).active = false; // not shown: not counted
    CIEOverlay(c, true);
    EXPECT_NEAR(c.series(SpectralReader::CIESERIES(c) + 2).points[155].y(), 0.97 * 42 / 2, 0.3);
}

TEST(MainChart, ClearOperations) {
    resetDeviceState();
    ChartModel res(QStringLiteral("ResChart"), 26), freq(QStringLiteral("FreqChart"), 2),
        uvd(QStringLiteral("UVDChart"), 26);
    setUpSpectralChart(res);
    setUpSpectralChart(uvd);
    // One point in each kind of series: two measured curves, a peak marker, the UVD series and the
    // reference.
    for (int i : {0, 3, 16, 20, 21})
        res.addPoint(i, 1, 1);
    freq.addPoint(1, 1, 1);
    ClearChart(res, &freq, 1);
    EXPECT_TRUE(res.series(3).points.isEmpty());
    EXPECT_EQ(res.series(3).title, QStringLiteral("S4"));
    EXPECT_EQ(res.series(16).title, QStringLiteral("P2"));
    EXPECT_EQ(res.series(20).title, QStringLiteral("UVD"));
    EXPECT_EQ(freq.series(0).title, QStringLiteral("Photon density F365"));
    EXPECT_TRUE(freq.series(1).points.isEmpty());
    EXPECT_EQ(res.left.maximum, 1);
    UVDullnessWindow(uvd, 400, 600, 250, 620, 100);
    EXPECT_DOUBLE_EQ(uvd.series(20).points[0].y(), 25.0); // EE_UVDLEVEL 250 -> 25.0
    // One point in the reference and one in a measured curve show that clearing is selective.
    uvd.addPoint(21, 500, 3);
    uvd.addPoint(0, 500, 3);
    ClearUVDChart(uvd);
    EXPECT_EQ(uvd.series(20).points.size(), 4); // the dullness window stays
    EXPECT_EQ(uvd.series(21).points.size(), 1); // and the reference
    EXPECT_TRUE(uvd.series(0).points.isEmpty());
    ChartModel visrel(QStringLiteral("VISRELChart"), 15);
    visrel.addPoint(4, 1, 1);
    ClearNumberedChart(visrel);
    EXPECT_EQ(visrel.series(4).title, QStringLiteral("5"));
    // Titles are index + 1, and a series that never had points gets one too.
    EXPECT_EQ(visrel.series(14).title, QStringLiteral("15"));
}

TEST(MainChart, LegendAndAxisClicksAndTheCalibrationReference) {
    resetDeviceState();
    ChartModel c(QStringLiteral("ResChart"), 26);
    setUpSpectralChart(c);
    c.addPoint(0, 390, 500); // below 400 nm: not counted
    c.addPoint(0, 450, 40);
    c.addPoint(1, 705, 60); // counted by the legend click, not by the axis click
    // The highest counted value is 60, stored in MaxVIS and shown with 5 % headroom as 63. The
    // axis click leaves out 705 nm, so its maximum comes from 40 with 10 % headroom, 44.
    LegendClick(c);
    EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.MaxVIS), 60);
    EXPECT_DOUBLE_EQ(c.left.maximum, 63);
    LeftAxisClick(c);
    EXPECT_DOUBLE_EQ(c.left.maximum, 44);

    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("ORBANEF365F256.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("nm\tA\tB\tREF\r\n400\t0\t0\t0,35\r\n401\t0\t0\t0,70\r\n");
    // Closing flushes the buffered text, which the loader needs because it opens the file by name.
    f.close();
    EXPECT_TRUE(LoadCalibrationReference(c, f.fileName()));
    // The calibration curve lands in the UVD series, not in the one REFSERIES returns. The decimal
    // commas are parsed, and 0.35 and 0.70 keep their 1:2 ratio as 100 and 200.
    const auto &ref = c.series(SpectralReader::UVDSERIES(c)).points;
    ASSERT_EQ(ref.size(), 301);
    EXPECT_EQ(ref[0], QPointF(400, 100));
    EXPECT_EQ(ref[1], QPointF(401, 200));
    EXPECT_EQ(ref[300], QPointF(700, 200)); // past the end: x = k, y keeps its value
}

TEST(MainChart, MissingCalibrationReferenceGaveAFlatCurveInsteadOfAnEmptyOne) {
    ChartModel c(QStringLiteral("ResChart"), 26);
    setUpSpectralChart(c);
    const int uvd = SpectralReader::UVDSERIES(c);
    // An old point that a failed load must remove; otherwise a previous curve would pass for the
    // reference.
    c.addPoint(uvd, 450, 3);
    QTemporaryDir dir;
    EXPECT_FALSE(LoadCalibrationReference(c, dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_TRUE(c.series(uvd).active);
    EXPECT_TRUE(c.series(uvd).inLegend);
    EXPECT_EQ(c.series(uvd).title, QStringLiteral("REF"));
    EXPECT_TRUE(c.series(uvd).points.isEmpty());
}

TEST(MainChart, PhosphorescenceDrawingAndColourStrip) {
    ChartModel phf(QStringLiteral("PHFChart"), 15);
    orbane::analysis::PHSAnalysis model;
    std::array<double, 15> X{}, Y{}, Z{};
    EXPECT_FALSE(PHSpectrumDraw(model, phf, 0.1, X, Y, Z)); // nothing measured: nothing drawn
    EXPECT_TRUE(phf.series(0).points.isEmpty());
    for (size_t j = 0; j < 570; ++j) {
        // Index j stands for 310 + j nm, so the peak at j = 210 lies at 520 nm.
        model.PHSA[j] = std::exp(-std::pow((static_cast<double>(j) - 210.0) / 20.0, 2)); // 520 nm
        model.PHSB[j] = 2.0;
    }
    // The step of 0.1 spreads the fifteen curves from 0 to 14 * 0.1 = 1.4 ms. The call also fills
    // X, Y and Z, one entry per curve, so it has to come before FillColorShading.
    ASSERT_TRUE(PHSpectrumDraw(model, phf, 0.1, X, Y, Z));
    EXPECT_EQ(phf.series(0).title, QStringLiteral("0.000ms"));
    EXPECT_EQ(phf.series(14).title, QStringLiteral("1.400ms"));
    EXPECT_EQ(phf.series(0).points.size(), 301);
    EXPECT_GT(Y[0], Y[14]); // fades
    const auto strip = FillColorShading(X, Y, Z, 1);
    EXPECT_NE(strip[0], strip[14]);
    // Green sits in bits 8 to 15 of a strip colour and red in bits 16 to 23.
    EXPECT_GT((strip[0] >> 8) & 0xFF, (strip[0] >> 16) & 0xFF); // a green glow is greener than red
    // All rates 0: fifteen identical curves and one colour.
    for (auto &b : model.PHSB)
        b = 0;
    ASSERT_TRUE(PHSpectrumDraw(model, phf, 0.1, X, Y, Z));
    const auto flat = FillColorShading(X, Y, Z, 1);
    EXPECT_EQ(flat[0], flat[14]);
    EXPECT_EQ(phf.series(3).points, phf.series(9).points);
}

} // namespace
