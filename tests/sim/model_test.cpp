// The physical model closes the loop of the factory procedures.

#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace simtest;
using namespace orbane::sim;

namespace {

// Turns the SPC lines of a reply into one value per nanometre, with index 0 at 310 nm and index
// 570 at 880 nm. Values are hexadecimal hundred-thousandths, so 000186A0 is 1.0. Other lines are
// passed over, and a wavelength that was not sent stays 0.
std::vector<double> spectrumOf(const QList<QByteArray> &lines) {
    std::vector<double> sp(571, 0);
    for (const QByteArray &l : lines) {
        if (!l.startsWith("SPC"))
            continue;
        const unsigned first = hexv(cols(l, 6, 8));
        for (int k = 0; k < 10; ++k)
            if (first + k <= 880)
                sp[first + k - 310] = hexv(cols(l, 9 + 8 * k, 16 + 8 * k)) / 1e5;
    }
    return sp;
}

TEST(SimModel, WhiteCalibrationMakesTheWhiteTileRead99) {
    Harness h;
    h.sim.environment().noise = 1; // with the real noise
    h.sim.control("sample white");
    h.ask("EH0");
    // Before: the factory default table is only approximately right.
    double worstBefore = 0;
    const auto before = spectrumOf(h.ask("FS20000"));
    const auto checkBefore = spectrumOf(h.ask("FS21000"));
    for (int nm = 400; nm <= 700; ++nm)
        worstBefore = std::max(worstBefore, std::fabs(before[nm - 310] - 99));
    // If the default table were already within 1 of the target, the procedure below could do
    // nothing and the test would still pass.
    EXPECT_GT(worstBefore, 1.0);

    // The program's procedure: three point-by-point white readings, factor 99 / average per pixel,
    // written as factor * 10^8 into the VIS table.
    std::vector<double> sum(288, 0);
    const int n = 3;
    for (int m = 0; m < n; ++m) {
        int i = 0;
        // The n-th CVi line belongs to pixel n; the wavelength in the line is not used, so the
        // order of the lines decides which table entry a reading ends up in.
        for (const QByteArray &l : h.ask("FC2"))
            if (l.startsWith("CVi") && i < 288)
                sum[i++] += decv(cols(l, 13, 26));
        ASSERT_EQ(i, 288);
    }
    for (int k = 0; k < 288; ++k) {
        const double avg = sum[k] / n;
        // A pixel without signal would give a division by zero or a huge factor; its table entry
        // is left as it was.
        if (avg <= 0.0001)
            continue;
        const double factor = 99.0 / avg;
        // An average of 90 gives the factor 1.1, which is written as 110000000, or 068E7780. A
        // factor of 1000 or more is replaced by 1.0.
        const unsigned value = static_cast<unsigned>(std::lround((factor < 1000 ? factor : 1.0) * 1e8));
        // Each table entry takes four bytes, so pixel 0 is written at 72200 and pixel 287 at
        // 7267C.
        const QByteArray cmd = "Ep " + QByteArray::number(0x72200 + 4 * k, 16).toUpper() + " " +
                               QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
        ASSERT_TRUE(h.ask(cmd).last().startsWith("EE_PUL")) << cmd.constData();
    }
    const auto after = spectrumOf(h.ask("FS20000"));
    for (int nm = 400; nm <= 700; ++nm)
        EXPECT_NEAR(after[nm - 310], 99.0, 1.0) << nm;
    // The check measurement is the signal without the table: the new factors do not change it, and the
    // program's factor times it reads 99.
    const auto checkAfter = spectrumOf(h.ask("FS21000"));
    for (int nm = 400; nm <= 700; nm += 25) {
        EXPECT_NEAR(checkAfter[nm - 310], checkBefore[nm - 310], 0.02 * checkBefore[nm - 310]) << nm;
        // The distance from 99 proves that this command really leaves the table out; if it applied
        // the new factors, it would read 99 like FS20000.
        EXPECT_GT(std::fabs(checkAfter[nm - 310] - 99.0), 5.0) << nm;
    }
}

TEST(SimModel, LocalPolynomialMovesTheReportedPeaks) {
    Harness h;
    h.sim.control("sample glass-b");
    // Looks for the maximum from 390 to 419 nm only. That window still holds the peak after the 5
    // nm shift, and of equal values the lowest wavelength wins.
    auto peakNm = [&](const std::vector<double> &sp) {
        int best = 390;
        for (int nm = 390; nm < 420; ++nm)
            if (sp[nm - 310] > sp[best - 310])
                best = nm;
        return best;
    };
    h.ask("EH0");
    const int hamamatsu = peakNm(spectrumOf(h.ask("FS11000")));
    // The sensor maker's polynomial alone is off by about a nanometre near 405 nm.
    EXPECT_NE(hamamatsu, 405);
    EXPECT_NEAR(hamamatsu, 405, 2);
    // A local correction of +5 nm (C = 5) shifts the reported peak under EH1 only.
    h.ask("EC 7FF30 2 4014000000000000");
    // The eight bytes written above are the IEEE 754 double 5.0, highest byte first. The first
    // measurement was made under EH0, so both the write and this switch lie between the two peaks.
    h.ask("EH1");
    const int corrected = peakNm(spectrumOf(h.ask("FS11000")));
    EXPECT_NEAR(corrected, hamamatsu + 5, 1);
}

TEST(SimModel, SamplesLookLikeWhatTheyAre) {
    Harness h;
    struct Case {
        const char *sample;
        const char *command;
        int peakNm;
    };
    for (const Case &c :
         {Case{"glass-b", "FS10000", 405}, Case{"glass-g9", "FS10000", 540}, Case{"glass-r7", "FS10000", 610}}) {
        h.sim.control(QString::fromLatin1("sample ") + QLatin1String(c.sample));
        const auto sp = spectrumOf(h.ask(c.command));
        // Offsets 80 and 400 limit the search to 390 to 709 nm.
        const auto top = std::max_element(sp.begin() + 80, sp.begin() + 400);
        EXPECT_NEAR(310 + (top - sp.begin()), c.peakNm, 3) << c.sample;
    }
    h.sim.control("sample filter");
    const auto t = spectrumOf(h.ask("FT0000000"));
    EXPECT_GT(t[545 - 310], 70);
    EXPECT_LT(t[420 - 310], 10);
    h.sim.control("sample security-paper");
    const auto dull = spectrumOf(h.ask("FS10000"));
    h.sim.control("sample uv-glass");
    const auto bright = spectrumOf(h.ask("FS10000"));
    EXPECT_LT(dull[450 - 310] * 10, bright[450 - 310]);
    h.sim.control("sample dark");
    for (double v : spectrumOf(h.ask("FS20000")))
        EXPECT_LT(v, 0.5);
}

TEST(SimModel, ColourSlopesScaleTheReportedRgb) {
    Harness h;
    h.sim.control("sample uv-glass");
    auto rgb = [&]() {
        const QByteArray l = Harness::find(h.ask("FS10000"), "rgb");
        return std::array<double, 3>{decv(cols(l, 6, 13)), decv(cols(l, 16, 23)), decv(cols(l, 26, 33))};
    };
    const auto base = rgb();
    h.ask("EP 70054 30D4"); // red slope 12500 = 1.25
    const auto scaled = rgb();
    // One percent plus a fixed 0.002 keeps the rounding of the printed digits from failing small
    // values: for a base of 0.4 the margin is 0.006. Green is compared as well, to show that the
    // red slope leaves it alone.
    EXPECT_NEAR(scaled[0], base[0] * 1.25, std::fabs(base[0]) * 0.01 + 0.002);
    EXPECT_NEAR(scaled[1], base[1], std::fabs(base[1]) * 0.01 + 0.002);
}

TEST(SimModel, RecordsGoIntoTheMemory) {
    Harness h;
    const int before = static_cast<int>(h.sim.state().memory.size());
    h.ask("KR 100");
    h.ask("KR 200");
    EXPECT_EQ(h.sim.state().memory.size(), before + 2);
    const QList<QByteArray> dump = h.ask("MR");
    // The dump frames the records with a header and an end line, so the old count plus two new
    // records gives before + 4, and an emptied memory gives 2.
    EXPECT_EQ(dump.size(), before + 4);
    EXPECT_EQ(h.ask("MD"), QList<QByteArray>{"DATA MEMORY DELETED"});
    EXPECT_EQ(h.ask("MR").size(), 2);
}

} // namespace
