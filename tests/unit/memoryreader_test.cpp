#include "fake_transport.h"

#include "../common/spin.h"

#include "records/chartmodel.h"
#include "acquisition/devicetest.h"
#include "acquisition/measurementtable.h"
#include "acquisition/memoryreader.h"
#include "acquisition/tablexlsx.h"
#include "link/devicelink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QProcess>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane;
using namespace orbane::acquisition;

namespace {

// An MD line: 26 words, then the packed samples.
QByteArray md(int w1, int marke, int peakPos0, const QByteArray &samples = QByteArray()) {
    QByteArray l = "MD";
    auto word = [&l](int v) { l += QByteArray::number(v & 0xFFFF, 16).toUpper().rightJustified(4, '0'); };
    word(w1);
    word((5 << 10) | 0x140);
    word((2450 - 1500) / 10);
    word(marke);
    for (int v : {995, 1064, 986}) // XYZ x 10
        word(v);
    for (int v : {900, 950, 900}) // reference XYZ x 10
        word(v);
    for (int v : {100, 200, 300, 110, 210, 310}) // RGB and reference RGB x 10
        word(v);
    word(1234);
    word(56);
    for (int v : {13350, 730, 200})
        word(v);
    for (int v : {peakPos0, 230, 0})
        word(v);
    word(20000); // MaxSignal low word
    word(0);     // high word
    return l + samples + "\r\n";
}

class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        resetDeviceState();
        fake = FakeTransport::attach(link);
        link.openPort();
        link.setMemoryParser(&reader);
        table.setUp(true);
    }
    link::TRSFrm link;
    FakeTransport *fake = nullptr;
    MeasurementTable table;
    ChartModel chart{QStringLiteral("DataChart"), 0};
    MemoryReader reader{link, table, chart};
};

TEST_F(Memory, RecordsFillRowsAndSeriesInOrder) {
    fake->feed("MBUFFER  00010000\r\n");
    EXPECT_TRUE(link.MBufferOn);
    fake->feed(md(0x2400, 7, 95, "0A1B2C0A1B2C")); // Color, VIS, spectrum of 4 samples
    fake->feed(md(0x1402, 8, 0));                  // dRef, F365, reference 0, no spectrum, no peak
    fake->feed("ENDMBUFFER\r\n");
    EXPECT_FALSE(link.MBufferOn);
    ASSERT_EQ(table.resultCount(), 2);
    EXPECT_EQ(table.rowCount(), 4); // header, two results, one empty row
    const QStringList &a = table.result(0);
    EXPECT_EQ(a[0], QStringLiteral("00010007"));
    EXPECT_EQ(a[1], QStringLiteral("VIS"));
    EXPECT_EQ(a[2], QStringLiteral("99.5"));
    EXPECT_EQ(a[13], QStringLiteral("405"));
    EXPECT_EQ(a[14], QStringLiteral("1335.0"));
    EXPECT_EQ(a[16], QStringLiteral("73.0%"));
    EXPECT_EQ(a[29], QStringLiteral("Color"));
    EXPECT_TRUE(a[19].isEmpty());
    EXPECT_EQ(a[31], QStringLiteral("24.5\u00B0"));
    // One data-chart series per record with a spectrum: 0x0A 0x1B 0x2C gives 0x20A and 0xC1B.
    ASSERT_EQ(chart.seriesCount(), 1);
    EXPECT_EQ(chart.series(0).title, QStringLiteral("S0007"));
    ASSERT_EQ(chart.series(0).points.size(), 4);
    EXPECT_DOUBLE_EQ(chart.series(0).points[0].y(), 0x20A / 2.0); // MaxSignal 20000 -> scale 2
    EXPECT_DOUBLE_EQ(chart.series(0).points[1].y(), 0xC1B / 2.0);
    const QStringList &b = table.result(1);
    EXPECT_EQ(b[29], QStringLiteral("dRef"));
    EXPECT_EQ(b[30], QStringLiteral("1")); // reference 0 shows as 1
    EXPECT_TRUE(b[13].isEmpty());          // a peak below 311 nm leaves its cells empty
    EXPECT_TRUE(b[14].isEmpty());
    EXPECT_EQ(b[25].count(QLatin1Char('.')), 1);
    EXPECT_EQ(b[25].section(QLatin1Char('.'), 1).size(), 2); // dE with two decimals
}

