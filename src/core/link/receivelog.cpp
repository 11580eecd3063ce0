/*
 * Finished lines are rows 0 to n-1 and a non-empty partial line is row n. Views rely on being told
 * exactly how the rows change, so the methods here work out whether the partial row appears,
 * disappears or merely changes its text, and announce just that.
 */
#include "link/receivelog.h"

namespace orbane::link {

int ReceiveLog::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_lines.size()) + (m_partial.isEmpty() ? 0 : 1);
}

QVariant ReceiveLog::data(const QModelIndex &index, int role) const {
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() || index.row() < 0)
        return QVariant();
    const QString *line = index.row() < m_lines.size()    ? &m_lines[index.row()]
                          : index.row() == m_lines.size() ? &m_partial
                                                          : nullptr;
    if (!line)
        return QVariant();
    // A view shows the start of a long line (a memory record is 1 KB of hex digits; laying out
    // every character of every visible line on each repaint would cost more than receiving them);
    // the tooltip and text() hold it whole.
    if (role == Qt::DisplayRole && line->size() > kShownCharacters)
        return QString(line->left(kShownCharacters) + QStringLiteral(" \u2026 (%1 characters)").arg(line->size()));
    return *line;
}

void ReceiveLog::appendLine(const QString &line) {
    const bool hadPartial = !m_partial.isEmpty();
    const int row = static_cast<int>(m_lines.size());
    // The finished line takes over the partial line's row: with five lines and a partial one there
    // are six rows before and after, so row 5 has changed and nothing was inserted.
    if (hadPartial) {
        m_partial.clear();
        m_lines << line;
        emit dataChanged(index(row), index(row));
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    m_lines << line;
    endInsertRows();
}

void ReceiveLog::setPartial(const QString &partial) {
    const int row = static_cast<int>(m_lines.size());
    // Both empty or both filled means that the row count stays the same.
    if (m_partial.isEmpty() == partial.isEmpty()) {
        m_partial = partial;
        if (!partial.isEmpty())
            emit dataChanged(index(row), index(row));
        return;
    }
    if (partial.isEmpty()) {
        beginRemoveRows(QModelIndex(), row, row);
        m_partial.clear();
        endRemoveRows();
    } else {
        beginInsertRows(QModelIndex(), row, row);
        // rowCount() depends on m_partial, so it has to change between the begin and end calls.
        m_partial = partial;
        endInsertRows();
    }
}

void ReceiveLog::removeLine(int i) {
    // The partial line cannot be removed here, as its row equals m_lines.size().
    if (i < 0 || i >= m_lines.size())
        return;
    beginRemoveRows(QModelIndex(), i, i);
    m_lines.removeAt(i);
    endRemoveRows();
}

void ReceiveLog::clear() {
    beginResetModel();
    m_lines.clear();
    m_partial.clear();
    endResetModel();
    emit cleared();
}

QString ReceiveLog::text() const {
    QString t = m_lines.join(QLatin1String("\r\n"));
    if (!m_partial.isEmpty())
        t += (t.isEmpty() ? QString() : QStringLiteral("\r\n")) + m_partial;
    return t;
}

} // namespace orbane::link
