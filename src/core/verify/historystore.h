#pragma once

// The verification history: one row of the table "VERIFY" per certificate, kept through Qt SQL.
//
// Default storage is an SQLite file "DATABASE/ORBANEVERIFY.sqlite" in the program folder, opened in WAL
// mode with a busy time-out, so several program instances on one machine append at once without losing
// a row. Shared stations name a PostgreSQL server in "ORBANEConnect.INI", section "DATABASE"; the
// password never sits in that file: it comes from ORBANE_DB_PASSWORD or, when that is unset, libpq
// finds it itself (~/.pgpass, PGPASSFILE, PGSERVICE).
//
// The table and a schema-version table are created when missing. Every statement is prepared with
// bound values. Nothing here deletes, rewrites or recreates an existing database: a file that cannot be
// opened, read or written gives a failed Result and stays as it was.

#include "result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlDatabase;

namespace orbane::settings {
class ConnectIni;
}

namespace orbane::verify {

inline constexpr const char *kHistoryFile = "DATABASE/ORBANEVERIFY.sqlite";
inline constexpr int kSchemaVersion = 1;

// Where the history lives.
struct HistoryConfig {
    enum class Driver { SQLite, PostgreSQL };
    Driver driver = Driver::SQLite;
    QString sqlitePath;      // SQLite: the database file
    QString host;            // PostgreSQL: empty lets libpq choose (socket, PGHOST, service)
    int port = 0;            // 0: libpq's default
    QString database;
    QString user;
    QString password;        // empty: libpq reads its password or service file
    int busyTimeoutMs = 10000; // SQLite: how long a writer waits for another one
};

// The configuration of the program folder: "DATABASE"/"DRIVER" = "PSQL" (or "POSTGRESQL") selects the
// server with "HOST", "PORT", "DATABASE", "USER"; anything else the SQLite file under homedir.
// The password is taken from the environment variable ORBANE_DB_PASSWORD.
HistoryConfig historyConfig(const settings::ConnectIni &ini, const QString &homedir);

// The measured values of one verification, as the verification window shows them.
struct ModeValues {
    double dE = 0;
    double peak1nm = 0, peak1AU = 0, peak2nm = 0, peak2AU = 0;
    double L = 0, a = 0, b = 0;
};
struct VisValues {
    double dE = 0, L = 0, a = 0, b = 0;
};
struct VerifyEntry {
    QString device;    // "ORBANE Spectro sn" + serial
    QString target;    // target label ("..." when none)
    QString refDevice; // reference-device label ("..." when none)
    ModeValues f256, f365;
    VisValues vis;
    QString targetXml; // the complete target file; empty when the verification had none
    QString report;    // full path of the PDF certificate
};

// A peak position as stored in its integer field: nearest integer, halves to even (469.5 -> 470,
// 470.5 -> 470).
int roundPosition(double nm);

// The columns of the history grid, in order; the last is the field "REPORT".
const QStringList &historyColumns();

// One stored row: cells in the order of historyColumns() (Date as QDateTime, positions as int, other
// values as double, labels as QString), and the stored target file.
struct HistoryRow {
    qint64 id = 0;
    QVariantList cells;
    QString targetXml;
};

class HistoryStore {
public:
    explicit HistoryStore(HistoryConfig config);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // Connects and creates the tables when missing. Fails on a file that is not a database, a server
    // that cannot be reached, or a history written by a newer program.
    Result open();
    // Opens for reading only: nothing is created, converted or written (an archived or read-only
    // history can be listed). A history file that does not exist yet reads as no rows.
    Result openForReading();
    bool isOpen() const { return m_open; }

    // Appends one row, dated at (the time of appending by default).
    Result append(const VerifyEntry &entry, const QDateTime &at = QDateTime::currentDateTime());

    // The rows in the order they were appended; with a valid since only those dated at or after it.
    Result read(QList<HistoryRow> *rows, const QDateTime &since = QDateTime()) const;

    // Where the history is, for messages ("file ..." or "server ...").
    QString describe() const;

private:
    Result fail(const QString &what, const QString &reason) const;
    // The Qt SQL driver of the configured engine.
    QString driverName() const;
    // The connection of this store, set up for the configured engine (not yet opened).
    QSqlDatabase database(bool readOnly) const;

    HistoryConfig m_config;
    QString m_connection;
    bool m_open = false;
    bool m_empty = false; // opened for reading, and there is no history yet
};

// The rows as CSV: a header line of historyColumns() plus "TARGETXML", fields quoted where needed
// (comma, quote, line break, leading or trailing blank), CRLF line ends.
QByteArray historyCsv(const QList<HistoryRow> &rows);
// A cell as text: dates "yyyy-MM-dd HH:mm:ss", numbers with a decimal point.
QString cellText(const QVariant &cell);

} // namespace orbane::verify
