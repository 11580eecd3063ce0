/*
 * Keeps a bounded list of time-stamped entries and serves it to views as a three-column table. New
 * text enters through add(), which trims it, makes room if needed, appends it at the end and then
 * emits added(). Every change to the list is wrapped in the matching begin and end call of the
 * model, because attached views rely on that pair. line() and data() share the same two text
 * helpers, so a written line and a table row read alike.
 */
#include "session/messagelog.h"

namespace orbane::session {

namespace {
QString kindText(MessageLog::Kind k) {
    return k == MessageLog::Kind::Error ? QStringLiteral("Error") : QStringLiteral("Message");
}
QString timeText(const QDateTime &t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

void MessageLog::add(Kind kind, const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // Removing the oldest row first keeps the size at 2000 at most; with 2000 entries the new one
    // then goes to row 1999.
    if (m_entries.size() >= kMaxEntries) {
        beginRemoveRows(QModelIndex(), 0, 0);
        m_entries.removeFirst();
        endRemoveRows();
    }
    const int row = static_cast<int>(m_entries.size());
    beginInsertRows(QModelIndex(), row, row);
    m_entries.append(Entry{QDateTime::currentDateTime(), kind, trimmed});
    endInsertRows();
    // Emitted after the insertion is closed, so a slot that asks the model already finds the new
    // row.
    emit added(m_entries.last());
}

void MessageLog::clear() {
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

QString MessageLog::line(const Entry &e) {
    return timeText(e.time) + QStringLiteral("  ") + kindText(e.kind) + QStringLiteral("  ") + e.text;
}

int MessageLog::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int MessageLog::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant MessageLog::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &e = m_entries[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case 0:
            return timeText(e.time);
        case 1:
            return kindText(e.kind);
        default:
            return e.text;
        }
    }
    return {};
}

QVariant MessageLog::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("Time");
    case 1:
        return QStringLiteral("Kind");
    default:
        return QStringLiteral("Text");
    }
}

} // namespace orbane::session
