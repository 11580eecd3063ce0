/*
 * Holds the steps of a measurement cycle as a table model and exports their spectra. In the model
 * each step is one row that shows only the number of spectrum points; in the export the table is
 * turned round, with one column per step and one row per wavelength. Both export forms take their
 * wavelength rows from grid(), so the text and the workbook have the same layout. save picks the
 * form by the file extension and passes on the writer's result.
 */
#include "stage/cycletable.h"

#include "acquisition/curvefiles.h"
#include "acquisition/tablexlsx.h"

#include <QDir>
#include <QLocale>
#include <QMap>

namespace orbane::stage {

namespace {

const char *const kHeaders[] = {"Step", "Position mm", "Time", "Test", "Points"};
constexpr const char *kTimeFormat = "yyyy-MM-dd hh:mm:ss";

QString number(double v, int decimals, QChar decimalPoint) {
    // QString::number writes "." in every locale and no group separators, so one replacement is
    // enough.
    QString s = QString::number(v, 'f', decimals);
    if (decimalPoint != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), decimalPoint);
    return s;
}

// Wavelengths of every step's spectrum, in the order of the first spectrum that has them, then the
// others rising; each with the value of every step there.
struct Grid {
    QVector<double> nm;
    QVector<QMap<double, double>> values; // per step: nm -> value
};

// The map keys merge equal wavelengths and come out rising: steps with 500, 510 and with 505 give
// rows 500, 505, 510. Keys are compared as exact doubles, so 500.0 and 500.04 stay two rows
// although both print as "500.0". A wavelength repeated within one step keeps its last value.
Grid grid(const QVector<CycleStep> &steps) {
    Grid g;
    QMap<double, bool> seen;
    for (const CycleStep &s : steps) {
        QMap<double, double> v;
        for (const QPointF &p : s.spectrum) {
            v.insert(p.x(), p.y());
            seen.insert(p.x(), true);
        }
        // A step with an empty spectrum adds an empty map too, which keeps values[i] matched to
        // m_steps[i].
        g.values << v;
    }
    g.nm = QVector<double>(seen.keyBegin(), seen.keyEnd());
    return g;
}

} // namespace

CycleTable::CycleTable(QObject *parent) : QAbstractTableModel(parent) {}

int CycleTable::rowCount(const QModelIndex &parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : size();
}

int CycleTable::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CycleTable::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= size() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == TestColumn ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    const CycleStep &s = m_steps[index.row()];
    switch (index.column()) {
    case StepColumn:
        return s.step;
    case PositionColumn:
        // The display follows the application's default locale, whereas the export uses the
        // decimal point passed in.
        return s.position ? QLocale().toString(*s.position, 'f', 2) : QString();
    case TimeColumn:
        return s.time.toString(QStringLiteral("hh:mm:ss"));
    case TestColumn:
        return s.test;
    case PointsColumn:
        return static_cast<int>(s.spectrum.size());
    default:
        return {};
    }
}

QVariant CycleTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeaders[section]) : QVariant();
}

void CycleTable::clear() {
    // Views must hear of the reset before the rows go, or they would keep indexes to steps that no
    // longer exist.
    beginResetModel();
    m_steps.clear();
    endResetModel();
}

void CycleTable::append(const CycleStep &step) {
    // First and last new row are both the old size, as one row is added at the end: with 3 rows
    // held, the new one is row 3. The call must come before m_steps grows.
    beginInsertRows(QModelIndex(), size(), size());
    m_steps << step;
    endInsertRows();
}

QByteArray CycleTable::text(QChar decimalPoint) const {
    const Grid g = grid(m_steps);
    QStringList rows;
    QString step = QStringLiteral("Step"), position = QStringLiteral("Position mm"), time = QStringLiteral("Time");
    for (const CycleStep &s : m_steps) {
        step += QLatin1Char('\t') + QString::number(s.step);
        // The tab is written even when the position is missing, so later steps stay in their
        // columns.
        position += QLatin1Char('\t') + (s.position ? number(*s.position, 2, decimalPoint) : QString());
        time += QLatin1Char('\t') + s.time.toString(QString::fromLatin1(kTimeFormat));
    }
    rows << step << position << time;
    for (double nm : g.nm) {
        QString row = number(nm, 1, decimalPoint);
        for (const auto &v : g.values) {
            row += QLatin1Char('\t');
            // A step without this wavelength leaves its field empty: with a value only in the
            // second of two steps the row reads "505.0", tab, tab, value.
            if (auto it = v.find(nm); it != v.end())
                row += number(it.value(), 5, decimalPoint);
        }
        rows << row;
    }
    return (rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

Result CycleTable::save(const QString &path, QChar decimalPoint) const {
    // Refusing here leaves a file already at path untouched.
    if (m_steps.isEmpty())
        return Result::failure(QStringLiteral("The cycle table is empty: nothing was written to %1")
                                   .arg(QDir::toNativeSeparators(path)));
    acquisition::CurveFileResult r;
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        const Grid g = grid(m_steps);
        r = acquisition::writeXlsx(path, QStringLiteral("Cycle"), [&](acquisition::XlsxSheet &sheet) {
            sheet.text(0, 0, QStringLiteral("Step"), true);
            sheet.text(1, 0, QStringLiteral("Position mm"), true);
            sheet.text(2, 0, QStringLiteral("Time"), true);
            for (int i = 0; i < size(); ++i) {
                const CycleStep &s = m_steps[i];
                // Workbook cells hold real numbers with a display format, so decimalPoint plays no
                // part in this branch. Column 0 holds the captions, so step i goes to column i +
                // 1.
                sheet.number(0, i + 1, s.step, "0");
                if (s.position)
                    sheet.number(1, i + 1, *s.position, "0.00");
                sheet.text(2, i + 1, s.time.toString(QString::fromLatin1(kTimeFormat)));
            }
            for (int q = 0; q < g.nm.size(); ++q) {
                // Rows 0 to 2 are the step, position and time rows, so wavelength q goes to row 3
                // + q.
                sheet.number(3 + q, 0, g.nm[q], "0.0");
                for (int i = 0; i < g.values.size(); ++i)
                    if (auto it = g.values[i].find(g.nm[q]); it != g.values[i].end())
                        sheet.number(3 + q, i + 1, it.value(), "0.00000");
            }
        });
    } else {
        r = acquisition::writeWholeFile(path, text(decimalPoint));
    }
    return r.ok ? Result::success() : Result::failure(r.error);
}

} // namespace orbane::stage
