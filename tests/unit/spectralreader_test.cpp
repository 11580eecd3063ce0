// The spectral reader on hand-made lines: columns, bounds, curve selection and malformed blocks.

#include "fake_transport.h"

#include "records/chartmodel.h"
#include "records/devicerecords.h"
#include "acquisition/spectralreader.h"
#include "link/devicelink.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane;
using namespace orbane::acquisition;

namespace {

// Builds a line as the reader expects it: a three-digit hex wavelength, then ten eight-digit hex
// values for consecutive nanometres, each scaled by 100000. spcLine(500, 1.5) starts with "SPC
// 1F4000249F0", since 1.5 becomes 150000, and its tenth value stands for 10.5 at 509 nm. Values
// must not be negative, or the unsigned cast would give more than eight digits.
QByteArray spcLine(int firstNm, double value) {
    QByteArray l = "SPC  " + QByteArray::number(firstNm, 16).toUpper().rightJustified(3, '0');
    for (int k = 0; k < 10; ++k)
        l += QByteArray::number(static_cast<qulonglong>(std::llround((value + k) * 100000)), 16)
                 .toUpper()
                 .rightJustified(8, '0');
    return l + "\r\n";
}

// The fields sit in fixed columns: code and mode are filled up to 30 characters, then the UV
// integral takes the next twelve. A mode text that ran past the 30 would push the numbers out of
// place.
QByteArray header(const char *code, const char *mode, const char *uv = "       2.000") {
    QByteArray l = "STARTSPC " + QByteArray(code) + " " + QByteArray(mode);
    l = l.leftJustified(30, ' ') + QByteArray(uv).rightJustified(12) + "   " + QByteArray("       1.960");
    return l + "\r\n";
}

const QByteArray kEnd = "ENDSPC    2450    0.1197  0007  0006    0.0       1\r\n";

class Reader : public ::testing::Test {
protected:
    // The record is global state shared by the tests, so it is reset before each one. GCurve
    // starts at -1, which is no series: data lines are ignored until a header picks a curve.
    void SetUp() override {
        resetDeviceState();
        fake = FakeTransport::attach(link);
        link.openPort();
        reader.targets.mainChart = &main;
        reader.targets.freqChart = &freq;
        reader.targets.linkChart = &linkChart;
        link.setCurveParser(&reader);
        link.CChart = &main;
        link.GCurve = -1;
    }
    link::TRSFrm link;
    FakeTransport *fake = nullptr;
    // Takes the link declared above, so link has to stay before it in this class: members are
    // built in declaration order.
    SpectralReader reader{link};
    ChartModel main{QStringLiteral("ResChart"), 26};
    ChartModel freq{QStringLiteral("FreqChart"), 2};
    ChartModel linkChart{QStringLiteral("RSChart"), 22};
};

TEST_F(Reader, BlockFillsRecordChartAndLabels) {
    QSignalSpy label(&reader, &SpectralReader::integrationLabel);
    QSignalSpy ended(&reader, &SpectralReader::blockEnded);
    fake->feed(header("01", "F365 Fluor. IT07"));
    EXPECT_TRUE(link.SPCON);
    EXPECT_EQ(link.GCurve, 1);
    EXPECT_EQ(ORBANE.MODE, 1);
    EXPECT_TRUE(UVINT);
    EXPECT_NEAR(static_cast<double>(UVINTEGRAL), 2.0 / 0.98, 1e-9);
    EXPECT_EQ(main.series(1).title, QStringLiteral("1F365 Fluor. "));
    fake->feed(spcLine(0x1F4, 1.5));
    // An SPC line with first wavelength 0x1F4 stores indices 190..199 (500..509 nm).
    EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.Spektrum[1][190]), 1.5);
    EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.Spektrum[1][199]), 10.5);
    EXPECT_EQ(ORBANE.Spektrum[1][200], 0);
    EXPECT_EQ(main.series(1).points.size(), 10);
    fake->feed(spcLine(0x370, 2.0)); // 880..889 nm: drawn, but only 880 has a place in the row
    EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.Spektrum[1][570]), 2.0);
    EXPECT_EQ(main.series(1).points.size(), 20);
    fake->feed("Peak 1 1   1335.0      505        502      508    500    509                100\r\n");
    EXPECT_EQ(ORBANE.Peaks[1].Pos, 505);
    EXPECT_EQ(ORBANE.Peaks[1].Proc, 100);
    const int peakSeries = SpectralReader::PEAKSERIES(main);
    EXPECT_EQ(main.series(peakSeries).title, QStringLiteral("Peak 505"));
    ASSERT_EQ(main.series(peakSeries).marks.size(), 1);
    EXPECT_EQ(main.series(peakSeries).marks[0].second, QStringLiteral("1335AU\n505nm"));
    fake->feed("XYZ     31.540    32.970    59.000\r\n");
    EXPECT_DOUBLE_EQ(ORBANE.XYZ[2], 59.0);
    fake->feed(kEnd);
    EXPECT_FALSE(link.SPCON);
    EXPECT_EQ(ORBANE.Temp, 2450);
    EXPECT_EQ(ORBANE.IT, 7);
    EXPECT_EQ(main.series(1).penWidth, 2);
    ASSERT_EQ(label.count(), 1);
    EXPECT_TRUE(label[0][0].toString().startsWith(QStringLiteral("IT:")));
    EXPECT_TRUE(label[0][0].toString().endsWith(QStringLiteral("24.50\u00B0C")));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(freq.series(0).points.size(), 20); // the photon-density curve of an F365 block
    fake->feed("FSFINISH\r\n");
    EXPECT_TRUE(link.FSFinish); // the dispatcher sees it too
}

