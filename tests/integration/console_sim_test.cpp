// The device-link console's series against the simulated instrument: the averaged F365 measurement
// with measurements that never arrive, the LED power sweep as the instrument receives it, and an
// instrument unplugged in the middle of the sweep.

#include "sessionfixture.h"

#include "acquisition/spectralreader.h"
#include "link/wait.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace orbane;

namespace {

class Console : public SimSessionTest {
protected:
    Console() : SimSessionTest({QStringLiteral("--reconnect-ms"), QStringLiteral("-1")}) {}

    // The commands the simulator received since it was last asked.
    QStringList received() { return sim.received(); }

    // Curve 1 of the device record as each F365 block ends.
    void recordBlocks() {
        QObject::connect(&session().reader(), &acquisition::SpectralReader::blockEnded, &session(),
                         [this](ChartModel *, int) {
                             QVector<double> row;
                             for (int nm = kSpectrumFirstNm; nm <= kSpectrumLastNm; ++nm)
                                 row << static_cast<double>(ORBANE.spectrumPoint(1, nm));
                             blocks << row;
                         });
    }

    QList<QVector<double>> blocks;
};

TEST_F(Console, Avg365WithOneMeasurementMissingSaysSoAndAveragesTheOthers) {
    link().setTimeScale(0.5); // the 1 s wait for a block to start becomes 500 ms
    recordBlocks();
    sim.control("fault noreply 1"); // the first "FS10000" is never answered
    session::Procedure p(QStringLiteral("AVG365"));
    const session::Avg365Result r = session().AVG365(p, 3, 4, QStringLiteral("avg"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.arrived, 2);
    EXPECT_EQ(r.error, QStringLiteral("AVG365: 1 of 3 measurements did not arrive; the average is over 2"));
    ASSERT_EQ(blocks.size(), 2);

    const ChartSeries &s = session().ResChart.series(4);
    EXPECT_EQ(s.title, QStringLiteral("avg"));
    ASSERT_EQ(s.points.size(), kSpectrumPoints);
    double total = 0;
    for (int k = 0; k < kSpectrumPoints; ++k) {
        const double mean = (blocks[0][k] + blocks[1][k]) / 2;
        total += mean;
        ASSERT_NEAR(s.points[k].y(), mean, 1e-9) << k;
        ASSERT_EQ(s.points[k].x(), kSpectrumFirstNm + k);
        ASSERT_NEAR(static_cast<double>(ORBANE.spectrumPoint(1, kSpectrumFirstNm + k)), mean, 1e-9);
    }
    EXPECT_GT(total, 0); // the blocks filled curve 1: the average is over real spectra
    // The console chart was the target only for the series.
    EXPECT_EQ(link().CChart, &session().ResChart);
}

TEST_F(Console, Avg365WithNoMeasurementArrivedLeavesTheMainChartAndTheCurveUntouched) {
    link().setTimeScale(0.5);
    ChartModel &main = session().ResChart;
    main.addPoint(2, 500, 42);
    main.setTitle(2, QStringLiteral("before"));
    ORBANE.setSpectrumPoint(1, 500, 7);
    sim.control("fault noreply 2");
    session::Procedure p(QStringLiteral("AVG365"));
    const session::Avg365Result r = session().AVG365(p, 2, 2, QStringLiteral("avg"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.arrived, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("none of the 2 measurements arrived"))) << r.error.toStdString();
    ASSERT_EQ(main.series(2).points.size(), 1);
    EXPECT_EQ(main.series(2).points[0], QPointF(500, 42));
    EXPECT_EQ(main.series(2).title, QStringLiteral("before"));
    EXPECT_EQ(static_cast<double>(ORBANE.spectrumPoint(1, 500)), 7);
}

TEST_F(Console, PowerSweepUpToTwoSendsPowersZeroOneTwoAndDrawsEachSeries) {
    received();
    session::AdcRequest a;
    a.led = 5;
    a.channel = 10;
    a.count = 6;
    session::Procedure p(QStringLiteral("Test Pwr In"));
    const Result r = session().TestLEDPwrIn(p, a, 2);
    EXPECT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_EQ(received(), QStringList({QStringLiteral("FA 5 A 0 000 000 0006"), QStringLiteral("FA 5 A 0 001 000 0006"),
                                       QStringLiteral("FA 5 A 0 002 000 0006")}));
    // Each series went to the next curve of the console chart.
    const int last = link().GCurve;
    for (int back = 0; back < 3; ++back)
        EXPECT_EQ(session().RSChart.series((last - back + 19) % 19).points.size(), 6) << back;
}

TEST_F(Console, PowerSweepWhenTheInstrumentIsUnpluggedEndsWithAClearMessage) {
    session::AdcRequest a;
    a.count = 5; // 7 lines per series: the cable goes in the middle of the second
    sim.control("fault disconnect 10");
    session::Procedure p(QStringLiteral("Test Pwr In"));
    QElapsedTimer t;
    t.start();
    const Result r = session().TestLEDPwrIn(p, a, 20);
    EXPECT_LT(t.elapsed(), 8000); // not 19 more time-outs of 10 s
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Test Pwr In: the port was lost at power 1"))) << r.error.toStdString();
    EXPECT_FALSE(link().isOpen());
    EXPECT_FALSE(session().busy());
}

} // namespace