TEST_F(Memory, MalformedAndOutOfBlockLinesKeepWhatArrived) {
    fake->feed(md(0x2400, 1, 95)); // MD outside a block: ignored
    EXPECT_EQ(table.resultCount(), 0);
    fake->feed("MBUFFER  00020000\r\n");
    fake->feed(md(0x2400, 2, 95, "0A1B2C0A1")); // a packed group cut in half
    fake->feed("MD12\r\nMDZZZZ\r\nMD\r\n");     // short and non-hex lines
    fake->feed(md(0x2400, 3, 95, "0A1B2C"));
    link.RxMemo().clear();
    fake->pull(QStringLiteral("gone")); // ENDMBUFFER never comes
    EXPECT_EQ(table.resultCount(), 5);
    EXPECT_EQ(chart.series(0).points.size(), 2); // the half group was not decoded
    EXPECT_EQ(table.result(4)[0], QStringLiteral("00020003"));
}

TEST(MeasurementTableTest, ColumnsFollowTheFactoryModeAndExportsCarrySpectra) {
    MeasurementTable t;
    t.setUp(false);
    {
        // An empty table: the header line alone as text; the declaration and the device line as XML.
        const QByteArray text = tableText(t, QLatin1Char('.'));
        EXPECT_EQ(text.count("\r\n"), 1);
        EXPECT_EQ(text.count('\t'), 32 + 300);
        EXPECT_EQ(tableXml(t, QLatin1Char('.')).count("\r\n"), 2);
    }
    EXPECT_EQ(t.columns(), 32);
    t.setUp(true);
    EXPECT_EQ(t.columns(), 33);
    EXPECT_EQ(t.headers()[31], QStringLiteral("Temp\u00B0"));
    t.appendResult({QStringLiteral("1"), QStringLiteral("F365")}, {1.5, 2.25});
    const QList<QByteArray> lines = tableText(t, QLatin1Char(',')).split('\n');
    EXPECT_TRUE(lines[0].startsWith("Num\tLED\tX\t"));
    EXPECT_TRUE(lines[0].contains("\t400nm\t401nm\t"));
    EXPECT_TRUE(lines[0].endsWith("699nm\t\r"));
    EXPECT_TRUE(lines[1].startsWith("1\tF365\t"));
    EXPECT_TRUE(lines[1].endsWith("\t1,50000\t2,25000\t\r"));
    const QByteArray xml = tableXml(t, QLatin1Char('.'));
    EXPECT_TRUE(xml.contains("<MEASUREMENT>\r\n<Num>1</Num>\r\n<LED>F365</LED>"));
    EXPECT_TRUE(xml.contains("<401nm>2.25000</401nm>"));
    t.clear();
    EXPECT_EQ(t.rowCount(), 2);
}

TEST(MeasurementTableTest, WorkbookPairsEachRowWithItsOwnSpectrum) {
    MeasurementTable t;
    t.setUp(false);
    QStringList a(32), b(32);
    a[0] = QStringLiteral("00010001"), a[1] = QStringLiteral("VIS"), a[2] = QStringLiteral("105,2");
    b[0] = QStringLiteral("00010002"), b[1] = QStringLiteral("F365"), b[16] = QStringLiteral("24.0%");
    b[29] = QStringLiteral("BiFl"), b[30] = QStringLiteral("VIS");
    for (int k = 0; k < 2; ++k) {
        QVector<double> spectrum;
        for (int i = 0; i < 300; ++i)
            spectrum << 10 * (k + 1) + i * 0.5;
        t.appendResult(k == 0 ? a : b, spectrum);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xls"));
    ASSERT_TRUE(tableWorkbook(t).save(path));
    QProcess p;
    p.start(QStringLiteral(ORBANE_PYTHON), {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(s.nrows, s.ncols, s.cell_value(0, 32), s.cell_value(0, 255))
print(s.cell_value(1, 0), s.cell_value(1, 1), s.cell_value(1, 2), repr(s.cell_value(1, 13)), s.cell_value(1, 32))
print(s.cell_value(2, 16), s.cell_value(2, 33), s.cell_value(2, 29), s.cell_value(2, 30))
)PY"),
                                            path});
    ASSERT_TRUE(p.waitForFinished(30000));
    // 256 columns: 32 table columns and the wavelengths 400..623 nm; row r beside series r - 1.
    EXPECT_EQ(p.readAllStandardOutput() + p.readAllStandardError(),
              QByteArray("3 256 400nm 623nm\n00010001 VIS 105.2 '' 10.0\n24.0 20.5 BiFl VIS\n"));
}