TEST_F(Reader, WhiteLedCurvesAreDrawnOnlyInsideTheVisibleRange) {
    fake->feed(header("02", "VIS Reflect. IT04"));
    // Covers 385 to 394 nm, of which the chart takes 390 to 394. The next line covers 705 to 714
    // nm and is drawn up to 709.
    fake->feed(spcLine(385, 50));
    fake->feed(spcLine(705, 60));
    EXPECT_EQ(ORBANE.LED[2], 2);
    EXPECT_EQ(main.series(2).points.size(), 5 + 5); // 390..394 and 705..709
    EXPECT_EQ(main.series(2).points.first().x(), 390);
    EXPECT_EQ(main.series(2).points.last().x(), 709);
    EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.spectrumPoint(2, 385)), 50); // the record keeps all
    EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.spectrumPoint(2, 714)), 69);
}

TEST_F(Reader, ZeroUvIntegralAndCyclicCurves) {
    fake->feed(header("00", "F256 Fluor. IT09", "       0.000"));
    // With 0 in the header the result is the same as for an integral of 1.
    EXPECT_NEAR(static_cast<double>(UVINTEGRAL), 1 / 0.98, 1e-12);
    // In cyclic mode the header's own code, 00 here, no longer picks the curve: each header moves
    // on by one and wraps after 14, so starting from 13 gives 14, 0 and 1.
    reader.zyklisch = true;
    link.GCurve = 13;
    QList<int> curves;
    for (int i = 0; i < 3; ++i) {
        fake->feed(header("00", "F256 Fluor. IT09"));
        curves << link.GCurve;
        fake->feed(kEnd);
    }
    EXPECT_EQ(curves, (QList<int>{14, 0, 1}));
}

