/*
 * Exercises saving a chart's curves as text, XML and spreadsheet, reading a curve back from XML,
 * and building the default file path. The tests share a fixture that resets the global ORBANE
 * record, gives it a fixed ID and serial number, and holds a temporary folder and a chart. The XML
 * writer takes the device name and peaks from that global record, and the reader puts peaks back
 * into it. Text is compared byte for byte, while the spreadsheet is opened by a Python process, so
 * its reader shares no code with the writer.
 */
#include "acquisition/curvefiles.h"
#include "records/devicerecords.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::acquisition;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file fails the caller's
// content checks.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CurveFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is global and outlives the fixture object, so values left by an earlier test
        // are reset before the ID and serial number are set.
        resetDeviceState();
        ORBANE.ID = QStringLiteral("SP");
        ORBANE.sn = QStringLiteral("12345");
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
    ChartModel chart{QStringLiteral("ResChart"), 26};
};

TEST_F(CurveFiles, TextHasAColumnPerCurveAndOneLinePerPointOfTheLongest) {
    // Series 0 ends at 402 and series 3 at 404, so the last two lines have no value for series 0.
    for (int i = 0; i < 3; ++i)
        chart.addPoint(0, 400 + i, 1.5 + i);
    for (int i = 0; i < 5; ++i)
        chart.addPoint(3, 400 + i, 10 + i);
    chart.setTitle(0, QStringLiteral("S1"));
    chart.setTitle(3, QStringLiteral("S4"));
    // Splitting at LF leaves the CR on each line, hence the \r in the expected lines.
    const QList<QByteArray> lines = curveText(chart, 14, QLatin1Char('.')).split('\n');
    ASSERT_EQ(lines.size(), 1 + 5 + 1); // header, 5 points, empty rest after the last CR LF
    EXPECT_EQ(lines[0], QByteArray("ORBANE \t\tS1\tS4\t\r"));
    EXPECT_EQ(lines[1], QByteArray("\t400.000\t1.50000\t10.00000\t\r"));
    EXPECT_EQ(lines[5], QByteArray("\t404.000\t\t14.00000\t\r")); // the shorter curve leaves its field empty
    // German decimal separator.
    EXPECT_TRUE(curveText(chart, 14, QLatin1Char(',')).contains("\t400,000\t1,50000\t"));
}

