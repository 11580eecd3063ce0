#include "link/receivelog.h"

namespace orbane::link {

int ReceiveLog::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_lines.size()) + (m_partial.isEmpty() ? 0 : 1);
}

QVariant ReceiveLog::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0)
        return QVariant();
    if (index.row() < m_lines.size())
        return m_lines[index.row()];
    return index.row() == m_lines.size() ? QVariant(m_partial) : QVariant();
}

void ReceiveLog::appendLine(const QString &line) {
    const bool hadPartial = !m_partial.isEmpty();
    const int row = static_cast<int>(m_lines.size());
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
        m_partial = partial;
        endInsertRows();
    }
}

void ReceiveLog::removeLine(int i) {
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
}

QString ReceiveLog::text() const {
    QString t = m_lines.join(QLatin1String("\r\n"));
    if (!m_partial.isEmpty())
        t += (t.isEmpty() ? QString() : QStringLiteral("\r\n")) + m_partial;
    return t;
}

} // namespace orbane::link