TEST(MeasurementTableTest, PhotonIntegralAndSpkReference) {
    ChartModel freq(QStringLiteral("FreqChart"), 2);
    for (int i = 0; i < 5; ++i)
        freq.addPoint(0, 600 + 100 * i, 1.0); // 600..1000 THz
    const double sum = CalcPhDensityInt(freq, 650, 850);
    // Points 700 and 800 inside, plus the partial intervals at both ends.
    const double c = 299792.458;
    const double expected = 700.0 * 700 / c + 800.0 * 800 / c + 50 * 1.0 * 0.5 * (650.0 * 650 / c) / 100 +
                            50 * 1.0 * 0.5 * (850.0 * 850 / c) / 100;
    EXPECT_NEAR(sum, expected, 1e-9);
    EXPECT_EQ(freq.series(1).points.first(), QPointF(650, 0)); // the area starts at S
    EXPECT_EQ(freq.series(1).points.last(), QPointF(1000, 0));

    // spk: header lines without TAB are skipped, a header with a TAB reads as a point of zeros,
    // values are divided by 20, reading stops at the end marker.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ref.spk"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("lamp 2026\r\nnm\tvalue\r\n500\t40\r\n650\t120,5\r\n_end of data_\r\n700\t9000\r\n");
    f.close();
    ChartModel ref(QStringLiteral("ResChart"), 1);
    EXPECT_DOUBLE_EQ(readSpk(path, ref, 0), 6.025);
    EXPECT_EQ(ref.series(0).points, (QVector<QPointF>{{0, 0}, {500, 2}, {650, 6.025}}));
    EXPECT_EQ(readSpk(dir.filePath(QStringLiteral("missing.spk")), ref, 0), -1);
    EXPECT_TRUE(ref.series(0).points.isEmpty());

    // The REF buttons: by extension; MaxVIS takes the spk maximum, 0 for a curve file.
    const QString copy = dir.filePath(QStringLiteral("REF.SPK"));
    ASSERT_TRUE(QFile::copy(path, copy));
    EXPECT_TRUE(XMLLoadRefToChart(copy, ref, 0));
    EXPECT_DOUBLE_EQ(static_cast<double>(ORBANE.MaxVIS), 6.025);
    ChartModel curves(QStringLiteral("ResChart"), 2);
    curves.addPoint(1, 400, 7);
    curves.addPoint(1, 401, 8);
    const QString xml = dir.filePath(QStringLiteral("curve.xml"));
    ASSERT_TRUE(SaveChartToFile(curves, 1, xml).ok);
    ref.series(0).active = false;
    EXPECT_TRUE(XMLLoadRefToChart(xml, ref, 0));
    EXPECT_EQ(static_cast<double>(ORBANE.MaxVIS), 0.0);
    EXPECT_TRUE(ref.series(0).active && ref.series(0).inLegend);
    EXPECT_EQ(ref.series(0).points, curves.series(1).points);
    EXPECT_FALSE(XMLLoadRefToChart(dir.filePath(QStringLiteral("gone.xml")), ref, 0));
}

} // namespace

