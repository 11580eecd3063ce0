/*
 * Keeps measurement results as rows of text cells with a parallel list of spectra, and turns them
 * into a view model, text, XML and spreadsheet output. A decoded record becomes cells at fixed
 * column numbers, and the exports read those cells back by the same numbers, so the column order
 * binds both sides. The exports work from the stored results, while views see the smaller or equal
 * number announced so far. Separate functions at the end load reference curves into a chart and
 * integrate a band of a frequency spectrum; the loader leaves its maximum in the global ORBANE,
 * which also supplies the names used in the exports.
 */
#include "acquisition/measurementtable.h"

#include "acquisition/tablexlsx.h"

#include "analysis/colorimetry.h"
#include "analysis/numeric.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cmath>

namespace orbane::acquisition {

using analysis::formatFixed;

// The positions are fixed: SetMessung2MessGrid writes by index (X2 is 19, dE 25, MODE 29) and
// GetMessGridCellInfo picks its text columns by index. "mA" has to stay last, because setUp drops
// it by cutting the list after 32 entries.
const QStringList MeasurementTable::kHeaders = {
    QStringLiteral("Num"),    QStringLiteral("LED"),  QStringLiteral("X"),       QStringLiteral("Y"),
    QStringLiteral("Z"),      QStringLiteral("L"),    QStringLiteral("a"),       QStringLiteral("b"),
    QStringLiteral("R"),      QStringLiteral("G"),    QStringLiteral("B"),       QStringLiteral("Int"),
    QStringLiteral("IUV"),    QStringLiteral("P1nm"), QStringLiteral("P1IntAU"), QStringLiteral("P2nm"),
    QStringLiteral("P2Int%"), QStringLiteral("P3nm"), QStringLiteral("P3Int%"),  QStringLiteral("X2"),
    QStringLiteral("Y2"),     QStringLiteral("Z2"),   QStringLiteral("L2"),      QStringLiteral("a2"),
    QStringLiteral("b2"),     QStringLiteral("dE"),   QStringLiteral("R2"),      QStringLiteral("G2"),
    QStringLiteral("B2"),     QStringLiteral("MODE"), QStringLiteral("REF"),     QStringLiteral("Temp\u00B0"),
    QStringLiteral("mA")};

MeasurementTable::MeasurementTable(QObject *parent) : QAbstractTableModel(parent) {
    m_batch.setSingleShot(true);
    m_batch.setInterval(kBatchMs);
    connect(&m_batch, &QTimer::timeout, this, &MeasurementTable::flush);
    setUp(true);
}

// Runs as a model reset because the column count may change. Rows shorter than the new header list
// are padded, so a row stored with 32 cells gains an empty "mA" cell when 33 columns are set up.
void MeasurementTable::setUp(bool factoryMode) {
    beginResetModel();
    m_headers = kHeaders.mid(0, factoryMode ? 33 : 32);
    // Rows keep cells beyond the columns (the "mA" of a factory-mode row); the exports write the
    // table's columns only.
    for (QStringList &r : m_rows)
        while (r.size() < m_headers.size())
            r << QString();
    // The reset makes views read everything again, so results still waiting for the batch timer
    // count as announced from here. A later flush then finds nothing to insert for them.
    m_shown = static_cast<int>(m_rows.size());
    endResetModel();
}

bool MeasurementTable::appendResult(QStringList cells, QVector<double> spectrum) {
    if (isFull())
        return false;
    // Short rows are padded and long ones cut, so a new row has exactly one cell per column. The
    // row and its spectrum are appended together because both lists are read with the same index.
    while (cells.size() < m_headers.size())
        cells << QString();
    m_rows << cells.mid(0, m_headers.size());
    m_spectra << std::move(spectrum);
    // A running timer is not restarted: under a steady stream of records a restart would keep
    // postponing the timeout, and views would see nothing until the stream paused.
    if (!m_batch.isActive())
        m_batch.start();
    return true;
}

void MeasurementTable::flush() {
    m_batch.stop();
    const int total = static_cast<int>(m_rows.size());
    // Nothing new means no insert signal; an insert whose last row lies before its first would be
    // an invalid range for the model. With 3 rows shown and 5 stored, the insert covers model rows
    // 4 to 5, and the empty row moves from 4 to 6.
    if (m_shown >= total)
        return;
    // The new results take the place of the empty last row, which moves below them.
    beginInsertRows(QModelIndex(), m_shown + 1, total);
    m_shown = total;
    endInsertRows();
}

void MeasurementTable::clear() {
    // Stopped before the rows go, so no pending batch fires for results that no longer exist.
    m_batch.stop();
    beginResetModel();
    m_rows.clear();
    m_spectra.clear();
    m_shown = 0;
    endResetModel();
}

int MeasurementTable::rowCount(const QModelIndex &parent) const {
    // The two extra rows are the header and the empty last row. Valid parents have no children, as
    // a flat table model requires.
    return parent.isValid() ? 0 : m_shown + 2;
}
int MeasurementTable::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns();
}

