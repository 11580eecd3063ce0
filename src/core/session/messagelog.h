#pragma once

// The operator's message log: every error and message the program showed, time-stamped, kept for the
// run so a status text that was overwritten or a notice that was closed can be read again. A list
// model (time, kind, text) that a window shows as it is.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>

namespace orbane::session {

class MessageLog : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class Kind { Error, Message };
    struct Entry {
        QDateTime time;
        Kind kind = Kind::Message;
        QString text;
    };
    // The oldest entries go once the log holds this many.
    static constexpr int kMaxEntries = 2000;

    using QAbstractTableModel::QAbstractTableModel;

    // Adds an entry stamped with the current time; empty texts are not logged.
    void add(Kind kind, const QString &text);
    void error(const QString &text) { add(Kind::Error, text); }
    void message(const QString &text) { add(Kind::Message, text); }
    const QList<Entry> &entries() const { return m_entries; }
    void clear();

    // One entry as a line: "2026-12-15 09:20:01  Error  F365: no spectrum within 160 s".
    static QString line(const Entry &e);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void added(const orbane::session::MessageLog::Entry &entry);

private:
    QList<Entry> m_entries;
};

} // namespace orbane::session
