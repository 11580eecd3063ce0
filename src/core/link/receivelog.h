#pragma once

// The receive log: every finished reply line as it was assembled (with its visible marks "[13]",
// "[10]", "[9]" ...), plus the line being received, which is shown as the last line. Windows show
// it through this list model; clearing it also drops a half-received line.

#include <QAbstractListModel>
#include <QStringList>

namespace orbane::link {

class ReceiveLog : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Characters of a line a view shows (Qt::DisplayRole); Qt::ToolTipRole gives the whole line.
    static constexpr int kShownCharacters = 160;

    // Finished lines (the partial line is not among them).
    const QStringList &lines() const { return m_lines; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    const QString &partial() const { return m_partial; }

    void appendLine(const QString &line);
    void setPartial(const QString &partial);
    void removeLine(int index);
    void clear();
    // The whole log as text, one line per line (for "save the log" operations).
    QString text() const;

signals:
    // The log was emptied (from outside or past its line limit).
    void cleared();

private:
    QStringList m_lines;
    QString m_partial;
};

} // namespace orbane::link
