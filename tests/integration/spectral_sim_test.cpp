// Whole measurements from the simulated instrument (orbane-sim behind a pseudo-terminal, --speed 0)
// through a serial port and the instrument session: its measurement sequence, the spectral reader,
// the analyses, the curve files and the memory upload.

#include "sessionfixture.h"

#include "acquisition/curvefiles.h"
#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "acquisition/spectralreader.h"
#include "analysis/peakanalysis.h"
#include "analysis/phosphorescence.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "records/chartmodel.h"
#include "records/devicerecords.h"

#include <QFile>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::acquisition;

namespace {

// Every test gets a new fixture, hence its own simulator process, session and reset device
// records, so curve indices and counts start from a known state. Noise is set to 0 because the
// tests compare peak positions and intensities with fixed values and narrow tolerances.
class Measure : public SimSessionTest {
protected:
    Measure() : SimSessionTest({QStringLiteral("--noise"), QStringLiteral("0")}) {}
    // These references can be bound here because the base class, which owns the session, is
    // constructed before the members of this class. They exist before SetUp opens the port.
    ChartModel &main = session().ResChart;
    ChartModel &freq = session().FreqChart;
    ChartModel &linkChart = session().RSChart;
    SpectralReader &reader = session().reader();
};

TEST_F(Measure, F365ArrivesAs571PointsWithPeaksColourAndPhotonDensity) {
    sim.control("sample glass-g9");
    QString label;
    // Connected before the measurement starts, since the label is only delivered as a signal while
    // the curve is handled.
    QObject::connect(&reader, &SpectralReader::integrationLabel, [&](const QString &t) { label = t; });
    const MeasureResult r = measure(link::cmd::spectral(10000));
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_EQ(r.curve, 1);
    // A successful measure() is not taken as the end of processing; the peak, colour and label
    // checks below wait for this flag first.
    ASSERT_TRUE(spinUntil([&] { return link().FSFinish; }));
    EXPECT_FALSE(link().SPCON);
    EXPECT_EQ(link().GCurve, 1);
    EXPECT_EQ(ORBANE.MODE, 1);
    // Every wavelength 310..880 arrived once and landed in its place of the record.
    QMap<int, double> drawn;
    // Keyed by whole nanometres, so the comparison with the record does not depend on the order of
    // the drawn points.
    for (const QPointF &p : main.series(1).points)
        drawn.insert(static_cast<int>(p.x()), p.y());
    for (int nm = 310; nm <= 880; ++nm) {
        // Has to stop the test on a gap: drawn[nm] on a missing key would insert 0 and compare
        // that instead.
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
    // The search gets the spectrum scaled to a maximum of 1. Index i stands for 310 + i nm, so the
    // limits 380 and 750 nm become 70 and 440, and a peak found at index 230 is 540 nm.
    for (int i = 0; i < 571; ++i)
        top = std::max(top, static_cast<double>(ORBANE.Spektrum[1][i]));
    for (int i = 0; i < 571; ++i)
        S[static_cast<size_t>(i)] = ORBANE.Spektrum[1][i] / top;
    ASSERT_GE(a.AnalyzePeaks(S, 380 - 310, 750 - 310, 30), 1);
    EXPECT_NEAR(a.Peaks[0].Pos + 310, 540, 2);

    // The curves in each file format, read back (the spreadsheet by an independent reader).
    QTemporaryDir dir;
    for (const char *ext : {"txt", "xml", "xls"})
        ASSERT_TRUE(
            SaveChartToFile(main, 14, dir.filePath(QStringLiteral("f365.") + QLatin1String(ext)), QLatin1Char(',')).ok)
            << ext;
    // Read back into series 21 of a separate chart, so the comparison cannot pick up the points
    // still held by the main chart.
    ChartModel back(QStringLiteral("ResChart"), 26);
    ASSERT_TRUE(ReadXMLCurve(dir.filePath(QStringLiteral("f365.xml")), back, 21, 1));
    ASSERT_EQ(back.series(21).points.size(), main.series(1).points.size());
    // Point 230 is the 540 nm one, as the curve starts at 310 nm.
    EXPECT_NEAR(back.series(21).points[230].y(), main.series(1).points[230].y(), 1e-5);
    QFile text(dir.filePath(QStringLiteral("f365.txt")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // The comma is the decimal separator handed to SaveChartToFile above.
    EXPECT_TRUE(text.readAll().contains("\t540,000\t"));
    QProcess py;
    // Row 0 of the sheet is the heading, so point 230 sits in row 231 and the row count is one
    // more than the number of points. Standard error is added to the output below so that a Python
    // failure shows up in the test message.
    py.start(QStringLiteral(ORBANE_PYTHON),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                             "print(s.name, s.nrows, s.cell_value(231, 0), round(s.cell_value(231, 2), 3))"),
              dir.filePath(QStringLiteral("f365.xls"))});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QByteArray out = py.readAllStandardOutput() + py.readAllStandardError();
    EXPECT_TRUE(out.startsWith("ORBANE__ " + QByteArray::number(main.series(1).points.size() + 1) + " 540.0 "))
        << out.constData();
}

// Without accumulation the second measurement replaces the first, leaving one filled series. Two
// accumulating runs then add one each, 1 + 2 = 3.
TEST_F(Measure, AllOffRestartsAllOnAccumulates) {
    ASSERT_TRUE(measure(link::cmd::spectral(0)).ok);
    ASSERT_TRUE(spinUntil([&] { return !link().SPCON && link().FSFinish; }));
    // Cleared before each further measurement; otherwise the flag left by the previous curve would
    // satisfy the next wait at once.
    link().FSFinish = false;
    ASSERT_TRUE(measure(link::cmd::spectral(0)).ok);
    ASSERT_TRUE(spinUntil([&] { return link().FSFinish; }));
    int curves = 0;
    for (int i = 0; i < 15; ++i)
        curves += !main.series(i).points.isEmpty();
    EXPECT_EQ(curves, 1);
    reader.zyklisch = true; // "ALL" on
    // Puts the curve index at a known value before accumulating. The curve already drawn in the
    // chart must survive both runs.
    link().GCurve = 0;
    for (int k = 0; k < 2; ++k) {
        link().FSFinish = false;
        ASSERT_TRUE(measure(link::cmd::spectral(0), &main, true).ok) << k;
        ASSERT_TRUE(spinUntil([&] { return link().FSFinish; }));
    }
    curves = 0;
    for (int i = 0; i < 15; ++i)
        curves += !main.series(i).points.isEmpty();
    EXPECT_EQ(curves, 3);
}

TEST_F(Measure, WhiteLedCurveIsDrawnFrom390To709nm) {
    ASSERT_TRUE(measure(link::cmd::spectral(20000)).ok);
    const auto &pts = main.series(2).points;
    // Both ends are included: 709 - 390 + 1 = 320 points.
    ASSERT_EQ(pts.size(), 320);
    EXPECT_EQ(pts.first().x(), 390);
    EXPECT_EQ(pts.last().x(), 709);
    EXPECT_GT(ORBANE.spectrumPoint(2, 350), 0); // the record keeps the whole curve
    EXPECT_NEAR(ORBANE.spectrumPoint(2, 550), 99, 5);
}

// Curve 0 of the record goes in as F and curve 1 as D. All checks look at 520 nm, index 210, where
// F must exceed D and D must still be above zero for a decay to be fitted.
TEST_F(Measure, PhosphorescenceIsAnalysedFromItsTwoCurves) {
    sim.control("sample phosphor");
    ASSERT_TRUE(measure(link::cmd::phosphorescence("01"), &linkChart).ok);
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
    // Spectra computed back from the fit at two times: the later one must be weaker, which shows
    // that the fitted signal decays.
    analysis::PHSpectrum early{}, late{};
    a.ReadPHSpektrum(early, 0.025);
    a.ReadPHSpektrum(late, 0.5);
    EXPECT_GT(early[520 - 310], late[520 - 310]);
}

TEST_F(Measure, MemoryUploadFillsOneRowAndOneSeriesPerRecordInOrder) {
    sim.control("sample glass-b");
    MeasurementTable &table = session().MessGrid;
    ChartModel &data = session().DataChart;
    // Each request enters a table row and also leaves a record in the instrument's memory. These
    // three measurements therefore appear twice after the upload, as rows 0 to 2 and again as rows
    // 15 to 17.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(session().requestRecord("100").ok) << i;
    ASSERT_EQ(table.resultCount(), 3); // the record rows the upload appends to
    int blocks = 0;
    // Counts the block ends, so an upload split into several blocks would fail even if all its
    // records arrived.
    QObject::connect(&session().memory(), &MemoryReader::blockEnded, [&blocks](int) { ++blocks; });
    const session::UploadResult up = upload();
    ASSERT_TRUE(up.ok) << up.text().toStdString();
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(up.records, 15); // twelve stored by the factory, three just measured
    // The expected count is optional; -1 makes a missing one fail the comparison instead of
    // throwing.
    EXPECT_EQ(up.expected.value_or(-1), 15);
    ASSERT_EQ(table.resultCount(), 3 + 15);
    EXPECT_EQ(data.seriesCount(), 15);
    for (int r = 0; r < 15; ++r) {
        // Uploaded rows start after the three existing ones, so series r belongs to row 3 + r. The
        // marker's last four characters must match the series title without its first character.
        EXPECT_EQ(table.result(3 + r)[0].right(4), data.series(r).title.mid(1)) << r; // row belongs to series r
        EXPECT_EQ(data.series(r).points.size(), 300);
    }
    // Row 17 is the fifteenth uploaded record, and its marker is hexadecimal: 15 is 000F.
    const QStringList &last = table.result(3 + 14);
    EXPECT_EQ(last[0].right(4), QStringLiteral("000F")); // new records continue the markers
    EXPECT_EQ(last[1], QStringLiteral("F365"));
    EXPECT_NEAR(last[13].toInt(), 405, 3);
}

// The CVI wait is the link's own (no session procedure measures point by point).
TEST_F(Measure, PointByPointCurveFillsTheConsoleChart) {
    // Set by hand because this test bypasses the session's measure(), which takes the target chart
    // from its request.
    link().CChart = &linkChart;
    link().RSSendString(link::cmd::calibrationMeasurement(2), [this] { link().WaitCVICurve(); });
    // Both conditions are needed: CVIOn being off only says that no wait is running, while the
    // count proves that all 288 points, indices 0 to 287, came in.
    ASSERT_TRUE(spinUntil([&] { return !link().CVIOn && reader.CVICount == 288; }));
    EXPECT_EQ(CurveStat.count, 1);
    EXPECT_GT(ORBANE.CVI[150].value, 0);
    EXPECT_NEAR(ORBANE.CVI[287].nm, 880, 1);
}

} // namespace
