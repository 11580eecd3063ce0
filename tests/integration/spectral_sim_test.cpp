// Whole measurements from the simulated instrument (in-process, --speed 0) through the link, the
// spectral reader and the analyses.

#include "../common/spin.h"

#include "acquisition/chartmodel.h"
#include "acquisition/devicerecords.h"
#include "acquisition/spectralreader.h"
#include "analysis/peakanalysis.h"
#include "analysis/phosphorescence.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "siminstrument.h"
#include "simport.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::acquisition;

namespace {

class Measure : public ::testing::Test {
protected:
    void SetUp() override {
        resetDeviceState();
        sim.setSpeed(0);
        sim.environment().noise = 0;
        link.setTransport(std::make_unique<link::DeviceTransport>(&port, QStringLiteral("demo")));
        ASSERT_TRUE(link.openPort());
        reader.targets.mainChart = &main;
        reader.targets.freqChart = &freq;
        reader.targets.linkChart = &linkChart;
        link.setCurveParser(&reader);
        link.CChart = &main;
    }
    // What a measurement button does: restart at the first curve, send, wait for the block.
    void measure(const QByteArray &command) {
        link.GCurve = -1;
        ORBANE.MaxVIS = 1;
        link.AcceptMKR = true;
        link.RSSendString(command, [this] { link.WaitFSCurve(); });
    }
    sim::SimInstrument sim;
    sim::SimPort port{&sim};
    link::TRSFrm link;
    SpectralReader reader{link};
    ChartModel main{QStringLiteral("ResChart"), 26};
    ChartModel freq{QStringLiteral("FreqChart"), 2};
    ChartModel linkChart{QStringLiteral("RSChart"), 22};
};

TEST_F(Measure, F365ArrivesAs571PointsWithPeaksColourAndPhotonDensity) {
    sim.control(QStringLiteral("sample glass-g9"));
    QString label;
    QObject::connect(&reader, &SpectralReader::integrationLabel, [&](const QString &t) { label = t; });
    measure(link::cmd::spectral(10000));
    ASSERT_TRUE(spinUntil([&] { return link.FSFinish; }));
    EXPECT_FALSE(link.SPCON);
    EXPECT_EQ(link.GCurve, 1);
    EXPECT_EQ(ORBANE.MODE, 1);
    // Every wavelength 310..880 arrived once and landed in its place of the record.
    QMap<int, double> drawn;
    for (const QPointF &p : main.series(1).points)
        drawn.insert(static_cast<int>(p.x()), p.y());
    for (int nm = 310; nm <= 880; ++nm) {
        ASSERT_TRUE(drawn.contains(nm)) << nm;
        EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.spectrumPoint(1, nm)), drawn[nm]) << nm;
    }
    EXPECT_GT(ORBANE.spectrumPoint(1, 540), 100);
    EXPECT_NEAR(ORBANE.Peaks[1].Pos, 540, 3);
    EXPECT_GT(main.series(SpectralReader::PEAKSERIES(main)).points.size(), 10);
    EXPECT_GT(ORBANE.XYZ[1], 0);
    EXPECT_TRUE(label.startsWith(QStringLiteral("IT:")));
    EXPECT_GT(freq.series(0).points.size(), 500);

    // The program's own peak search agrees with the instrument's.
    analysis::peaks::PeakSettings s;
    s.maxPeakNum = 0;
    analysis::peaks::PeakAnalysis a(s);
    analysis::PeakSpectrum S{};
    double top = 0;
    for (int i = 0; i < 571; ++i)
        top = std::max(top, static_cast<double>(ORBANE.Spektrum[1][i]));
    for (int i = 0; i < 571; ++i)
        S[static_cast<size_t>(i)] = ORBANE.Spektrum[1][i] / top;
    ASSERT_GE(a.AnalyzePeaks(S, 380 - 310, 750 - 310, 30), 1);
    EXPECT_NEAR(a.Peaks[0].Pos + 310, 540, 2);
}

TEST_F(Measure, AllOffRestartsAllOnAccumulates) {
    measure(link::cmd::spectral(0));
    ASSERT_TRUE(spinUntil([&] { return !link.SPCON && link.FSFinish; }));
    link.FSFinish = false;
    measure(link::cmd::spectral(0));
    ASSERT_TRUE(spinUntil([&] { return link.FSFinish; }));
    int curves = 0;
    for (int i = 0; i < 15; ++i)
        curves += !main.series(i).points.isEmpty();
    EXPECT_EQ(curves, 1);
    reader.zyklisch = true; // "ALL" on
    link.GCurve = 0;
    for (int k = 0; k < 2; ++k) {
        link.FSFinish = false;
        link.RSSendString(link::cmd::spectral(0), [this] { link.WaitFSCurve(); });
        ASSERT_TRUE(spinUntil([&] { return link.FSFinish; }));
    }
    curves = 0;
    for (int i = 0; i < 15; ++i)
        curves += !main.series(i).points.isEmpty();
    EXPECT_EQ(curves, 3);
}

TEST_F(Measure, PhosphorescenceIsAnalysedFromItsTwoCurves) {
    sim.control(QStringLiteral("sample phosphor"));
    link.CChart = &linkChart;
    link.RSSendString(link::cmd::phosphorescence("01"));
    ASSERT_TRUE(spinUntil([&] { return link.FSFinish; }));
    analysis::PHSpectrum F{}, D{};
    for (size_t i = 0; i < 571; ++i) {
        F[i] = ORBANE.Spektrum[0][static_cast<int>(i)];
        D[i] = ORBANE.Spektrum[1][static_cast<int>(i)];
    }
    EXPECT_GT(F[520 - 310], D[520 - 310]);
    EXPECT_GT(D[520 - 310], 0);
    analysis::PHSAnalysis a;
    a.PHSpektrumAnalysis(F, D, analysis::PHSAnalysis::integrationTimeMs(ORBANE.IT), 1);
    EXPECT_GT(a.PHSA[520 - 310], 0);
    EXPECT_GT(a.PHSB[520 - 310], 0);
    analysis::PHSpectrum early{}, late{};
    a.ReadPHSpektrum(early, 0.025);
    a.ReadPHSpektrum(late, 0.5);
    EXPECT_GT(early[520 - 310], late[520 - 310]);
}

TEST_F(Measure, PointByPointCurveFillsTheConsoleChart) {
    link.CChart = &linkChart;
    link.RSSendString(link::cmd::calibrationMeasurement(2), [this] { link.WaitCVICurve(); });
    ASSERT_TRUE(spinUntil([&] { return !link.CVIOn && reader.CVICount == 288; }));
    EXPECT_EQ(CurveStat.count, 1);
    EXPECT_GT(ORBANE.CVI[150].value, 0);
    EXPECT_NEAR(ORBANE.CVI[287].nm, 880, 1);
}

} // namespace
