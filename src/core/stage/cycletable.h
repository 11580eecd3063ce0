#pragma once

// The spectra of a measurement cycle: one row per cycle step with the stage position the spectrum was
// measured at, the step number, the time and the spectrum itself (the test measurement's curve, nm
// and value). A cycle over a sample strip so yields one table of spectra by position, shown as a
// table and written as tab-separated text or as a workbook (.xlsx).

#include "result.h"

#include <QAbstractTableModel>
#include <QChar>
#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QVector>

#include <optional>

namespace orbane::stage {

struct CycleStep {
    int step = 0;                   // 1, 2, ... in the order measured
    std::optional<double> position; // mm; none when the stage did not report it
    QDateTime time;                 // when the spectrum arrived
    QString test;                   // "IU", "IW" or "IF"
    QVector<QPointF> spectrum;      // nm, value
};

class CycleTable : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { StepColumn, PositionColumn, TimeColumn, TestColumn, PointsColumn, ColumnCount };

    explicit CycleTable(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clear();
    void append(const CycleStep &step);
    int size() const { return static_cast<int>(m_steps.size()); }
    const CycleStep &at(int i) const { return m_steps[i]; }

    // Tab-separated text, CR LF line ends: three caption rows ("Step", "Position mm", "Time"), then
    // one row per wavelength of the first spectrum: the wavelength and each step's value there (empty
    // where a step's spectrum has no point of that wavelength). Numbers with decimalPoint.
    QByteArray text(QChar decimalPoint = QLatin1Char('.')) const;
    // Writes the table by the extension of path: ".xlsx" a workbook (an existing file kept as a
    // backup first), anything else the text. The file is written through a temporary file; a file
    // that cannot be written is reported naming it. An empty table is refused.
    Result save(const QString &path, QChar decimalPoint = QLatin1Char('.')) const;

private:
    QVector<CycleStep> m_steps;
};

} // namespace orbane::stage