namespace {

// Runs the system's Python with openpyxl on path and returns what the script prints.
QByteArray readXlsx(const char *script, const QStringList &paths) {
    QProcess p;
    p.start(QStringLiteral(ORBANE_PYTHON), QStringList{QStringLiteral("-c"), QString::fromLatin1(script)} + paths);
    if (!p.waitForFinished(30000))
        return "python did not finish";
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// Two results (the second without spectrum-less gaps) and two spectra of 300 points.
void fillTwoResults(MeasurementTable &t, const QString &firstMarker) {
    QStringList a(32), b(32);
    a[0] = firstMarker, a[1] = QStringLiteral("VIS"), a[2] = QStringLiteral("1105,25"), a[29] = QStringLiteral("Color");
    b[0] = QStringLiteral("00010002"), b[1] = QStringLiteral("F365"), b[16] = QStringLiteral("24.0%");
    b[29] = QStringLiteral("dRef"), b[30] = QStringLiteral("3"), b[31] = QStringLiteral("24,5\u00B0");
    for (int k = 0; k < 2; ++k) {
        QVector<double> spectrum;
        for (int i = 0; i < 300; ++i)
            spectrum << 10 * (k + 1) + i * 0.125;
        t.appendResult(k == 0 ? a : b, spectrum);
    }
}

} // namespace

TEST(MeasurementTableTest, XlsxIsTransposedWithFormatsAndTheCurvesBelow) {
    MeasurementTable t;
    t.setUp(false);
    fillTwoResults(t, QStringLiteral("00010001"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    const CurveFileResult r = SaveTableToFile(t, path, QLatin1Char(','));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.backup.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("t.xlsx")});
    // Table column j is sheet row j + 1, table row i sheet column i + 1; with 32 columns the captions
    // sit in row 34 and the curves start in row 35.
    EXPECT_EQ(readXlsx(R"PY(
import sys, openpyxl
b = openpyxl.load_workbook(sys.argv[1])
s = b.worksheets[0]
def show(ref):
    c = s[ref]
    return "%s=%r/%s/%s" % (ref, c.value, c.number_format, "b" if c.font.b else "-")
print(b.sheetnames, s.max_row, s.max_column)
print(show("A1"), show("A32"), show("B1"), show("C1"))
print(show("B2"), show("B3"), show("C17"), show("B17"), show("C31"), show("C32"), show("B30"))
print(show("B34"), show("C34"), show("A35"), show("A334"), show("B35"), show("C334"))
)PY",
                       {path}),
              QByteArray("['ORBANE'] 334 3\n"
                         "A1='Num'/@/b A32='Temp\xC2\xB0'/@/b B1='00010001'/@/b C1='00010002'/@/b\n"
                         "B2='VIS'/@/- B3=1105.25/#,##0.00/- C17=24/#,##0.00/- B17=None/General/- "
                         "C31='3'/@/- C32=24.5/#,##0.00/- B30='Color'/@/-\n"
                         "B34='00010001'/@/b C34='00010002'/@/b A35=400/###/- A334=699/###/- "
                         "B35=10/#,##0.00000/- C334=57.375/#,##0.00000/-\n"));
}

TEST(MeasurementTableTest, AnExistingXlsxIsKeptAsBackupBeforeItIsReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.xlsx"));
    // The operator's workbook has a second sheet of their own.
    ASSERT_EQ(readXlsx(R"PY(
import sys, openpyxl
b = openpyxl.Workbook()
b.active["A1"] = "mine"
b.create_sheet("Notes")["B2"] = "keep me"
b.save(sys.argv[1])
print("ok")
)PY",
                       {path}),
              QByteArray("ok\n"));
    MeasurementTable t;
    t.setUp(true);
    fillTwoResults(t, QStringLiteral("0001000A"));
    CurveFileResult r = SaveTableToFile(t, path, QLatin1Char('.'));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.backup, dir.filePath(QStringLiteral("table.backup.xlsx")));
    EXPECT_EQ(xlsxBackupPath(path), dir.filePath(QStringLiteral("table.backup-2.xlsx")));
    r = SaveTableToFile(t, path, QLatin1Char('.'));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.backup, dir.filePath(QStringLiteral("table.backup-2.xlsx"))); // the first backup stays
    EXPECT_EQ(readXlsx(R"PY(
import sys, openpyxl
for p in sys.argv[1:]:
    b = openpyxl.load_workbook(p)
    print(b.sheetnames, b.worksheets[0]["B1"].value, b.worksheets[-1]["B2"].value)
)PY",
                       {path, r.backup, dir.filePath(QStringLiteral("table.backup.xlsx"))}),
              QByteArray("['ORBANE'] 0001000A VIS\n['ORBANE'] 0001000A VIS\n['Sheet', 'Notes'] None keep me\n"));

    // A folder that does not exist: an error naming the file, nothing left behind.
    r = SaveTableToFile(t, dir.filePath(QStringLiteral("missing/table.xlsx")), QLatin1Char('.'));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("table.xlsx"))) << r.error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(DeviceTestFiles, LinesCarryTheCurveTheConditionsAndTheRawValues) {
    resetDeviceState();
    ORBANE.Spektrum[2][0] = 1.5;        // 310 nm
    ORBANE.Spektrum[2][570] = 12345.25; // 880 nm
    ORBANE.Temp = 2456;
    ORBANE.Power = 0.1234;
    ORBANE.IT = 7;
    ORBANE.ITUV = 3;
    RawSpektrum[287] = 2.5;
    const QDateTime when(QDate(2026, 12, 14), QTime(9, 5, 7));
    const QList<QByteArray> f = spectrumTestLine(when, 2, QLatin1Char(',')).split('\t');
    ASSERT_EQ(f.size(), 1 + 571 + 5 + 1);
    EXPECT_EQ(f[0], QByteArray("2026.12.14-09:05:07"));
    EXPECT_EQ(f[1], QByteArray("1,50000"));
    EXPECT_EQ(f[571], QByteArray("12345,25000"));
    EXPECT_EQ(f.mid(572, 5), (QList<QByteArray>{"TP", "24,56", "0,123", "7", "3"}));
    EXPECT_EQ(f[577], QByteArray("\r\n"));
    const QList<QByteArray> raw = rawTestLine(when, QLatin1Char('.')).split('\t');
    ASSERT_EQ(raw.size(), 1 + 288 + 1);
    EXPECT_EQ(raw[288], QByteArray("2.50000"));
    // A curve index outside the record writes zeros rather than reading past it.
    EXPECT_EQ(spectrumTestLine(when, 99, QLatin1Char('.')).split('\t')[1], QByteArray("0.00000"));

    QTemporaryDir dir;
    EXPECT_EQ(spectrumTestPath(QString(), dir.path() + QStringLiteral("/")),
              dir.filePath(QStringLiteral("SpektrumTest.txt")));
    const QString path = spectrumTestPath(dir.path(), QStringLiteral("/nowhere/"));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("SpektrumTest.txt")));
}