TEST_F(Reader, MalformedBlocksNeverCrashAndKeepWhatArrived) {
    fake->feed(spcLine(0x1F4, 1.0)); // no header: current GCurve (-1) is not a series: ignored
    EXPECT_EQ(ORBANE.Spektrum[0][190], 0);
    fake->feed(header("01", "F365 Fluor. IT07"));
    EXPECT_EQ(reader.damagedPoints, 0);
    fake->feed("SPC  1F4000186A0000\r\n");        // truncated
    fake->feed("SPC  1FE0001ZZ9F0000186A0\r\n");  // non-hex digits read as 0
    EXPECT_GE(reader.damagedPoints, 2) << "a calibration must be able to refuse this block";
    fake->feed(header("01", "F365 Fluor. IT07")); // second header before ENDSPC
    EXPECT_EQ(reader.damagedPoints, 0) << "counted per block";
    // 0x200 is 512 nm, index 202. This good value is looked up again further down, to show that
    // none of the broken lines in between overwrote it.
    fake->feed(spcLine(0x200, 3.0));
    EXPECT_EQ(reader.damagedPoints, 0);
    fake->feed("SPC  FFF00000001\r\nSPC  \r\nSPH\r\nPeak 9\r\nPeak -3 1 xx\r\n");
    fake->feed("STARTCVI   4  4  4\r\n");
    fake->feed("CVi0  400.00       100.000 04\r\n");
    EXPECT_EQ(reader.damagedPoints, 0);
    for (const char *bad : {"CVi0  401.00           nan 04\r\n", "CVi0  402.00        12x.40 04\r\n",
                            "CVi0  403.00     1e999999 04\r\n", "CVi0  404.0\r\n"}) {
        // Comparing with the count just before makes each bad line prove its own rise; a shared
        // total could hide one that went unnoticed.
        const int before = reader.damagedPoints;
        fake->feed(bad);
        EXPECT_GT(reader.damagedPoints, before) << bad;
    }
    fake->feed("CVi F  -12345.0     1e999999 ZZ\r\n");
    // Colour lines: a field that is not wholly a number is no value, never the number it starts with.
    for (const char *tag : {"XYZ", "rgb", "FQM"}) {
        fake->feed(QByteArray(tag).leftJustified(5, ' ') + "  31.540    32,97x    59.000\r\n");
        const auto &a = tag[0] == 'X' ? ORBANE.XYZ : tag[0] == 'r' ? ORBANE.RGB : ORBANE.FQM;
        EXPECT_DOUBLE_EQ(a[0], 31.54) << tag;
        // NaN marks the unreadable field, and its neighbours keep their values. The check needs
        // isnan, as NaN is equal to nothing, itself included.
        EXPECT_TRUE(std::isnan(a[1])) << tag;
        EXPECT_DOUBLE_EQ(a[2], 59.0) << tag;
    }
    EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.Spektrum[1][202]), 3.0);
    link.RxMemo().clear();
    // No end line was sent, so the disconnect itself has to leave SPCON cleared.
    fake->pull(QStringLiteral("cut")); // block cut by a disconnect
    EXPECT_FALSE(link.SPCON);
    EXPECT_GE(main.series(1).points.size(), 10); // what arrived stays visible
    EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.Spektrum[1][202]), 3.0);
}

// Regression: the last CVI curve was not kept once the averaging store held 30 curves.
TEST_F(Reader, CviBlocksGoToTheLinkChartAndTheCurveStore) {
    link.CChart = &linkChart;
    // Feeds two blocks more than the store holds: the count has to stop at 30, and the last slot
    // still has to hold a curve. Each block runs from 400 to 689 nm, so index 287 is 687 nm with
    // the value 387.
    for (int round = 0; round < 32; ++round) {
        QByteArray block = "STARTCVI   4  4  4\r\n";
        for (int i = 0; i < 290; ++i)
            block += "CVi0" + QByteArray::number(400.0 + i, 'f', 2).rightJustified(8) +
                     QByteArray::number(100.0 + i, 'f', 3).rightJustified(14) + " 04\r\n";
        block += "ENDCVI\r\n";
        fake->feed(block);
    }
    EXPECT_EQ(CurveStat.count, 30);
    EXPECT_EQ(reader.CVICount, 290);
    EXPECT_DOUBLE_EQ(CurveStat.sum[29][287], 387.0);
    EXPECT_DOUBLE_EQ(ORBANE.CVI[287].nm, 687.0);
    EXPECT_EQ(ORBANE.W_IT[287], 4);
    EXPECT_FALSE(link.CVIOn);
    EXPECT_EQ(linkChart.series(SpectralReader::ITSERIES(linkChart)).points.size(), 288);
}

TEST(ChartModelTest, ChangesAreCoalesced) {
    ChartModel m(QStringLiteral("x"), 3);
    QSignalSpy changed(&m, &ChartModel::changed);
    for (int i = 0; i < 500; ++i)
        m.addPoint(0, i, i);
    m.addPoint(7, 1, 1); // not a series: ignored
    EXPECT_EQ(changed.count(), 0);
    // The signal is sent from the event loop, which first runs in this wait; until then the 500
    // points have raised nothing.
    EXPECT_TRUE(changed.wait(200));
    EXPECT_EQ(changed.count(), 1);
    // flush signals at once, even though no point was added since the last signal.
    m.flush();
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
