// The wavelength calibration pages' data without an instrument: the sensor polynomial's curve for
// WLCalChart, the sensor sheet in the program folder, and the Lumilass peak table's targets and
// results in the user's decimal separator.

#include "calibration/wavelength.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::calibration;

namespace {

TEST(WavelengthCalibration, RedrawDrawsLambdaOfEveryPixelFromTheGridCells) {
    const struct {
        QStringList cells;
        int pixel;
        double nm;
    } cases[] = {
        {{"0", "1", "0", "0", "0", "0"}, 0, 0},
        {{"0", "1", "0", "0", "0", "0"}, 288, 288},
        // Decimal commas as pasted from the sheet; an empty cell counts 0.
        {{"306", "2,1147", "-4e-4", "", "", ""}, 100, 306 + 211.47 - 4},
        {{"300", "0", "0", "0", "0", "1e-10"}, 200, 300 + 1e-10 * 32e10},
    };
    for (const auto &c : cases) {
        ChartModel chart(QStringLiteral("WLCalChart"), 1);
        chart.addPoint(0, -1, -1); // an earlier drawing goes
        redrawWLCalChart(chart, c.cells);
        ASSERT_EQ(chart.series(0).points.size(), 289);
        EXPECT_EQ(chart.series(0).points.first().x(), 0);
        EXPECT_EQ(chart.series(0).points.last().x(), 288);
        EXPECT_NEAR(chart.series(0).points[c.pixel].y(), c.nm, 1e-9) << c.cells.join(u'|').toStdString();
        EXPECT_EQ(chart.title, QStringLiteral("wavelength calibration"));
        EXPECT_FALSE(chart.series(0).inLegend);
    }
    const QVector<QPointF> line = sensorWavelengthCurve({0, 1, 0, 0, 0, 0});
    for (const QPointF &p : line)
        EXPECT_EQ(p.x(), p.y());
}

TEST(WavelengthCalibration, SensorSheetIsFoundOnlyWhereItIs) {
    QTemporaryDir dir;
    const QString home = dir.path() + QLatin1Char('/');
    EXPECT_TRUE(sensorSheetPath(home).isEmpty());
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("Eichdaten-Sensoren/Sensorkalibration.xls"))); // a folder
    EXPECT_TRUE(sensorSheetPath(home).isEmpty());
    ASSERT_TRUE(QDir().rmdir(home + QStringLiteral("Eichdaten-Sensoren/Sensorkalibration.xls")));
    QFile f(home + QStringLiteral("Eichdaten-Sensoren/Sensorkalibration.xls"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(sensorSheetPath(home), f.fileName());
}

TEST(WavelengthCalibration, PeakTableTargetsAreNumbersInRangeAndResultsUseTheUsersSeparator) {
    PeakTable t;
    std::array<double, 3> targets{};
    QString why;
    ASSERT_TRUE(t.targets(&targets, &why));
    EXPECT_EQ(targets, (std::array<double, 3>{405, 540, 610}));
    t.setCell(2, PeakTable::ColumnTarget, QStringLiteral("540,5"));
    ASSERT_TRUE(t.targets(&targets, &why));
    EXPECT_EQ(targets[1], 540.5);
    for (const char *bad : {"", "5x40", "54", "1540"}) {
        t.setCell(2, PeakTable::ColumnTarget, QLatin1String(bad));
        EXPECT_FALSE(t.targets(&targets, &why)) << bad;
        EXPECT_TRUE(why.contains(QStringLiteral("green"))) << why.toStdString();
    }
    LumilassFit fit;
    fit.peaks = {404, 539.96, 610.26};
    fit.corrected = {405, 540, 610};
    t.showFit(fit, QLatin1Char(','));
    EXPECT_EQ(t.cell(1, PeakTable::ColumnFound), QStringLiteral("404,0"));
    EXPECT_EQ(t.cell(3, PeakTable::ColumnFound), QStringLiteral("610,3"));
    EXPECT_EQ(t.cell(2, PeakTable::ColumnCorrected), QStringLiteral("540,0"));
    // A new set of targets empties what belonged to the old one.
    t.resetTargets();
    EXPECT_EQ(t.cell(2, PeakTable::ColumnTarget), QStringLiteral("540"));
    EXPECT_TRUE(t.cell(1, PeakTable::ColumnFound).isEmpty());
}

} // namespace
