/*
 * Checks start values and index limits of the global device records. Setters answer an index
 * outside the declared range with false and store nothing, while the getters used here answer with
 * zero or the caller's default. The records are shared by the whole program, so each test that
 * uses them calls resetDeviceState before relying on their contents.
 */
#include "records/devicerecords.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orbane;

namespace {

TEST(DeviceRecords, SpectrumRowCovers310To880nmAndRejectsTheRest) {
    resetDeviceState();
    EXPECT_TRUE(ORBANE.setSpectrumPoint(0, 310, 1.5L));
    EXPECT_TRUE(ORBANE.setSpectrumPoint(15, 880, 2.5L));
    // The column is the wavelength minus 310, so 880 lands in column 570.
    EXPECT_EQ(ORBANE.Spektrum[0][0], 1.5L);
    EXPECT_EQ(ORBANE.Spektrum[15][570], 2.5L);
    // The smallest int is included because subtracting 310 from it before the range check would
    // overflow.
    for (auto [curve, nm] : {std::pair{0, 309}, {0, 881}, {16, 500}, {-1, 500}, {0, -2147483647 - 1}, {0, 2147483647}})
        EXPECT_FALSE(ORBANE.setSpectrumPoint(curve, nm, 9)) << curve << " " << nm;
    // Nothing was written next to the row ends.
    EXPECT_EQ(ORBANE.Spektrum[0][1], 0);
    EXPECT_EQ(ORBANE.Spektrum[15][569], 0);
    EXPECT_EQ(ORBANE.spectrumPoint(15, 880), 2.5L);
    EXPECT_EQ(ORBANE.spectrumPoint(15, 881), 0);
}

TEST(DeviceRecords, IndexedArraysHonourTheirDeclaredRanges) {
    resetDeviceState();
    TPeak p;
    p.Pos = 540;
    EXPECT_FALSE(ORBANE.Peaks.set(0, p)); // peaks are numbered 1..5
    EXPECT_TRUE(ORBANE.Peaks.set(5, p));
    EXPECT_FALSE(ORBANE.Peaks.set(6, p));
    EXPECT_EQ(ORBANE.Peaks.get(5).Pos, 540);
    EXPECT_EQ(ORBANE.Peaks.get(6, TPeak{}).Pos, 0);
    EXPECT_TRUE(ORBANE.W_IT.set(288, 7)); // 289 CVI points, 0..288
    EXPECT_FALSE(ORBANE.W_IT.set(289, 7));
    EXPECT_TRUE(ORBANE.USEREE.set(34, -1));
    EXPECT_FALSE(ORBANE.USEREE.set(35, -1)); // the image has 35 places
    EXPECT_EQ(ORBANE.USEREE.size(), 35);
    EXPECT_TRUE(Messung.Spektrum.set(299, 4095));
    EXPECT_FALSE(Messung.Spektrum.set(300, 4095));
}

TEST(DeviceRecords, CurveStoreHoldsAtMostThirtyCurves) {
    resetDeviceState();
    IndexedArray<double, 0, kSensorPixels - 1> curve;
    curve.fill(1.0);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(CurveStat.addCurve(curve));
    // The refused 31st curve must leave the count at 30, with the last accepted one at index 29.
    EXPECT_FALSE(CurveStat.addCurve(curve));
    EXPECT_EQ(CurveStat.count, 30);
    EXPECT_EQ(CurveStat.sum[29][287], 1.0);
}

TEST(DeviceRecords, StartValuesAndReset) {
    // Each variable gets a value other than its start value, so the checks can only pass through
    // the reset.
    ORBANE.Battery = 99;
    MaxMemoLines = 10000;
    FULLFUNC = false;
    LASTMESSSTRING = QStringLiteral("FS10000");
    resetDeviceState();
    EXPECT_TRUE(FULLFUNC); // factory mode until the configuration has been read
    EXPECT_EQ(MaxMemoLines, 1000);
    EXPECT_EQ(ORBANE.Battery, 0);
    EXPECT_TRUE(LASTMESSSTRING.isEmpty());
}

TEST(DeviceRecords, MyrealViewsOneDoubleThreeWays) {
    TMyreal r;
    r.setReal(1.0);
    // An IEEE 754 double of 1.0 has the exponent field 0x3FF and a zero fraction; 2.0 raises the
    // exponent to 0x400.
    EXPECT_EQ(r.asLong(), 0x3FF0000000000000ull);
    r.setLong(0x4000000000000000ull);
    EXPECT_EQ(r.asReal(), 2.0);
}

} // namespace