TEST(MeasurementTableTest, ViewsLearnOfNewRowsInBatches) {
    MeasurementTable t;
    t.setUp(true);
    QList<std::pair<int, int>> inserted;
    QObject::connect(&t, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
        inserted << std::pair{first, last};
    });
    for (int i = 0; i < 3; ++i) {
        QStringList row(33);
        row[0] = QString::number(i + 1);
        row[32] = QStringLiteral("123.4"); // the factory-mode "mA" cell
        t.appendResult(row);
    }
    EXPECT_EQ(t.resultCount(), 3); // exports and the command line see every result at once
    EXPECT_EQ(t.rowCount(), 2);    // views still show the header and the empty row
    EXPECT_TRUE(inserted.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !inserted.isEmpty(); }, 2000)); // the batch timer
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(t.rowCount(), 5);
    EXPECT_EQ(t.data(t.index(3, 0)).toString(), QStringLiteral("3"));
    EXPECT_EQ(t.data(t.index(4, 0)).toString(), QString()); // the empty last row
    t.appendResult({QStringLiteral("4")});
    t.flush();
    EXPECT_EQ(inserted.last(), (std::pair<int, int>{4, 4}));
    // Set up again without factory mode: 32 columns are written, the "mA" cells are kept.
    t.setUp(false);
    const QList<QByteArray> lines = tableText(t, QLatin1Char('.')).split('\n');
    EXPECT_EQ(lines[1].count('\t'), 32); // 32 cells, each followed by a TAB
    EXPECT_FALSE(lines[1].contains("123.4"));
    t.setUp(true);
    EXPECT_EQ(t.result(0)[32], QStringLiteral("123.4"));
}

namespace {

TEST_F(Memory, RegressionMaxSignalOverflowedIntAndSpectraReadNegative) {
    // High word 0x8000: MaxSignal = 0x80004E20, beyond the range of int.
    QByteArray line = md(0x2400, 9, 95, "0A1B2C");
    line.replace(102, 4, "8000");
    fake->feed("MBUFFER  00010000\r\n" + line + "ENDMBUFFER\r\n");
    EXPECT_EQ(Messung.MaxSignal, 0x80004E20u);
    ASSERT_EQ(chart.seriesCount(), 1);
    ASSERT_FALSE(chart.series(0).points.isEmpty());
    EXPECT_GT(chart.series(0).points[0].y(), 0);
    EXPECT_DOUBLE_EQ(chart.series(0).points[0].y(), 0x20A / (0x80004E20u / 10000.0));
}

TEST_F(Memory, RegressionAStrayEndLineEndedNothingAndRecordsBeyondTheLimitAreDropped) {
    QSignalSpy ended(&reader, &MemoryReader::blockEnded);
    fake->feed("ENDMBUFFER\r\n"); // no block open: nothing ends
    EXPECT_EQ(ended.count(), 0);
    reader.maxRecords = 3;
    QSignalSpy overflow(&reader, &MemoryReader::overflowed);
    QByteArray dump = "MBUFFER  00010000\r\n";
    for (int m : {1, 2, 4, 5})
        dump += md(0x2400, m, 95);
    fake->feed(dump);
    EXPECT_EQ(overflow.count(), 1);
    EXPECT_EQ(table.resultCount(), 3);
    EXPECT_FALSE(link.MBufferOn);
    EXPECT_EQ(reader.missingMarkers(), (QList<std::uint32_t>{0x00010003}));
}

} // namespace

