// The reference-glass procedures against orbane-sim: each glass under its peak window, the commands in
// the instrument's order, the peak window kept in the instrument and used by its peak search, the
// white measurement with the D65 curve, and an instrument that stays silent.

#include "sessionfixture.h"

#include "acquisition/spectralreader.h"
#include "link/eeprommap.h"
#include "verify/referenceglass.h"

#include <QElapsedTimer>

using namespace orbane;
using namespace orbane::verify;

namespace {

class ReferenceGlass : public SimSessionTest {
protected:
    // The commands the simulator received since it was last asked.
    QStringList received() { return sim.received(); }
    // The word the simulator holds, read with a fresh "EG" into a cleared image place.
    std::optional<int> simWord(int item) {
        ORBANE.USEREE.set(item, std::int16_t(-12345));
        if (!link().readUserWord(item))
            return std::nullopt;
        return ORBANE.USEREE[item];
    }
    // A measured curve in one of the main chart's spectrum series.
    static bool hasCurve(const ChartModel &c) {
        for (int i = 0; i < acquisition::SpectralReader::PEAKSERIES(c); ++i)
            if (!c.series(i).points.isEmpty())
                return true;
        return false;
    }
    void sample(const char *name) { ASSERT_TRUE(sim.control(QByteArray("sample ") + name).contains("ok")); }
};

TEST_F(ReferenceGlass, EachGlassGivesItsPeakAfterItsCommandsInOrder) {
    struct Case {
        Glass glass;
        const char *sample;
        int peakNm;
    };
    const Case cases[] = {{Glass::B, "glass-b", 405}, {Glass::G9, "glass-g9", 540}, {Glass::R7, "glass-r7", 610}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        sample(c.sample);
        received();
        const GlassInfo &info = glassInfo(c.glass);
        const GlassResult r = measureGlass(session(), c.glass);
        ASSERT_TRUE(r) << r.text().toStdString();
        EXPECT_TRUE(r.spectrumArrived);
        EXPECT_TRUE(r.unconfirmed.isEmpty()) << r.unconfirmed.join(u',').toStdString();
        EXPECT_NEAR(r.position, c.peakNm, 3);
        EXPECT_EQ(r.positionText, QString::number(r.position) + QStringLiteral("nm"));
        EXPECT_GT(r.height, 100);
        EXPECT_TRUE(r.heightText.endsWith(QLatin1String("AU")) && r.heightText.size() > 4);
        const QStringList expected{
            QStringLiteral("EH1"),
            QStringLiteral("EP 57F12 %1").arg(info.firstPeakNm, 4, 16, QLatin1Char('0')).toUpper(),
            QStringLiteral("EP 57F16 %1").arg(info.maxPeaks, 4, 16, QLatin1Char('0')).toUpper(),
            QStringLiteral("FS10000")};
        EXPECT_EQ(received(), expected);
        // The spectrum and its peak drawn in the main chart, shown on the VIS range.
        const ChartModel &chart = session().ResChart;
        EXPECT_TRUE(hasCurve(chart));
        EXPECT_FALSE(chart.series(acquisition::SpectralReader::PEAKSERIES(chart)).points.isEmpty());
        EXPECT_EQ(chart.bottom.minimum, 400);
        EXPECT_EQ(chart.bottom.maximum, 700);
    }
}

TEST_F(ReferenceGlass, AfterR7TheInstrumentKeepsItsPeakWindowAndSearchesFromIt) {
    sample("glass-g9");
    ASSERT_TRUE(measureGlass(session(), Glass::G9)); // 450 nm / 4 first, so R7 has to change both
    sample("glass-r7");
    ASSERT_TRUE(measureGlass(session(), Glass::R7));
    EXPECT_EQ(simWord(link::EE_FIRSTPEAK), 540);
    EXPECT_EQ(simWord(link::EE_MAXPEAKNUM), 3);
    // Glass B's emission at 405 nm lies below the R7 window: the instrument reports no peak there.
    sample("glass-b");
    ORBANE.Peaks.fill(TPeak{});
    ASSERT_TRUE(measure("FS10000"));
    for (int k = 1; k <= 5; ++k)
        EXPECT_TRUE(ORBANE.Peaks[k].Pos == 0 || ORBANE.Peaks[k].Pos >= 540) << k << ": " << ORBANE.Peaks[k].Pos;
    // Under its own window the same glass shows it.
    const GlassResult b = measureGlass(session(), Glass::B);
    ASSERT_TRUE(b);
    EXPECT_NEAR(b.position, 405, 3);
    EXPECT_EQ(ORBANE.Peaks[2].Pos, 0); // one peak at most: the R7 window's others are gone
}

TEST_F(ReferenceGlass, WhiteMeasurementDrawsTheD65CurveBesideTheSpectrum) {
    sample("white");
    received();
    const WhiteResult r = measureD65(session());
    ASSERT_TRUE(r) << r.text().toStdString();
    EXPECT_TRUE(r.spectrumArrived);
    EXPECT_EQ(received(), QStringList{QStringLiteral("FS20000")});
    const ChartModel &c = session().ResChart;
    const ChartSeries &d65 = c.series(acquisition::SpectralReader::CIESERIES(c));
    ASSERT_EQ(d65.points.size(), 481);
    EXPECT_TRUE(d65.active && d65.inLegend);
    EXPECT_EQ(d65.points.first().x(), 300);
    EXPECT_EQ(d65.points.last().x(), 780);
    // The illuminant is about 100 at 560 nm.
    EXPECT_NEAR(d65.points[260].y(), 100.0, 5.0);
    // The whole illuminant fits under the left axis (it rises above the white tile's 1.05 x MaxVIS).
    double top = 0;
    for (const QPointF &p : d65.points)
        top = std::max(top, p.y());
    EXPECT_GE(c.shownLeftMaximum(), top);
    EXPECT_TRUE(hasCurve(c));
    // Peaks off: no peak area drawn.
    EXPECT_TRUE(c.series(acquisition::SpectralReader::PEAKSERIES(c)).points.isEmpty());
}

TEST_F(ReferenceGlass, SilentInstrumentEndsWithinTheTimeOutsWithoutTheEarlierGlassesPeak) {
    sample("glass-b");
    const GlassResult before = measureGlass(session(), Glass::B);
    ASSERT_TRUE(before && before.spectrumArrived);
    link().setTimeScale(0.1);
    ASSERT_TRUE(sim.control("fault noreply 4").contains("ok"));
    QElapsedTimer t;
    t.start();
    const GlassResult r = measureGlass(session(), Glass::R7);
    const qint64 budget = static_cast<qint64>((3 * kReplyMs + kSpectrumMs) * 0.1) + 3000;
    EXPECT_LT(t.elapsed(), budget);
    EXPECT_TRUE(r) << r.text().toStdString(); // missing replies are not failures
    EXPECT_FALSE(r.spectrumArrived);
    EXPECT_EQ(r.unconfirmed,
              (QStringList{QStringLiteral("EH1"), QStringLiteral("EE_FIRSTPEAK"), QStringLiteral("EE_MAXPEAKNUM")}));
    // Nothing arrived: the labels say so instead of repeating glass B's peak.
    EXPECT_EQ(r.position, 0);
    EXPECT_NE(r.positionText, before.positionText);
    EXPECT_EQ(r.positionText, QStringLiteral("0nm"));
}

} // namespace