QVariant MeasurementTable::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    if (index.row() == 0)
        return m_headers.value(index.column());
    // Model row 1 is result 0. The empty last row gives r equal to m_shown and so an empty string,
    // even when m_rows already holds a result there that has not been announced.
    const int r = index.row() - 1;
    return r < m_shown ? QVariant(m_rows[r].value(index.column())) : QVariant(QString());
}

// Builds at least 32 cells so that the fixed indices up to 31 exist whatever columns says, and
// cuts to columns at the end. With 33 columns the last cell, "mA", stays empty.
QStringList SetMessung2MessGrid(const TMessung &m, int columns, QChar point) {
    QStringList c(QList<QString>(std::max(columns, 32)));
    auto f1 = [point](double v) { return formatFixed(v, 1, point); };
    c[0] = QString::number(m.Marke, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    // X Y Z, L* a* b* (D65) and R G B of a colour into their columns; returns L* a* b*.
    auto colour = [&](const auto &xyz, const auto &rgb, int xyzCol, int rgbCol) {
        // The components are stored in tenths, so a raw 953 is converted and shown as 95.3. L*a*b*
        // is returned unrounded, which keeps the rounding of the displayed cells out of the colour
        // difference.
        std::array<double, 3> lab{};
        analysis::GetLabD65(xyz[0] / 10.0, xyz[1] / 10.0, xyz[2] / 10.0, lab[0], lab[1], lab[2]);
        for (int k = 0; k < 3; ++k) {
            c[xyzCol + k] = f1(xyz[k] / 10.0);
            c[xyzCol + 3 + k] = f1(lab[static_cast<size_t>(k)]);
            c[rgbCol + k] = f1(rgb[k] / 10.0);
        }
        return lab;
    };
    // Has to come before the switch: the reference lambda compares the second colour with this
    // lab.
    const auto lab = colour(m.XYZ, m.RGB, 2, 8);
    c[11] = QString::number(m.Intv);
    c[12] = QString::number(m.Intu);
    for (int k = 0; k < 3; ++k) {
        // decodeRecord adds 310 to the transmitted position, so a transmitted 0 arrives as 310 and
        // means an absent peak, whose two cells stay empty. Peak k uses columns 13 + 2k and 14 +
        // 2k; the second and third heights carry a percent sign.
        if (m.PeakPos[k] >= 311) {
            c[13 + 2 * k] = QString::number(m.PeakPos[k]);
            c[14 + 2 * k] = f1(m.PeakVal[k] / 10.0) + (k > 0 ? QStringLiteral("%") : QString());
        }
    }
    // Temperature is held in hundredths: decodeRecord turns a transmitted 100 into 100 * 10 + 1500
    // = 2500, shown here as 25.0 with the degree sign.
    c[31] = f1(m.Temp / 100.0) + QChar(0x00B0);
    const char *single[] = {"F256", "F365", "VIS", "F365PH"};
    auto ledName = [&](int led) {
        return led >= 0 && led < 4 ? QString::fromLatin1(single[led]) : QStringLiteral("none");
    };
    auto reference = [&]() {
        const auto lab2 = colour(m.dXYZ, m.dRGB, 19, 26);
        c[25] = formatFixed(analysis::GetDe(lab[0], lab[1], lab[2], lab2[0], lab2[1], lab2[2]), 2, point);
    };
    switch (m.Mode) {
    case 0:
        c[29] = QStringLiteral("Color");
        c[1] = ledName(m.aLED);
        break; // columns 19..28 and 30 stay empty
    case 1: {
        c[29] = QStringLiteral("BiFl");
        const char *pairs[3][2] = {{"F256", "F365"}, {"F256", "VIS"}, {"F365", "VIS"}};
        // The record's light source field has three bits and can reach 7, but there are three
        // pairs. Other values leave both light source cells empty instead of reading past the
        // array.
        if (m.aLED < 3) {
            c[1] = QString::fromLatin1(pairs[m.aLED][0]);
            c[30] = QString::fromLatin1(pairs[m.aLED][1]);
        }
        reference();
        break;
    }
    case 2:
        c[1] = ledName(m.aLED);
        c[29] = QStringLiteral("dRef");
        // The reference index counts from 0 in the record and from 1 in the table.
        c[30] = QString::number(m.Ref + 1);
        reference();
        break;
    default:
        break;
    }
    return c.mid(0, columns);
}

namespace {
QString spectrumValue(double v, QChar point) {
    return formatFixed(v, 5, point);
}
} // namespace

QByteArray tableText(const MeasurementTable &t, QChar point) {
    QString out;
    out += t.headers().join(QLatin1Char('\t')) + QLatin1Char('\t');
    for (int k = 0; k < 300; ++k)
        out += QString::number(400 + k) + QStringLiteral("nm\t");
    out += QStringLiteral("\r\n");
    for (int r = 0; r < t.resultCount(); ++r) {
        out += t.result(r).mid(0, t.columns()).join(QLatin1Char('\t')) + QLatin1Char('\t');
        // A result without a spectrum ends after its table columns, so its line is shorter than
        // the header line with its 300 wavelengths.
        for (double v : t.spectrum(r))
            out += spectrumValue(v, point) + QLatin1Char('\t');
        out += QStringLiteral("\r\n");
    }
    return out.toLocal8Bit();
}

bool OutputColumnXLS(const MeasurementTable &t, int col) {
    return col >= 0 && col < t.columns() + 300;
}

TableCell GetMessGridCellInfo(const MeasurementTable &t, int col, int row) {
    TableCell cell;
    const int cols = t.columns();
    if (row <= 0) {
        // Columns after the table's own are wavelengths: with 32 columns, column 32 is "400nm" and
        // column 82 is "450nm".
        cell.text = col < cols ? t.headers().value(col) : QString::number(col - cols + 400) + QStringLiteral("nm");
        cell.colour = 0xC8C8C8; // light grey header
        cell.kind = TableCell::Text;
        return cell;
    }
    if (row > t.resultCount())
        return cell;
    if (col < cols) {
        cell.text = t.result(row - 1).value(col);
        // The names (marker, light source, mode, reference) stay text: as numbers "BiFl" or "F365"
        // would read as 0. An empty cell (no second peak, no reference) stays empty.
        if (col < 2 || col == 29 || col == 30) {
            cell.kind = TableCell::Text;
        } else if (!cell.text.trimmed().isEmpty()) {
            cell.kind = TableCell::Number;
            cell.value = analysis::GetVal(cell.text);
        }
        return cell;
    }
    // Beside data row r its own spectrum; a row without one has empty spectrum cells.
    const int q = col - cols;
    // Sheet row 0 is the header, so row 1 takes spectrum 0. Columns past the end of a short
    // spectrum stay Empty, and tableWorkbook writes nothing for them.
    const QVector<double> &spectrum = t.spectrum(row - 1);
    if (q < spectrum.size()) {
        cell.kind = TableCell::Number;
        cell.value = spectrum[q];
        cell.text = formatFixed(cell.value, 3);
    }
    return cell;
}

int xlsLastWavelength(const MeasurementTable &t) {
    return 400 + std::min(300, XlsWriter::kMaxColumns - t.columns()) - 1;
}

QString defaultTableFileName(const QString &id, const QString &serial, const QDateTime &when) {
    return QStringLiteral("ORBANETable_") + fileNamePart(id.trimmed()) + QLatin1Char('_') +
           fileNamePart(serial.trimmed()) + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd-hh-mm"));
}

XlsWriter tableWorkbook(const MeasurementTable &t) {
    XlsWriter w(QStringLiteral("ORBANE_") + ORBANE.ID + QLatin1Char('_') + ORBANE.sn);
    // The header uses one of the format's rows, so at most kMaxRows - 1 results fit; later ones
    // are left out of the sheet.
    const int rows = std::min(t.resultCount() + 1, XlsWriter::kMaxRows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < XlsWriter::kMaxColumns && OutputColumnXLS(t, c); ++c) {
            const TableCell cell = GetMessGridCellInfo(t, c, r);
            if (cell.kind == TableCell::Text)
                w.setText(r, c, cell.text, cell.colour);
            else if (cell.kind == TableCell::Number)
                w.setNumber(r, c, cell.value, cell.colour);
        }
    }
    return w;
}

