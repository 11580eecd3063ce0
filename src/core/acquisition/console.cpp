/*
 * Turns measured data into the texts, average curve and table that a console displays, without
 * touching a device. Three free functions work only from their arguments: one reduces the stored
 * curves to noise and integral figures while filling a chart series, the others format an LED
 * current and the bytes of a number. The Lab table is a Qt model whose header is ordinary row 0.
 * Its row list and next-row index change together inside a model reset, so one empty row stays
 * below the last filled one, and the export walks that same list.
 */
#include "acquisition/console.h"

#include "analysis/numeric.h"
#include "acquisition/spectralreader.h"
#include "files/atomicfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orbane::acquisition {

QString CalcCurveStat(const TCurveStat &stat, ChartModel *chart, QChar decimalPoint) {
    const int avg = chart ? SpectralReader::AVGSERIES(*chart) : -1;
    if (chart)
        chart->clearSeries(avg);
    // The clamp keeps the curve index inside the stored array whatever count the record carries.
    const int n = std::clamp(stat.count, 0, TCurveStat::kMaxCurves);
    if (n < 1) {
        if (chart)
            chart->flush();
        return QStringLiteral("Rauschen...");
    }
    double squares = 0;
    QVector<double> integral(n, 0.0);
    // One pass per point serves both figures. Two curves at a constant 1 V and 3 V have mean 2, so
    // each deviation is 1 and the noise is sqrt(552 / (2 * 276)) = 1. Their integrals are 276 and
    // 828, and the spread is (828 - 276) / 276 = 2.
    for (int i = kCurveStatFirst; i <= kCurveStatLast; ++i) {
        double mean = 0;
        for (int c = 0; c < n; ++c)
            mean += stat.sum[c][i];
        mean /= n;
        if (chart)
            chart->addPoint(avg, stat.nm[i], mean);
        for (int c = 0; c < n; ++c) {
            const double d = mean - stat.sum[c][i];
            squares += d * d;
            integral[c] += stat.sum[c][i];
        }
    }
    const double noise = std::sqrt(squares / (static_cast<double>(n) * kCurveStatPoints));
    double smax = 0, smin = 1e8, total = 0;
    for (double s : integral) {
        smax = std::max(smax, s);
        smin = std::min(smin, s);
        total += s;
    }
    if (chart)
        chart->flush();
    auto f = [decimalPoint](double v) { return analysis::formatFixed(v, 4, decimalPoint); };
    return QStringLiteral("Rauschen: ") + QString::number(n) + QStringLiteral(" Kurven sqrt(dV\u00B2) ") + f(noise) +
           QStringLiteral("V") + QStringLiteral(" Integral: ") + f(total / n) + QStringLiteral(" \u00B1 ") +
           f((smax - smin) / kCurveStatPoints) + QStringLiteral("V");
}

QString ledCurrentText(int power, int ledItem, QChar decimalPoint) {
    // Full scale (1024) drives 0.3191 A through one LED string.
    const double r = power / 1024.0 * 0.31914893617021276596;
    QString text = analysis::formatFixed(r, 4, decimalPoint) + QStringLiteral("A ");
    if (ledItem == kLedItemVis)
        text += analysis::formatFixed(r * 3, 4, decimalPoint) + QStringLiteral("A");
    else if (ledItem == kLedItemF365)
        text += analysis::formatFixed(r * 2, 4, decimalPoint) + QStringLiteral("A");
    return text;
}

QStringList byteViewLines(double v) {
    TMyreal m;
    m.setReal(v);
    QString bytes;
    for (int i = 0; i < 8; ++i)
        bytes += QString::number(m.asBytes[i]) + QLatin1Char('-');
    TMyreal rebuilt;
    for (int i = 0; i < 8; ++i)
        rebuilt.asBytes[i] = m.asBytes[i];
    TMyreal low;
    low.setLong(m.asLong() & 0xFFFFFFFFull);
    // Casting a NaN, an infinity or a value beyond the 64-bit range to an integer is undefined, so
    // those are printed as floating point instead.
    const double whole = std::trunc(v);
    const QString integer = std::isfinite(whole) && std::fabs(whole) < 9.2e18
                                ? QString::number(static_cast<qint64>(whole))
                                : QString::number(whole, 'g', 15);
    return {bytes, integer, QString::number(rebuilt.asReal(), 'g', 15), QString::number(low.asReal(), 'g', 15)};
}

const QStringList &LabTable::header() {
    static const QStringList h{QStringLiteral("CVI"), QStringLiteral("X"),    QStringLiteral("Y"),
                               QStringLiteral("Z"),   QStringLiteral("x"),    QStringLiteral("y"),
                               QStringLiteral("L"),   QStringLiteral("a"),    QStringLiteral("b"),
                               QStringLiteral("dE"),  QStringLiteral("Int"),  QStringLiteral("IVIS"),
                               QStringLiteral("Dens"), QStringLiteral("IT"),  QStringLiteral("Pwr")};
    return h;
}

LabTable::LabTable(QObject *parent) : QAbstractTableModel(parent) {
    clear();
}

int LabTable::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LabTable::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant LabTable::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return m_rows[index.row()].value(index.column());
    return {};
}

// Sets the invariant that addColourLine relies on: m_next is the index of the empty last row, and
// row 0 is the header.
void LabTable::clear() {
    beginResetModel();
    m_rows = {header(), QStringList(kColumns, QString())};
    m_next = 1;
    endResetModel();
}

void LabTable::addColourLine(const QStringList &fields, double dens, double densmax) {
    if (m_next >= kMaxRows)
        return;
    beginResetModel();
    QStringList r(kColumns, QString());
    r[0] = QString::number(m_next);
    // Columns 1..8 X Y Z x y L a b, 10 Int, 11 IVIS, 13 IT, 14 Pwr.
    const int to[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 13, 14};
    // A list with fewer than 12 fields leaves the remaining cells empty, because value() returns
    // an empty string past the end.
    for (int k = 0; k < 12; ++k)
        r[to[k]] = fields.value(k);
    if (dens > 0 && densmax > 0)
        r[12] = QString::number(-std::log10(dens / densmax), 'f', 4);
    while (m_rows.size() <= m_next)
        m_rows.append(QStringList(kColumns, QString()));
    // The row is stored before the mean is taken, so it counts in its own reference. The first
    // line therefore gets dE 0.00; L 50 followed by L 52 with equal a and b gives mean 51 and dE
    // 1.00. Earlier rows keep the dE they were given.
    m_rows[m_next] = r;
    double mean[3] = {0, 0, 0};
    for (int i = 1; i <= m_next; ++i)
        for (int k = 0; k < 3; ++k)
            mean[k] += analysis::GetVal(m_rows[i][6 + k]);
    double d2 = 0;
    for (int k = 0; k < 3; ++k) {
        const double d = analysis::GetVal(r[6 + k]) - mean[k] / m_next;
        d2 += d * d;
    }
    m_rows[m_next][9] = QString::number(std::sqrt(d2), 'f', 2);
    ++m_next;
    m_rows.append(QStringList(kColumns, QString()));
    endResetModel();
}

// The waiting empty row is exported as well, as a last line of tabs only.
QByteArray LabTable::text() const {
    QString out;
    for (const QStringList &r : m_rows) {
        for (const QString &cell : r)
            out += cell + QLatin1Char('\t');
        out += QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

Result LabTable::save(const QString &path) const {
    const files::WriteResult w = files::writeFile(path, text());
    if (!w.ok)
        return Result::failure(QStringLiteral("The Lab table could not be written to %1: %2").arg(path, w.error));
    return Result::success();
}

} // namespace orbane::acquisition