namespace {

TEST_F(Memory, RegressionARecordWithoutSpectrumShiftedEveryLaterSpectrumToTheWrongRow) {
    // Record 2 has no samples; a live record row comes between two uploads; the data chart is emptied
    // before the second upload as the Upload button does. Every row keeps its own spectrum.
    fake->feed("MBUFFER  00010000\r\n");
    fake->feed(md(0x2400, 1, 95, "0A0000")); // 0x00A
    fake->feed(md(0x2400, 2, 95));           // no spectrum
    fake->feed(md(0x2400, 3, 95, "0B0000")); // 0x00B
    fake->feed("ENDMBUFFER\r\n");
    table.appendResult({QStringLiteral("4"), QStringLiteral("F365")}); // a "KR" row
    chart.removeAllSeries();
    fake->feed("MBUFFER  00010000\r\n" + md(0x2400, 5, 95, "0C0000") + "ENDMBUFFER\r\n");
    ASSERT_EQ(table.resultCount(), 5);
    const QList<QByteArray> lines = tableText(table, QLatin1Char('.')).split('\n');
    ASSERT_GE(lines.size(), 6);
    auto spectrumCells = [&](int row) { return lines[row + 1].split('\t').mid(table.columns()); };
    EXPECT_EQ(spectrumCells(0).value(0), QByteArray("5.00000")); // 0x00A / scale 2
    EXPECT_EQ(spectrumCells(1), QList<QByteArray>{"\r"});         // no spectrum: no cells
    EXPECT_EQ(spectrumCells(2).value(0), QByteArray("5.50000"));
    EXPECT_EQ(spectrumCells(3), QList<QByteArray>{"\r"});
    EXPECT_EQ(spectrumCells(4).value(0), QByteArray("6.00000"));
    // The XML and the sheet pair the same way.
    const QByteArray xml = tableXml(table, QLatin1Char('.'));
    EXPECT_EQ(xml.count("<400nm>"), 3);
    EXPECT_EQ(GetMessGridCellInfo(table, table.columns(), 2).kind, TableCell::Empty);
    EXPECT_DOUBLE_EQ(GetMessGridCellInfo(table, table.columns(), 3).value, 5.5);
    EXPECT_DOUBLE_EQ(GetMessGridCellInfo(table, table.columns(), 5).value, 6.0);
}

} // namespace

namespace {

TEST_F(Memory, RegressionARepeatedStartLineResetTheCountAndWrappedMarkersReadAsGaps) {
    reader.maxRecords = 4;
    // A start line repeated inside the block continues it: the limit still holds.
    QByteArray dump = "MBUFFER  00010000\r\n";
    for (int m : {0xFFFE, 0xFFFF})
        dump += md(0x2400, m, 95);
    dump += "MBUFFER  00010000\r\n";
    for (int m : {0x0000, 0x0001, 0x0002})
        dump += md(0x2400, m, 95);
    fake->feed(dump);
    EXPECT_EQ(table.resultCount(), 4);
    EXPECT_TRUE(reader.hasOverflowed());
    // The low word wraps from FFFF to 0000: no gap.
    EXPECT_TRUE(reader.missingMarkers().isEmpty());
    EXPECT_TRUE(reader.repeatedMarkers().isEmpty());
}

TEST_F(Memory, RegressionARecordThatCameTwiceWasCountedAsAnother) {
    fake->feed("MBUFFER  00010000\r\n" + md(0x2400, 1, 95) + md(0x2400, 1, 95) + md(0x2400, 3, 95) +
               "ENDMBUFFER\r\n");
    EXPECT_EQ(reader.repeatedMarkers(), (QList<std::uint32_t>{0x00010001}));
    EXPECT_EQ(reader.missingMarkers(), (QList<std::uint32_t>{0x00010002}));
}

} // namespace

namespace {

TEST(MeasurementTableTest, RegressionEndlessRecordsFilledTheMemory) {
    MeasurementTable t;
    t.setUp(false);
    const QStringList cells{QStringLiteral("1")};
    int taken = 0;
    while (t.appendResult(cells) && taken <= MeasurementTable::kMaxResults)
        ++taken;
    EXPECT_EQ(taken, MeasurementTable::kMaxResults);
    EXPECT_TRUE(t.isFull());
    EXPECT_EQ(t.resultCount(), MeasurementTable::kMaxResults);
    t.clear();
    EXPECT_TRUE(t.appendResult(cells));
}

} // namespace
