#pragma once

// The measurement table: one row per result (stored-measurement records and uploaded memory), row 0
// the headers, always one empty last row that the next result fills. 33 columns when set up in
// factory mode ("mA" last), else 32. Windows show it; the command line uses it without a screen.

#include "records/chartmodel.h"
#include "acquisition/curvefiles.h"
#include "records/devicerecords.h"
#include "acquisition/xlswriter.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTimer>
#include <QVector>

namespace orbane::acquisition {

class MeasurementTable : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit MeasurementTable(QObject *parent = nullptr);

    // Headers for 32 or 33 columns; keeps the data rows.
    void setUp(bool factoryMode);
    int columns() const { return static_cast<int>(m_headers.size()); }
    const QStringList &headers() const { return m_headers; }
    // Data rows 1..N (without header and the empty last row).
    int resultCount() const { return static_cast<int>(m_rows.size()); }
    const QStringList &result(int i) const { return m_rows[i]; }
    // The spectrum of result i, 400 + q nm at index q (empty for a result without one). Each row keeps
    // its own spectrum, so rows without one (live records, short records) never shift the others.
    const QVector<double> &spectrum(int i) const { return m_spectra[i]; }
    // Fills the empty last row with cells (missing cells empty) and adds a new empty row. The result
    // counts at once; views learn of new rows in batches (at most every kBatchMs, or on flush()), so
    // a fast upload of thousands of records does not re-lay out a table view per record.
    // False (and nothing added) once the table holds kMaxResults: a peer that keeps sending records
    // cannot fill the memory.
    bool appendResult(QStringList cells, QVector<double> spectrum = QVector<double>());
    static constexpr int kMaxResults = 2 * 65536;
    bool isFull() const { return m_rows.size() >= kMaxResults; }
    // Announces the results not yet shown.
    void flush();
    // Empties every data row (header and one empty row stay).
    void clear();

    static constexpr int kBatchMs = 250;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static const QStringList kHeaders;

private:
    int shownRows() const { return m_shown; }

    QStringList m_headers;
    QVector<QStringList> m_rows;
    QVector<QVector<double>> m_spectra; // one per row
    int m_shown = 0; // results announced to views
    QTimer m_batch;
};

// One decoded stored measurement as a table row (the marker, colours, L*a*b*, peaks, mode columns).
QStringList SetMessung2MessGrid(const TMessung &m, int columns, QChar decimalPoint = QLatin1Char('.'));

// Table exports: text with the 300 wavelength headers and each row's spectrum, and XML.
QByteArray tableText(const MeasurementTable &t, QChar decimalPoint);
QByteArray tableXml(const MeasurementTable &t, QChar decimalPoint);
// The table as an Excel 97-2003 sheet "ORBANE_<ID>_<sn>": grey header row with the column names and
// "400nm".., the name columns (0, 1, MODE, REF) as text, the other cells as numbers, then each row's own
// spectrum. The format holds 256 columns: wavelengths beyond them are left out.
XlsWriter tableWorkbook(const MeasurementTable &t);
// The last wavelength (nm) of each spectrum that fits beside the table's columns in that sheet:
// 623 for the 32 columns of a table, 622 with the factory column "mA".
int xlsLastWavelength(const MeasurementTable &t);

// The name the table's save dialog proposes (without extension): "ORBANETable_" + id + "_" + serial +
// "_" + yyyyMMdd-hh-mm, id and serial through fileNamePart.
QString defaultTableFileName(const QString &id, const QString &serial, const QDateTime &when);

// One cell of that sheet: row 0 the headers (grey), rows 1..N the results beside their spectra.
struct TableCell {
    enum Kind { Empty, Text, Number } kind = Empty;
    QString text;
    double value = 0;
    std::uint32_t colour = XlsWriter::kNoColour;
};
TableCell GetMessGridCellInfo(const MeasurementTable &t, int col, int row);
// The sheet's columns: the table's and 300 wavelengths.
bool OutputColumnXLS(const MeasurementTable &t, int col);
// Writes the table by the lower-case extension of path: .txt, .xls, .xml or .xlsx (table and curves;
// an existing file is kept as a backup copy, see tablexlsx.h).
CurveFileResult SaveTableToFile(const MeasurementTable &t, const QString &path,
                                QChar decimalPoint);

// Reads an "spk" reference file into a series (values / 20, header lines without TAB skipped, ends at
// "_end of data_"); returns the largest value above 400 nm, or -1 when the file cannot be read.
double readSpk(const QString &path, ChartModel &chart, int series);

// A reference curve into series aSeries of aChart by the upper-case extension: ".XML" curve 1 of a
// curve file (shown in the legend, active), ".SPK" an spk file. Sets MaxVIS to the spk maximum (0
// otherwise). False when the file could not be read.
bool XMLLoadRefToChart(const QString &path, ChartModel &aChart, int aSeries);

// The photon-density integral between S and E (THz) over series 0 of the frequency chart, the area
// into series 1; returns the integral.
double CalcPhDensityInt(ChartModel &freqChart, double S, double E);

} // namespace orbane::acquisition