// The decimal point choice is passed on for text and XML alone. An extension outside the four
// returns a failure naming the file, before anything is written.
CurveFileResult SaveTableToFile(const MeasurementTable &t, const QString &path, QChar point) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("txt"))
        return writeWholeFile(path, tableText(t, point));
    if (ext == QLatin1String("xml"))
        return writeWholeFile(path, tableXml(t, point));
    if (ext == QLatin1String("xls"))
        return writeWholeFile(path, tableWorkbook(t).workbook());
    if (ext == QLatin1String("xlsx"))
        return writeTableXlsx(t, path);
    return {false, QStringLiteral("Tables are written as .txt, .xls, .xlsx or .xml; %1 was not written")
                       .arg(QFileInfo(path).fileName())};
}

QByteArray tableXml(const MeasurementTable &t, QChar point) {
    QStringList l;
    l << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    l << QStringLiteral("<DEVICE>ORBANE ") + (ORBANE.ID + ORBANE.sn).toHtmlEscaped() + QStringLiteral("</DEVICE>");
    for (int r = 0; r < t.resultCount(); ++r) {
        l << QStringLiteral("<MEASUREMENT>");
        // Both values go into one arg call, which substitutes them in a single pass, so a cell
        // text containing "%1" is not itself replaced.
        for (int j = 0; j < t.columns(); ++j)
            l << QStringLiteral("<%1>%2</%1>").arg(t.headers()[j], t.result(r).value(j).toHtmlEscaped());
        const QVector<double> &spectrum = t.spectrum(r);
        for (int q = 0; q < spectrum.size(); ++q)
            l << QStringLiteral("<%1nm>%2</%1nm>").arg(400 + q).arg(spectrumValue(spectrum[q], point));
        l << QStringLiteral("</MEASUREMENT>");
    }
    return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

double readSpk(const QString &path, ChartModel &chart, int series) {
    // Cleared before the file is opened, so a failed load leaves an empty series and not the
    // previous reference.
    chart.clearSeries(series);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    double m = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromLocal8Bit(f.readLine()).trimmed();
        if (line == QLatin1String("_end of data_"))
            break;
        const int tab = static_cast<int>(line.indexOf(QLatin1Char('\t')));
        if (tab < 0)
            continue;
        const double x = analysis::GetVal(line.left(tab));
        const double y = analysis::GetVal(line.mid(tab + 1)) / 20.0;
        // A number beyond a double (a damaged "1e999") is no point: it would break the chart's scale.
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        // The maximum starts at 0, so a readable file with nothing above 400 nm returns 0,
        // distinct from the -1 of a failed open. Points at or below 400 nm are still drawn. A line
        // with 500 and 40 gives the point (500, 2) and can raise the maximum to 2.
        if (x > 400 && y > m)
            m = y;
        chart.addPoint(series, x, y);
    }
    chart.flush();
    return m;
}