TEST_F(CurveFiles, XmlNumbersTakingPartCurvesAndReadsThemBack) {
    chart.addPoint(0, 400, 1.25);
    chart.addPoint(3, 401, 2.5);
    chart.addPoint(3, 402, 3.75);
    chart.series(5).active = false;
    chart.addPoint(5, 1, 1); // inactive: left out
    chart.setTitle(3, QStringLiteral("F365 <glass>"));
    ORBANE.Peaks[1].Value = 1335;
    ORBANE.Peaks[1].Pos = 405;
    ORBANE.Peaks[2].Value = 0; // not written
    const QString path = dir.filePath(QStringLiteral("curve.XML"));
    // The comma reaches the file, so the read further down also has to turn 402,000 back into 402.
    ASSERT_TRUE(SaveChartToFile(chart, 14, path, QLatin1Char(',')).ok);
    const QByteArray xml = readAll(path);
    EXPECT_TRUE(xml.startsWith(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<CHART>\r\n<DEVICE>ORBANE SP12345</DEVICE>"));
    EXPECT_TRUE(xml.contains("<CURVE1>"));
    // Curves are numbered by taking part, not by series: series 0 and 3 become 1 and 2. The
    // title's angle brackets must be escaped or the XML would not be well formed.
    EXPECT_TRUE(xml.contains("<CURVE2>\r\n<TITLE>F365 &lt;glass&gt;</TITLE>"));
    EXPECT_FALSE(xml.contains("<CURVE3>"));
    EXPECT_TRUE(xml.contains("<XVALUE>401,000</XVALUE>"));
    EXPECT_TRUE(xml.contains("<PEAK1>"));
    EXPECT_FALSE(xml.contains("<PEAK2>"));

    ChartModel back(QStringLiteral("ResChart"), 26);
    // Clears peak 1 so that 405 and 1335 can only come from the file.
    ORBANE.Peaks[1] = TPeak{};
    ASSERT_TRUE(ReadXMLCurve(path, back, 21, 2)); // curve 2 is the chart's series 3
    ASSERT_EQ(back.series(21).points.size(), 2);
    EXPECT_EQ(back.series(21).points[1], QPointF(402, 3.75));
    EXPECT_EQ(back.series(21).title, QStringLiteral("REF:curve.XML"));
    EXPECT_EQ(ORBANE.Peaks[1].Pos, 405);
    EXPECT_DOUBLE_EQ(ORBANE.Peaks[1].Value, 1335);
}

TEST_F(CurveFiles, SpreadsheetIsReadByAnIndependentReader) {
    chart.bottom.title = QStringLiteral("nm");
    for (int i = 0; i < 4; ++i)
        chart.addPoint(1, 400 + i, 1.5 + i);
    chart.addPoint(2, 400, 7.25);
    chart.setTitle(1, QStringLiteral("S2"));
    chart.setTitle(2, QStringLiteral("S3"));
    const QString path = dir.filePath(QStringLiteral("curve.xls"));
    ASSERT_TRUE(SaveChartToFile(chart, 14, path).ok);
    QProcess p;
    p.start(QStringLiteral(ORBANE_PYTHON), {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print(s.name, s.nrows, s.ncols, s.cell_value(0, 0), s.cell_value(0, 2), s.cell_value(4, 0), s.cell_value(4, 2), repr(s.cell_value(2, 3)))
print(b.colour_map.get(b.xf_list[s.cell_xf_index(0, 0)].background.pattern_colour_index))
)PY"),
                                            path});
    ASSERT_TRUE(p.waitForFinished(30000));
    // Error output is joined in, so a failed Python run shows its message in the comparison below.
    const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
    // Five rows are the header and the four points of series 1, whose last point is 403 with 1.5 +
    // 3 = 4.5. The empty text at row 2, column 3 belongs to series 2, which has a point only at
    // 400.
    EXPECT_EQ(out, QByteArray("ORBANE_SP_12345 5 4 nm S2 403.0 4.5 ''\n(200, 200, 200)\n"));
}

TEST_F(CurveFiles, BadFilesAndPathsAreReportedNotHidden) {
    chart.addPoint(0, 400, 1);
    // The file extension selects the format, and .doc is none of the known ones.
    EXPECT_FALSE(SaveChartToFile(chart, 14, dir.filePath(QStringLiteral("x.doc"))).ok);
    const CurveFileResult r = SaveChartToFile(chart, 14, dir.filePath(QStringLiteral("missing/folder/x.txt")));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    QFile junk(dir.filePath(QStringLiteral("junk.xml")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("<NOTACHART><CURVE1/></NOTACHART>");
    junk.close();
    chart.addPoint(21, 1, 1);
    // A readable file without the wanted curve still counts as success; the point added before
    // shows that the series is emptied. Only the file that does not exist gives false.
    EXPECT_TRUE(ReadXMLCurve(junk.fileName(), chart, 21, 1));
    EXPECT_TRUE(chart.series(21).points.isEmpty()); // cleared and left empty
    EXPECT_FALSE(ReadXMLCurve(dir.filePath(QStringLiteral("none.xml")), chart, 21, 1));
    // Instrument text in the default name cannot leave the folder.
    const QString p = defaultCurveFilePath(dir.path() + QLatin1Char('/'), QStringLiteral("../"), QStringLiteral("a/b"),
                                           QDateTime(QDate(2026, 12, 14), QTime(9, 5)));
    // Each dot and slash becomes an underscore: "../" gives three, which with the separators on
    // both sides makes five in a row.
    EXPECT_EQ(p, dir.path() + QStringLiteral("/ORBANECURVE/ORBANE_____a_b_20261214-09-05.xls"));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/ORBANECURVE")).exists());
}

} // namespace
