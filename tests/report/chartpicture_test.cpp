#include "report/chartpicture.h"

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::report;

namespace {

// Pixels of exactly this colour in the rows [top, bottom).
int countColour(const QImage &img, QRgb colour, int top = 0, int bottom = -1) {
    if (bottom < 0)
        bottom = img.height();
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

void fill(ChartModel &chart, int i, double height) {
    for (int x = 380; x <= 720; x += 2)
        chart.addPoint(i, x, (x >= 450 && x <= 650) ? height : 0);
}

TEST(ChartPicture, DrawsActiveSeriesWithTransparencyAndLegend) {
    ChartModel chart(QStringLiteral("verify"), 3);
    ChartSeries &area = chart.series(0);
    area.kind = ChartSeries::Area;
    area.colour = 0xff0000;
    area.transparency = 50;
    area.title = QStringLiteral("target");
    fill(chart, 0, 50);
    ChartSeries &line = chart.series(1);
    line.colour = 0x0000ff;
    line.penWidth = 2;
    line.title = QStringLiteral("measured");
    fill(chart, 1, 80);
    ChartSeries &hidden = chart.series(2);
    hidden.colour = 0x00ff00;
    hidden.active = false;
    hidden.title = QStringLiteral("hidden");
    fill(chart, 2, 90);

    ChartPictureOptions o;
    o.size = QSize(640, 400);
    o.yMax = 100;
    const QImage img = chartPicture(chart, o);
    ASSERT_EQ(img.size(), o.size);
    EXPECT_EQ(img.pixel(1, 1) & 0xffffff, 0xffffffu);
    // The area is filled half opaque over white; the inactive series is nowhere, not even in the legend.
    const int pink = countColour(img, qRgb(255, 127, 127)) + countColour(img, qRgb(255, 128, 128));
    EXPECT_GT(pink, 640 * 400 / 20);
    EXPECT_GT(countColour(img, qRgb(0, 0, 255)), 200);
    EXPECT_EQ(countColour(img, qRgb(0, 255, 0)), 0);
    // The legend below the plot shows a swatch of each series in it.
    EXPECT_GT(countColour(img, qRgb(0, 0, 255), 360), 0);
    EXPECT_GT(countColour(img, qRgb(255, 0, 0), 360), 0);

    // Taken out of the legend, the line's swatch goes.
    line.inLegend = false;
    const QImage without = chartPicture(chart, o);
    EXPECT_EQ(countColour(without, qRgb(0, 0, 255), 360), 0);
    EXPECT_GT(countColour(without, qRgb(0, 0, 255)), 200);
}

TEST(ChartPicture, LeftAxisFollowsTheLargestValueWithoutAMaximum) {
    ChartModel chart(QStringLiteral("verify"), 1);
    chart.series(0).kind = ChartSeries::Area;
    chart.series(0).colour = 0xff0000;
    fill(chart, 0, 7);
    ChartPictureOptions o;
    o.size = QSize(400, 300);
    // Scaled to its own maximum, the plateau reaches the top of the plot: red outline near the frame top.
    const QImage img = chartPicture(chart, o);
    int topmostRed = img.height();
    for (int y = 0; y < img.height() && topmostRed == img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == 0xff0000u) {
                topmostRed = y;
                break;
            }
    EXPECT_LT(topmostRed, img.height() / 5);
    o.yMax = 70;
    const QImage low = chartPicture(chart, o);
    int lowTop = low.height();
    for (int y = 0; y < low.height() && lowTop == low.height(); ++y)
        for (int x = 0; x < low.width(); ++x)
            if ((low.pixel(x, y) & 0xffffff) == 0xff0000u) {
                lowTop = y;
                break;
            }
    EXPECT_GT(lowTop, low.height() / 2);
}

} // namespace