bool XMLLoadRefToChart(const QString &path, ChartModel &aChart, int aSeries) {
    const QString ext = QFileInfo(path).suffix().toUpper();
    bool ok = true;
    double maximum = 0;
    if (ext == QLatin1String("XML")) {
        ok = ReadXMLCurve(path, aChart, aSeries, 1);
        if (aChart.isSeries(aSeries)) {
            aChart.series(aSeries).inLegend = true;
            aChart.series(aSeries).active = true;
        }
    } else if (ext == QLatin1String("SPK")) {
        maximum = readSpk(path, aChart, aSeries);
        ok = maximum >= 0;
    }
    // readSpk's -1 for an unreadable file is raised to 0 here, so the global never holds the error
    // value; ok carries the failure.
    ORBANE.MaxVIS = std::max(maximum, 0.0);
    return ok;
}

double CalcPhDensityInt(ChartModel &c, double S, double E) {
    constexpr double kc = 299792.458;
    if (c.seriesCount() < 2)
        return 0;
    c.clearSeries(1);
    double sum = 0;
    // Series 0 is copied before points are added to series 1 of the same chart. The edge cases
    // below compare neighbours and rely on x ascending.
    const auto pts = c.series(0).points;
    for (int i = 0; i < pts.size(); ++i) {
        const double x = pts[i].x(), y = pts[i].y();
        if (S <= x && x <= E) {
            c.addPoint(1, x, y);
            sum += y * x * x / kc;
        } else if (i + 1 < pts.size() && x < S && pts[i + 1].x() > S) {
            // The band edge falls between two samples, so its height is interpolated: S = 500
            // between (490, 2) and (510, 4) gives (10 * 2 + 10 * 4) / 20 = 3. The points at height
            // 0 and yS draw a vertical edge. A sample exactly at S is handled by the branch above
            // instead.
            const double d = pts[i + 1].x() - x;
            const double yS = ((pts[i + 1].x() - S) * y + (S - x) * pts[i + 1].y()) / d;
            c.addPoint(1, S, 0);
            c.addPoint(1, S, yS);
            sum += (S - x) * yS * 0.5 * (S * S / kc) / d;
        } else if (i > 0 && x > E && pts[i - 1].x() < E) {
            const double d = x - pts[i - 1].x();
            const double yE = ((E - pts[i - 1].x()) * y + (x - E) * pts[i - 1].y()) / d;
            c.addPoint(1, E, yE);
            c.addPoint(1, E, 0);
            sum += (x - E) * yE * 0.5 * (E * E / kc) / d;
        } else {
            // Samples outside the band are drawn at 0, so the area series spans the same range as
            // the curve.
            c.addPoint(1, x, 0);
        }
    }
    c.flush();
    return sum;
}

} // namespace orbane::acquisition
