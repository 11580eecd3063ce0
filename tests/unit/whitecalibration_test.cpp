// The white calibration's arithmetic: averages and noise of the readings, the VIS table value of a pixel
// (range, small signals, what a long holds), the check factors per nm taken from the written pixels and
// the check deviation, the texts the page and the status bar show, the LED power reply's columns and
// the offset word, and the step log file names.

#include "calibration/eepromimage.h"
#include "calibration/ledpower.h"
#include "calibration/protocolfiles.h"
#include "calibration/white.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orbane::calibration;

namespace {

TEST(WhiteCalibration, AverageNoiseAndFactorOfThreeReadings) {
    // One pixel at 500 nm reading 500, 510, 490; one at 600 nm below 100 counts (no noise share); one at
    // 700 nm (outside the noise range, 700 excluded).
    const std::vector<double> nm{500, 600, 700};
    const WhiteStatistics s = whiteStatistics({{500, 50, 300}, {510, 60, 330}, {490, 40, 270}}, nm);
    EXPECT_DOUBLE_EQ(s.average[0], 500);
    EXPECT_DOUBLE_EQ(s.maximum[0], 510);
    EXPECT_DOUBLE_EQ(s.minimum[0], 490);
    EXPECT_DOUBLE_EQ(s.average[1], 50);
    EXPECT_EQ(s.noisePixels, 1);
    EXPECT_DOUBLE_EQ(s.noise, 0.04);
    EXPECT_EQ(visFactorValue(s.average[0], 500), std::optional<std::uint32_t>(19800000u)); // 0.198 x 10^8

    // Two counted pixels: the noise is their mean.
    const WhiteStatistics two = whiteStatistics({{500, 1000}, {510, 1100}, {490, 900}}, {450, 650});
    EXPECT_EQ(two.noisePixels, 2);
    EXPECT_NEAR(two.noise, (0.04 + 0.2) / 2, 1e-12);
    // Nothing above 100 counts: no noise.
    EXPECT_EQ(whiteStatistics({{50}, {60}}, {500}).noise, 0.0);
}

TEST(WhiteCalibration, FactorValueByRangeAndSignal) {
    struct Case {
        double average, nm;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {500, 385, std::nullopt},                                                           // below 390 nm: not written
        {500, 390, 19800000u},                                                              // 390 and 710 inclusive
        {500, 710, 19800000u},    {500, 710.01, std::nullopt}, {0.0001, 500, std::nullopt}, // no signal
        {0.05, 500, 100000000u},  // factor 1980: replaced by 1
        {0.099, 500, 100000000u}, // factor 1000.0: replaced by 1
        {1.0, 500, 100000000u},   // factor 99 does not fit a long: replaced by 1
        {2.31, 500, 4285714286u}, // factor 42.857: still fits
        {99, 500, 100000000u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(visFactorValue(c.average, c.nm), c.value) << c.average << " at " << c.nm;
}

TEST(WhiteCalibration, CheckFactorsComeFromTheWrittenPixelsPerNm) {
    // Pixels at 398.5, 401.5 (not written), 404.5 and 699.5 nm.
    const std::vector<double> nm{398.5, 401.5, 404.5, 699.5};
    const std::vector<std::optional<std::uint32_t>> values{20000000u, std::nullopt, 26000000u, 30000000u};
    const std::array<int, 301> calf = calfFromPixels(nm, values);
    EXPECT_EQ(calf[0], 21500000);   // 400 nm: a quarter of the way from 398.5 to 404.5
    EXPECT_EQ(calf[4], 25500000);   // 404
    EXPECT_EQ(calf[299], 29993220); // 699: between 404.5 and 699.5
    EXPECT_EQ(calf[300], 0);        // 700: beyond the last written pixel

    // With those factors a signal of 99 / factor everywhere reads 99: no deviation; 1 % more reads 1 %.
    auto exact = [&](int x) { return 99.0 / (calf[static_cast<size_t>(x - 400)] / 1e8); };
    const CheckResult ok = checkDeviation(exact, calf);
    EXPECT_EQ(ok.counted, 300);
    ASSERT_TRUE(ok.deviation.has_value());
    EXPECT_NEAR(*ok.deviation, 0.0, 1e-6);
    const CheckResult high = checkDeviation([&](int x) { return 1.01 * exact(x); }, calf);
    EXPECT_NEAR(high.deviation.value_or(-1), 0.01, 1e-6);
    // Regression: an empty factor table (as the check had before) must not report a 100 % deviation
    // for every nm; nm without a factor are not counted. Nothing counted is no deviation at all (it
    // was shown as a perfect 0.00 %), and neither is a check curve without signal.
    const CheckResult none = checkDeviation(exact, std::array<int, 301>{});
    EXPECT_EQ(none.counted, 0);
    EXPECT_FALSE(none.deviation.has_value());
    EXPECT_FALSE(checkDeviation([](int) { return 0.0; }, calf).deviation.has_value());
}

TEST(WhiteCalibration, TextsOfThePageAndTheStatusBar) {
    EXPECT_EQ(noiseText(0), QStringLiteral("Noise: ±0.00%"));
    EXPECT_EQ(noiseText(0.04), QStringLiteral("Noise: ±4.00%"));
    EXPECT_EQ(noiseText(0.0123, QLatin1Char(',')), QStringLiteral("Noise: ±1,23%"));
    EXPECT_EQ(deviationText(0.0031), QStringLiteral(" -> ±0.31%"));
    EXPECT_EQ(finishedText((3 * 60 + 25) * 1000 + 999), QStringLiteral("Calibration finished: 3min 25sek"));
    EXPECT_EQ(finishedText(59999), QStringLiteral("Calibration finished: 0min 59sek"));
}

TEST(LedPower, ReplyColumnsAndOffsetWord) {
    // 1-based columns: 16..19 PWR, 22..37 SIGNAL, 40..55 UVInt.
    QString line = QStringLiteral("CALLEDPOWER 1").leftJustified(15, QLatin1Char(' '));
    line += QStringLiteral("0409  ") + QStringLiteral("1234.567").rightJustified(16) + QStringLiteral("  ") +
            QStringLiteral("518.518").rightJustified(16);
    const LedPowerReply r = parseLedPowerReply(line);
    EXPECT_EQ(r.pwr, QStringLiteral("0409"));
    EXPECT_EQ(r.signal, QStringLiteral("1234.567"));
    EXPECT_EQ(r.uvInt, QStringLiteral("518.518"));
    EXPECT_TRUE(unreadableField(r).isEmpty());
    // Regression: a line cut short or garbled filled the grid with blanks; the first field that is not a
    // number is named.
    const struct {
        LedPowerReply reply;
        const char *field;
    } bad[] = {{{"0409", "1234.567", ""}, "UVInt"},
               {{"0409", "12x4", "518.5"}, "SIGNAL"},
               {{"", "1234.567", "518.5"}, "PWR"},
               {{"0409", "inf", "518.5"}, "SIGNAL"},
               {{"0409", "1e999", "518.5"}, "SIGNAL"}};
    for (const auto &b : bad)
        EXPECT_EQ(unreadableField(b.reply), QLatin1String(b.field)) << b.field;
    EXPECT_EQ(offsetWord(-4), 0xFFFC);
    EXPECT_EQ(offsetWord(-1), 0xFFFF);
    EXPECT_EQ(offsetWord(4), 0x0004);

    LEDPwrGrid grid;
    EXPECT_EQ(grid.cell(0, 1), QStringLiteral("PWR"));
    EXPECT_EQ(grid.cell(0, 3), QStringLiteral("UVInt"));
    EXPECT_EQ(grid.cell(2, 0), QStringLiteral("White"));
}

TEST(ProtocolFiles, NamesBySerialAndStep) {
    EXPECT_EQ(padSerial(QStringLiteral("11")), QStringLiteral("00011"));
    EXPECT_EQ(padSerial(QStringLiteral("123456")), QStringLiteral("123456"));
    EXPECT_EQ(memoSuffix(0), QStringLiteral("_ORBANE_LEDPWR.txt"));
    EXPECT_EQ(memoSuffix(1), QStringLiteral("_ORBANE_WIT.txt"));
    EXPECT_EQ(memoSuffix(2), QStringLiteral("_ORBANE_VISCAL.txt"));
    EXPECT_EQ(calImgSuffix(2), QStringLiteral("_ORBANE_VIS.bmp"));
    EXPECT_TRUE(memoSuffix(9).isEmpty());
    EXPECT_TRUE(calImgSuffix(-1).isEmpty());
    EXPECT_EQ(memoBytes({QStringLiteral("a"), QStringLiteral("b")}), QByteArray("a\r\nb\r\n"));
}

TEST(WhiteCalibration, IntegrationStepsOfOneLongArePixelsLowestFirst) {
    // The SPIT order (pixel 0, 1, 2, 3) lies in the long at 0x726B0 from its least significant byte up.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(whiteITAddress(p), 0x726B0u + 3 - p);
    EXPECT_EQ(whiteITAddress(287), 0x726B0u + 4 * 71);
}

} // namespace
