#pragma once

// The service console of the device-link window without its widgets: the statistics over the stored
// point-by-point curves, the LED-current text of the power box, the Lab table of CVI colour values
// with its text export, and the byte view of a number. Device sequences of the console live in the
// session (session/console.cpp).

#include "records/chartmodel.h"
#include "records/devicerecords.h"
#include "result.h"

#include <QAbstractTableModel>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

namespace orbane::acquisition {

// Points of a stored curve that the statistics use (both ends of the sensor are left out).
constexpr int kCurveStatFirst = 5;
constexpr int kCurveStatLast = 280;
constexpr int kCurveStatPoints = kCurveStatLast - kCurveStatFirst + 1; // 276

// Curve statistics over the curves held in `stat`: the point-wise mean goes into the average series
// of `chart` (cleared first; series count - 5), and the returned text is the "Rauschen" label:
// the curve count, the noise sqrt(mean squared deviation from the mean) and the mean integral with the
// spread of the integrals per point, in volts. With no curve held: "Rauschen..." and an empty series.
QString CalcCurveStat(const TCurveStat &stat, ChartModel *chart, QChar decimalPoint = QLatin1Char('.'));

// LED items of the console's radio group ("OFF", "-----", "POS", "F256", "-----", "F365", "VIS").
constexpr int kLedItemF365 = 5;
constexpr int kLedItemVis = 6;
// The LED current shown beside the power box: power / 1024 x 0.3191 A, and for F365 also twice, for
// VIS three times that (the instrument drives those LEDs in parallel strings).
QString ledCurrentText(int power, int ledItem, QChar decimalPoint = QLatin1Char('.'));

// The byte view of the console: the eight bytes of v as a double (lowest address first, each
// followed by "-"), the integer part of v, the double rebuilt from those bytes, and the double whose
// low four bytes are those of v and whose high four bytes are zero.
QStringList byteViewLines(double v);

// The Lab table of the console: a header row and one row per CVI colour line ("CVXYZ"). Row 0 is the
// header; after clear() one empty data row waits for the next line, as the grid always shows it.
class LabTable : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumns = 15;
    static const QStringList &header();

    explicit LabTable(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Every cell below the header emptied, one empty data row; the next line fills row 1.
    void clear();
    // One colour line: the 13 fields of the reader (X, Y, Z, x, y, L, a, b, intensity, visible
    // intensity, IT, power, counter text) with the density of the curve. Fills row LabGridRow: the
    // row number, the fields, the density -log10(dens / densmax) (empty while either is 0) and dE,
    // the distance of this row's L, a, b from the mean L, a, b of all rows so far; then one more row.
    void addColourLine(const QStringList &fields, double dens, double densmax);
    int LabGridRow() const { return m_next; }
    const QStringList &row(int r) const { return m_rows[r]; }

    // The table as text: every cell followed by a TAB, every row ended by CR LF (header included).
    QByteArray text() const;
    // Writes text() to path (through a temporary file); a file that cannot be written is reported.
    Result save(const QString &path) const;

    // Most rows the table takes; later colour lines are counted but not kept.
    static constexpr int kMaxRows = 100000;

private:
    QVector<QStringList> m_rows;
    int m_next = 1;
};

} // namespace orbane::acquisition
