// Every reply is checked at the character columns the program reads it from.

#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace simtest;
using namespace orbane::sim;

namespace {

// The serial and the device name are compared as text, so their padding counts; the unit id goes
// through decv(), which trims blanks and leaves its padding free.
TEST(SimLayout, BannerFieldsStandAtTheirColumns) {
    Harness h;
    h.sim.state().setFactoryWord(ee::SERIAL, 4711);
    h.sim.state().setFactoryWord(ee::UNIT_ID, 250);
    // The name is one 16-bit word with the first character in the high byte: 'Q' * 256 + 'X' is
    // 0x5158 and has to be sent as QX.
    h.sim.state().setUserWord(ee::DEVNAME, ('Q' << 8) | 'X');
    const QByteArray b = Harness::find(h.ask("I"), "ORBA NE");
    ASSERT_FALSE(b.isEmpty());
    EXPECT_EQ(cols(b, 9, 14), QByteArray("04.21a"));
    EXPECT_EQ(cols(b, 18, 22), QByteArray("04711"));
    EXPECT_EQ(cols(b, 24, 25), QByteArray("QX"));
    EXPECT_EQ(decv(cols(b, 27, 31)), 250);
}

TEST(SimLayout, BatteryLine) {
    Harness h;
    h.sim.control("battery 3377");
    h.sim.control("temperature 31.25");
    const QByteArray l = Harness::find(h.ask("B"), "Battery");
    EXPECT_EQ(decv(cols(l, 9, 13)), 3377);
    EXPECT_DOUBLE_EQ(decv(cols(l, 32, 37)), 31.25);
}

TEST(SimLayout, SpectralBlockCarriesTheWholeSpectrumInItsColumns) {
    Harness h;
    h.sim.control("sample glass-g9");
    const QList<QByteArray> lines = h.ask("FS10000");
    const QByteArray head = Harness::find(lines, "STARTSPC");
    ASSERT_FALSE(head.isEmpty());
    EXPECT_EQ(cols(head, 10, 11), QByteArray("01"));
    EXPECT_TRUE(head.contains("F365"));
    EXPECT_GT(decv(cols(head, 31, 42)), 0);
    EXPECT_GT(decv(cols(head, 46, 57)), 0);

    // Ten points per SPC line, first wavelength in 6-8, values of 8 hex digits from column 9.
    std::vector<double> spectrum(571, -1);
    int spcLines = 0;
    for (const QByteArray &l : lines) {
        if (!l.startsWith("SPC"))
            continue;
        ++spcLines;
        // Eight characters of prefix and ten values of 8 digits make 88. A wrong length has to end
        // the test, because cols() would return cut or empty fields that hexv() turns into wrong
        // numbers or 0.
        ASSERT_EQ(l.size(), 8 + 80) << l.constData();
        const unsigned first = hexv(cols(l, 6, 8));
        for (int k = 0; k < 10; ++k) {
            const unsigned nm = first + static_cast<unsigned>(k);
            // 58 lines of ten points run from 310 to 889 nm, but the spectrum ends at 880. Of the
            // line that starts at 880 only k = 0 is kept; k = 1 would write to index 571, one past
            // the end.
            if (nm <= 880)
                spectrum[nm - 310] = hexv(cols(l, 9 + 8 * k, 16 + 8 * k)) / 100000.0;
        }
    }
    EXPECT_EQ(spcLines, 58);
    // The vector starts at -1 and hexv() is unsigned, so a negative value here can only be a
    // wavelength that no line delivered.
    for (double v : spectrum)
        ASSERT_GE(v, 0);
    // The green reference glass peaks near 540 nm.
    const auto top = std::max_element(spectrum.begin() + (400 - 310), spectrum.begin() + (700 - 310));
    // The index plus 310 gives the wavelength, so 540 nm is index 230. Only 400 to 699 nm is
    // searched, so light outside that range cannot be taken for the peak.
    EXPECT_NEAR(310 + (top - spectrum.begin()), 540, 3);

    const QByteArray peak = Harness::find(lines, "Peak");
    ASSERT_FALSE(peak.isEmpty());
    EXPECT_EQ(decv(cols(peak, 5, 6)), 1);
    EXPECT_NEAR(decv(cols(peak, 22, 26)), 540, 3);
    EXPECT_NEAR(decv(cols(peak, 10, 17)), *top, *top * 0.02);
    // The four positions around the peak have to be nested: columns 49-53 <= 33-37 < peak < 42-46
    // <= 56-60.
    EXPECT_LT(decv(cols(peak, 33, 37)), decv(cols(peak, 22, 26)));
    EXPECT_GT(decv(cols(peak, 42, 46)), decv(cols(peak, 22, 26)));
    EXPECT_LE(decv(cols(peak, 49, 53)), decv(cols(peak, 33, 37)));
    EXPECT_GE(decv(cols(peak, 56, 60)), decv(cols(peak, 42, 46)));
    EXPECT_EQ(decv(cols(peak, 75, 79)), 100);

    for (const char *marker : {"XYZ", "rgb", "FQM"}) {
        const QByteArray l = Harness::find(lines, marker);
        ASSERT_FALSE(l.isEmpty()) << marker;
        // A blank field converts to 0, so asking for a nonzero first value also proves that it is
        // there; the other two only have to hold some text.
        EXPECT_NE(decv(cols(l, 6, 13)), 0) << marker;
        EXPECT_FALSE(cols(l, 16, 23).trimmed().isEmpty()) << marker;
        EXPECT_FALSE(cols(l, 26, 33).trimmed().isEmpty()) << marker;
    }
    const QByteArray end = Harness::find(lines, "ENDSPC");
    EXPECT_EQ(decv(cols(end, 10, 14)), 2450); // hundredths of a degree
    EXPECT_GT(decv(cols(end, 17, 24)), 0);
    EXPECT_EQ(hexv(cols(end, 27, 30)), 7u);
    // mid() returns fewer characters when a line ends early, so a size of 4 proves that the line
    // reaches column 36.
    EXPECT_EQ(cols(end, 33, 36).size(), 4);
    EXPECT_EQ(lines.last(), QByteArray("FSFINISH"));
}

TEST(SimLayout, PhosphorescenceSendsTwoCurvesPerLine) {
    Harness h;
    h.sim.control("sample phosphor");
    const QList<QByteArray> lines = h.ask("FP1050A01");
    int sph = 0;
    double during = 0, after = 0;
    for (const QByteArray &l : lines) {
        if (!l.startsWith("SPH"))
            continue;
        ++sph;
        // Only the line that names 520 nm (208 hex) is read. If none does, both values stay 0 and
        // the checks after the loop fail.
        if (hexv(cols(l, 8, 10)) == 520) {
            during = hexv(cols(l, 11, 18)) / 1e5;
            after = hexv(cols(l, 19, 26)) / 1e5;
        }
    }
    EXPECT_EQ(sph, 58);
    EXPECT_GT(during, 100);
    EXPECT_GT(after, 0);
    EXPECT_LT(after, during); // the glow fades after the excitation
}

TEST(SimLayout, CviBlockHas288PointsWithTheirIntegrationSteps) {
    Harness h;
    const QList<QByteArray> lines = h.ask("FC2");
    const QByteArray start = Harness::find(lines, "STARTCVI");
    EXPECT_EQ(decv(cols(start, 10, 12)), 4);
    int n = 0;
    double lastNm = 0;
    for (const QByteArray &l : lines) {
        if (!l.startsWith("CVi"))
            continue;
        ++n;
        const double nm = decv(cols(l, 5, 12));
        // Starting from 0, each wavelength must be greater than the one before, so a repeated or
        // swapped point fails.
        EXPECT_GT(nm, lastNm);
        lastNm = nm;
        EXPECT_GE(decv(cols(l, 13, 26)), 0);
        EXPECT_LE(hexv(cols(l, 28, 29)), 15u);
    }
    EXPECT_EQ(n, 288);
    EXPECT_NEAR(lastNm, 880, 1);
    EXPECT_EQ(lines.last(), QByteArray("ENDCVI"));
}

TEST(SimLayout, PointByPointMeasurementEndsWithItsColourLine) {
    Harness h;
    h.sim.control("sample white");
    const QList<QByteArray> lines = h.ask("FI20000020"); // VIS, curve 00, channel 0, no zero, power 020
    const QByteArray c = lines.last();
    ASSERT_TRUE(c.startsWith("CVXYZ")) << c.constData();
    EXPECT_NEAR(decv(cols(c, 18, 25)), 105, 4);   // Y of a white tile
    EXPECT_NEAR(decv(cols(c, 58, 63)), 99.5, 2);  // L
    EXPECT_GT(decv(cols(c, 83, 94)), 0);          // intensity
    EXPECT_EQ(decv(cols(c, 147, 148)), 5);        // IT
    EXPECT_EQ(cols(c, 167, 181), QByteArray("MEAS 0000000001"));
    // The colour line is the last of the reply, so this marker comes before it. find() compares
    // only the beginning of a line; equality adds that nothing follows the marker.
    EXPECT_EQ(Harness::find(lines, "ENDCVI"), QByteArray("ENDCVI"));
}

TEST(SimLayout, StoredRecordsFillTheirFields) {
    Harness h;
    h.sim.control("sample white");
    // The digits after KR decide the kind of record: 200 and 100 are answered with MKR, 110 with
    // MKB and 123 with MKD.
    const QByteArray mkr = Harness::find(h.ask("KR 200"), "MKR");
    ASSERT_FALSE(mkr.isEmpty());
    EXPECT_EQ(cols(mkr, 6, 6), QByteArray("2"));
    // X, Y, Z, L, a, b at 9 + 9m; a white tile is light and neutral.
    EXPECT_NEAR(decv(cols(mkr, 36, 41)), 99.5, 1.5); // L*
    EXPECT_NEAR(decv(cols(mkr, 45, 51)), 0, 3);
    EXPECT_NEAR(decv(cols(mkr, 54, 60)), 0, 3);
    EXPECT_GT(decv(cols(mkr, 63, 69)), 0);
    EXPECT_GT(decv(cols(mkr, 90, 97)), 0);
    EXPECT_EQ(decv(cols(mkr, 144, 148)), 2450);

    h.sim.control("sample glass-b");
    const QByteArray uv = Harness::find(h.ask("KR 100"), "MKR");
    EXPECT_NEAR(decv(cols(uv, 110, 112)), 405, 3);
    EXPECT_GT(decv(cols(uv, 114, 119)), 100);

    const QByteArray mkd = Harness::find(h.ask("KR 123"), "MKD");
    ASSERT_FALSE(mkd.isEmpty());
    EXPECT_EQ(mkd.at(8), '3'); // reference digit in column 9
    EXPECT_GT(decv(cols(mkd, 171, 177)), 0);
    const QByteArray mkb = Harness::find(h.ask("KR 110"), "MKB");
    ASSERT_FALSE(mkb.isEmpty());
    EXPECT_GT(decv(cols(mkb, 136, 142)), 0);
    EXPECT_EQ(decv(cols(mkb, 107, 111)), 2450);
}

// Decodes one "MD" record the way the memory dump is documented and compares it with the stored record.
TEST(SimLayout, MemoryDumpPacksRecordsAndSpectra) {
    Harness h;
    const auto &memory = h.sim.state().memory;
    // The loop below runs over the stored records, so with an empty memory it would check nothing
    // and still pass.
    ASSERT_GE(memory.size(), 2);
    const QList<QByteArray> lines = h.ask("MR");
    ASSERT_EQ(lines.first().left(7), QByteArray("MBUFFER"));
    // The header carries only the upper 16 bits of the 32-bit value, with the rest zero:
    // 0x00012345 would be sent as 00010000. Each record brings its own low half, compared below
    // with markeLow.
    EXPECT_EQ(hexv(cols(lines.first(), 10, 17)), h.sim.state().gmarke() & 0xFFFF0000u);
    EXPECT_EQ(lines.last(), QByteArray("ENDMBUFFER"));
    ASSERT_EQ(lines.size(), memory.size() + 2);
    for (int i = 0; i < memory.size(); ++i) {
        const QByteArray md = lines[i + 1];
        const StoredRecord &r = memory[i];
        ASSERT_TRUE(md.startsWith("MD"));
        const unsigned w1 = hexv(cols(md, 3, 6));
        EXPECT_EQ(w1 & 0xF, static_cast<unsigned>(r.mode));
        // One word holds the mode in bits 0-3 and the LED in bits 12-14: 2001 hex is LED 2 with
        // mode 1.
        EXPECT_EQ((w1 >> 12) & 7, static_cast<unsigned>(r.led));
        EXPECT_EQ(hexv(cols(md, 15, 18)), static_cast<unsigned>(r.markeLow));
        // The field is a 16-bit two's complement number. FFFE reads as 65534 and becomes -2 only
        // through the cast.
        EXPECT_EQ(static_cast<int16_t>(hexv(cols(md, 19, 22))), r.xyz[0]);
        EXPECT_EQ(hexv(cols(md, 87, 90)), static_cast<unsigned>(r.peakPos[0]));
        // The 32-bit value is sent low word first: 0002 in columns 99-102 and 0001 in 103-106 make
        // 65538.
        EXPECT_EQ(hexv(cols(md, 103, 106)) * 65536 + hexv(cols(md, 99, 102)), r.maxSignal);
        // Two samples in three bytes b0 b1 b2: s0 = (b2 div 16) * 256 + b0, s1 = (b2 mod 16) * 256 + b1.
        ASSERT_EQ(md.size(), 106 + 300 * 3);
        // Each group of six hex digits gives two 12-bit samples, so 150 groups hold all 300. For
        // 347815 the bytes are 34, 78 and 15: the upper digit of 15 completes 134 hex, the lower
        // one 578 hex.
        for (int k = 0; k < 150; ++k) {
            const QByteArray g = md.mid(106 + 6 * k, 6);
            const unsigned b0 = hexv(g.mid(0, 2)), b1 = hexv(g.mid(2, 2)), b2 = hexv(g.mid(4, 2));
            ASSERT_EQ((b2 / 16) * 256 + b0, static_cast<unsigned>(r.spectrum[2 * k])) << i << " " << k;
            ASSERT_EQ((b2 % 16) * 256 + b1, static_cast<unsigned>(r.spectrum[2 * k + 1])) << i << " " << k;
        }
    }
}

TEST(SimLayout, ScreenDumpHas96RowsOf25Bytes) {
    Harness h;
    const QList<QByteArray> lines = h.ask("S");
    ASSERT_EQ(lines.size(), 98);
    EXPECT_EQ(lines.first(), QByteArray("SCREEN"));
    EXPECT_EQ(lines.last(), QByteArray("ENDSCREEN"));
    // The frame: the bottom row (sent first) is all black, inner rows have both edge pixels set.
    EXPECT_EQ(lines[1], QByteArray(50, 'F'));
    const QByteArray inner = lines[40];
    ASSERT_EQ(inner.size(), 50);
    // A row is sent from right to left: the first byte holds the right edge in its highest bit,
    // the last byte the left edge in its lowest.
    EXPECT_TRUE(hexv(inner.left(2)) & 0x80);  // rightmost pixel
    EXPECT_TRUE(hexv(inner.right(2)) & 0x01); // leftmost pixel
}

TEST(SimLayout, AdcSeries) {
    Harness h;
    const QList<QByteArray> lines = h.ask("FA 5 1 0 020 000 000A");
    // The last argument, 000A, asks for ten samples; with ADCSTART and ADCEND that makes 12 lines.
    // Samples count from 0, so lines[5] carries number 4.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.first(), QByteArray("ADCSTART"));
    EXPECT_EQ(decv(cols(lines[5], 4, 7)), 4);
    EXPECT_FALSE(cols(lines[5], 9, 16).trimmed().isEmpty());
    EXPECT_EQ(lines.last(), QByteArray("ADCEND"));
}

TEST(SimLayout, LedPowerCalibrationReply) {
    Harness h;
    const QByteArray l = Harness::find(h.ask("CU1"), "CALLEDPOWER");
    EXPECT_EQ(cols(l, 16, 19).size(), 4);
    const int pwr = cols(l, 16, 19).toInt();
    EXPECT_GT(pwr, 0);
    // The calibration has to store its result as well as report it, so the reply is compared with
    // the factory word it leaves behind.
    EXPECT_EQ(h.sim.state().factoryWord(ee::MAXPWR365), pwr);
    EXPECT_GT(decv(cols(l, 22, 37)), 0);
    EXPECT_GT(decv(cols(l, 40, 55)), 0);
}

} // namespace
