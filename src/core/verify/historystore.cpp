/*
 * Keeps verification results as rows of one SQL table, in an SQLite file or on a PostgreSQL
 * server, and turns them back into grid cells and CSV text. The list kFields drives table
 * creation, insert, select and cell conversion, so its order ties these together. A store works on
 * one named Qt connection: append() opens it when needed, while read() fails unless open() or
 * openForReading() succeeded before. Failures come back as a Result that also names where the
 * history lives.
 */
#include "verify/historystore.h"

#include "settings/configfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cmath>

namespace orbane::verify {

namespace {

// Settles the column type, the conversion of a value read back and, for Text, the replacement of
// null strings on insert.
enum class Kind { Date, Text, Int, Real };
struct Field {
    const char *name;
    Kind kind;
};

// The stored fields in the order of the table; TARGETXML is the one not shown in the grid.
const Field kFields[] = {
    {"Date", Kind::Date},        {"DEVICE", Kind::Text},      {"TARGET", Kind::Text},
    {"REFDEVICE", Kind::Text},   {"dE256", Kind::Real},       {"Peak1nm256", Kind::Int},
    {"Peak1AU256", Kind::Real},  {"Peak2nm256", Kind::Int},   {"Peak2AU256", Kind::Real},
    {"L256", Kind::Real},        {"a256", Kind::Real},        {"b256", Kind::Real},
    {"dE365", Kind::Real},       {"Peak1nm365", Kind::Int},   {"Peak1AU365", Kind::Real},
    {"Peak2nm365", Kind::Int},   {"Peak2AU365", Kind::Real},  {"L365", Kind::Real},
    {"a365", Kind::Real},        {"b365", Kind::Real},        {"dEVIS", Kind::Real},
    {"LVIS", Kind::Real},        {"aVIS", Kind::Real},        {"bVIS", Kind::Real},
    {"REPORT", Kind::Text},      {"TARGETXML", Kind::Text},
};
constexpr int kFieldCount = int(sizeof kFields / sizeof kFields[0]);
constexpr int kShownCount = kFieldCount - 1; // all but TARGETXML, which comes last

// Dates are stored as local-time text that sorts like the time it names, on every engine.
const QString kDateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// The quotes keep the letter case: PostgreSQL folds unquoted names to lower case, so dE256 would
// become de256.
QString quoted(const char *name) {
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

// Both forms of ID count up by themselves, which lets read() sort by it to get the order of
// appending. Dates take the last branch and become TEXT.
QString createTable(HistoryConfig::Driver driver) {
    const bool pg = driver == HistoryConfig::Driver::PostgreSQL;
    QStringList columns{pg ? QStringLiteral("\"ID\" BIGSERIAL PRIMARY KEY")
                           : QStringLiteral("\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const Field &f : kFields) {
        const char *type = f.kind == Kind::Int    ? "INTEGER NOT NULL DEFAULT 0"
                           : f.kind == Kind::Real ? (pg ? "DOUBLE PRECISION NOT NULL DEFAULT 0" : "REAL NOT NULL DEFAULT 0")
                                                  : "TEXT NOT NULL DEFAULT ''";
        columns << quoted(f.name) + QLatin1Char(' ') + QLatin1String(type);
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"VERIFY\" (") + columns.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// The engines may deliver the same field as different variant types. Converting by Kind gives the
// fixed cell types on which cellText() and historyCsv() branch; a date text that cannot be parsed
// becomes an invalid QDateTime.
QVariant cellValue(Kind kind, const QVariant &v) {
    switch (kind) {
    case Kind::Date:
        return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    case Kind::Int:
        return v.toInt();
    case Kind::Real:
        return v.toDouble();
    case Kind::Text:
        return v.toString();
    }
    return v;
}

// Qt registers connections by name for the whole process, and adding a name twice replaces the
// first connection. The counter gives each store its own name, also when stores are created in
// different threads.
std::atomic<int> g_connections{0};

} // namespace

HistoryConfig historyConfig(const settings::ConnectIni &ini, const QString &homedir) {
    HistoryConfig c;
    const QString driver = ini.databaseDriver().toUpper();
    if (driver == QLatin1String("PSQL") || driver == QLatin1String("QPSQL") || driver == QLatin1String("POSTGRESQL")) {
        c.driver = HistoryConfig::Driver::PostgreSQL;
        c.host = ini.databaseHost();
        c.port = ini.databasePort();
        c.database = ini.databaseName();
        c.user = ini.databaseUser();
        c.password = qEnvironmentVariable("ORBANE_DB_PASSWORD");
    } else {
        c.sqlitePath = QDir(homedir).filePath(QLatin1String(kHistoryFile));
    }
    return c;
}

int roundPosition(double nm) {
    // The default floating-point rounding mode rounds halves to the even neighbour.
    return int(std::nearbyint(nm));
}

const QStringList &historyColumns() {
    static const QStringList columns = [] {
        QStringList c;
        for (int i = 0; i < kShownCount; ++i)
            c << QLatin1String(kFields[i].name);
        // Only the heading differs: the table column stays REPORT, so SQL has to take its names
        // from kFields, not from this list.
        c.last() = QStringLiteral("Report");
        return c;
    }();
    return columns;
}

HistoryStore::HistoryStore(HistoryConfig config)
    : m_config(std::move(config)), m_connection(QStringLiteral("orbane-history-%1").arg(g_connections++)) {}

HistoryStore::~HistoryStore() {
    {
        // The inner block ends the life of db before removeDatabase(), which expects that no
        // handle to the connection is left. The false keeps Qt from opening the connection just to
        // close it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

QString HistoryStore::describe() const {
    if (m_config.driver == HistoryConfig::Driver::SQLite)
        return QStringLiteral("file %1").arg(QDir::toNativeSeparators(m_config.sqlitePath));
    return QStringLiteral("server %1:%2, database %3")
        .arg(m_config.host.isEmpty() ? QStringLiteral("(default)") : m_config.host)
        .arg(m_config.port ? QString::number(m_config.port) : QStringLiteral("(default)"), m_config.database);
}

Result HistoryStore::fail(const QString &what, const QString &reason) const {
    return Result::failure(QStringLiteral("%1 (%2): %3").arg(what, describe(), reason.trimmed()));
}

QString HistoryStore::driverName() const {
    return m_config.driver == HistoryConfig::Driver::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

// Registers the connection on the first call and reuses it later, since adding the same name again
// would replace it. The settings take effect at the next db.open(), so callers fetch the handle
// here before opening.
QSqlDatabase HistoryStore::database(bool readOnly) const {
    const bool sqlite = m_config.driver == HistoryConfig::Driver::SQLite;
    QSqlDatabase db = QSqlDatabase::contains(m_connection) ? QSqlDatabase::database(m_connection, false)
                                                          : QSqlDatabase::addDatabase(driverName(), m_connection);
    if (sqlite) {
        db.setDatabaseName(m_config.sqlitePath);
        // The options form a list separated by semicolons. With the read-only flag SQLite neither
        // writes nor creates a missing file; the time-out lets a statement wait for a lock, 10000
        // ms by default, instead of failing at once.
        db.setConnectOptions((readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;") : QString()) +
                             QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_config.busyTimeoutMs));
    } else {
        db.setHostName(m_config.host);
        if (m_config.port > 0)
            db.setPort(m_config.port);
        db.setDatabaseName(m_config.database);
        db.setUserName(m_config.user);
        db.setPassword(m_config.password);
    }
    return db;
}

// m_open is set as the very last step, after the tables exist and the version is accepted, so a
// failed call can simply be repeated.
Result HistoryStore::open() {
    if (m_open)
        return Result::success();
    const bool sqlite = m_config.driver == HistoryConfig::Driver::SQLite;
    const QString what = QStringLiteral("cannot open the verification history");
    if (!QSqlDatabase::isDriverAvailable(driverName()))
        return fail(what, QStringLiteral("the database driver %1 is not installed").arg(driverName()));
    if (sqlite) {
        // SQLite creates a missing database file, but not the folder it belongs in.
        const QString folder = QFileInfo(m_config.sqlitePath).absolutePath();
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            return fail(what, QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(folder)));
    }
    QSqlDatabase db = database(false);
    if (!db.open())
        return fail(what, db.lastError().text());

    QSqlQuery q(db);
    if (!sqlite)
        q.exec(QStringLiteral("SET client_min_messages = warning")); // no notices on stderr
    if (sqlite) {
        // The first statement reads the file: a file that is no database fails here, untouched.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()) {
            // The error text is copied before the query is reset, which would lose it. The query
            // is reset before the connection closes, so that no statement is still active on it.
            // The later failure branches follow the same order.
            const QString reason = q.lastError().text();
            q = QSqlQuery();
            db.close();
            return fail(what, reason);
        }
    }
    // The version is inserted just when its table is empty, so opening an existing history leaves
    // the stored number as it is.
    const QStringList schema{
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"SCHEMA_VERSION\" (\"VERSION\" INTEGER NOT NULL)"),
        createTable(m_config.driver),
        QStringLiteral("INSERT INTO \"SCHEMA_VERSION\" (\"VERSION\") SELECT %1 WHERE NOT EXISTS "
                       "(SELECT 1 FROM \"SCHEMA_VERSION\")")
            .arg(kSchemaVersion),
    };
    for (const QString &statement : schema) {
        // Another program creating the same tables at the same moment may win the race once.
        if (!q.exec(statement) && !q.exec(statement)) {
            const QString reason = q.lastError().text();
            q = QSqlQuery();
            db.close();
            return fail(what, reason);
        }
    }
    // Two programs starting together may each insert a version row. MAX gives one answer for one
    // or more rows.
    if (!q.exec(QStringLiteral("SELECT MAX(\"VERSION\") FROM \"SCHEMA_VERSION\"")) || !q.next()) {
        const QString reason = q.lastError().text();
        q = QSqlQuery();
        db.close();
        return fail(what, reason);
    }
    const int version = q.value(0).toInt();
    q = QSqlQuery();
    if (version > kSchemaVersion) {
        db.close();
        return fail(what, QStringLiteral("it was written by a newer version of the program (schema %1)").arg(version));
    }
    m_open = true;
    return Result::success();
}

Result HistoryStore::openForReading() {
    if (m_open)
        return Result::success();
    const bool sqlite = m_config.driver == HistoryConfig::Driver::SQLite;
    const QString what = QStringLiteral("cannot open the verification history");
    if (!QSqlDatabase::isDriverAvailable(driverName()))
        return fail(what, QStringLiteral("the database driver %1 is not installed").arg(driverName()));
    // Tested before connecting, because a read-only connection cannot create the file and would
    // fail. With m_empty set, read() returns no rows without running a query.
    if (sqlite && !QFileInfo::exists(m_config.sqlitePath)) {
        m_open = m_empty = true;
        return Result::success();
    }
    QSqlDatabase db = database(true);
    if (!db.open())
        return fail(what, db.lastError().text());
    QSqlQuery q(db);
    // A history of a newer program is not read as if it were ours; a database without the table has
    // no rows yet.
    if (q.exec(QStringLiteral("SELECT MAX(\"VERSION\") FROM \"SCHEMA_VERSION\"")) && q.next()) {
        const int version = q.value(0).toInt();
        if (version > kSchemaVersion) {
            q = QSqlQuery();
            db.close();
            return fail(what,
                        QStringLiteral("it was written by a newer version of the program (schema %1)").arg(version));
        }
        m_open = true;
        return Result::success();
    }
    const QString reason = q.lastError().text();
    q = QSqlQuery();
    if (sqlite && !q.exec(QStringLiteral("SELECT 1 FROM sqlite_master"))) {
        // Not a database at all.
        db.close();
        return fail(what, reason);
    }
    m_open = m_empty = true;
    return Result::success();
}

Result HistoryStore::append(const VerifyEntry &e, const QDateTime &at) {
    const QString what = QStringLiteral("cannot store the verification in the history");
    if (!m_open) {
        if (Result r = open(); !r)
            return r;
    }
    const auto mode = [](const ModeValues &m) {
        return QVariantList{m.dE,      roundPosition(m.peak1nm), m.peak1AU, roundPosition(m.peak2nm),
                            m.peak2AU, m.L,                      m.a,       m.b};
    };
    // Values are bound by position and must stand in the order of kFields: 4 here, 8 for each of
    // the two modes and 6 at the end make 26. A field added to kFields needs its value at the same
    // place, as the binding loop reads values[i] for every field.
    QVariantList values{at.toString(kDateFormat), e.device, e.target, e.refDevice};
    values += mode(e.f256);
    values += mode(e.f365);
    values += QVariantList{e.vis.dE, e.vis.L, e.vis.a, e.vis.b, e.report, e.targetXml};

    QStringList names, marks;
    for (const Field &f : kFields) {
        names << quoted(f.name);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.prepare(QStringLiteral("INSERT INTO \"VERIFY\" (%1) VALUES (%2)")
                       .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        return fail(what, q.lastError().text());
    for (int i = 0; i < kFieldCount; ++i) {
        // A label never set is stored as empty text, not as NULL.
        const bool noText = kFields[i].kind == Kind::Text && values[i].toString().isNull();
        // Qt binds a null QString as NULL, which the NOT NULL column refuses; the column default
        // does not help when NULL is given explicitly.
        q.addBindValue(noText ? QVariant(QStringLiteral("")) : values[i]);
    }
    if (!q.exec())
        return fail(what, q.lastError().text());
    return Result::success();
}

// *rows is emptied even when the call then fails. If fetching breaks off midway, the rows that had
// arrived stay in it beside the failed Result.
Result HistoryStore::read(QList<HistoryRow> *rows, const QDateTime &since) const {
    rows->clear();
    const QString what = QStringLiteral("cannot read the verification history");
    if (!m_open)
        return fail(what, QStringLiteral("not open"));
    if (m_empty)
        return Result::success();
    QStringList names{QStringLiteral("\"ID\"")};
    for (const Field &f : kFields)
        names << quoted(f.name);
    QString sql = QStringLiteral("SELECT %1 FROM \"VERIFY\"").arg(names.join(QStringLiteral(", ")));
    // Compares text, not time values. That works because kDateFormat has a fixed width from year
    // to millisecond: on one day, T09:59:59.999 sorts before T10:00:00.000.
    if (since.isValid())
        sql += QStringLiteral(" WHERE \"Date\" >= ?");
    sql += QStringLiteral(" ORDER BY \"ID\"");
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return fail(what, q.lastError().text());
    if (since.isValid())
        q.addBindValue(since.toString(kDateFormat));
    if (!q.exec())
        return fail(what, q.lastError().text());
    while (q.next()) {
        HistoryRow row;
        row.id = q.value(0).toLongLong();
        // Column 0 is ID, so field i is found at i + 1. The 25 shown fields fill columns 1 to 25,
        // and TARGETXML, field 25 counted from 0, sits at 26, which equals kFieldCount.
        for (int i = 0; i < kShownCount; ++i)
            row.cells << cellValue(kFields[i].kind, q.value(i + 1));
        row.targetXml = q.value(kFieldCount).toString();
        rows->append(row);
    }
    // next() returns false at the end and on an error alike; the error state tells a complete list
    // from one that broke off.
    if (q.lastError().isValid())
        return fail(what, q.lastError().text());
    return Result::success();
}

// Fifteen significant digits hide binary rounding: 0.30000000000000004 is written as 0.3. Dates
// lose their milliseconds, and an invalid date gives empty text.
QString cellText(const QVariant &cell) {
    switch (cell.typeId()) {
    case QMetaType::QDateTime:
        return cell.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
        return QString::number(cell.toDouble(), 'g', 15);
    default:
        return cell.toString();
    }
}

QByteArray historyCsv(const QList<HistoryRow> &rows) {
    const auto field = [](const QString &text) {
        // Quotes inside a quoted field are doubled: the text 5" tile becomes "5"" tile".
        const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                           text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                           (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
        if (!quote)
            return text;
        QString t = text;
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + t + QLatin1Char('"');
    };
    // A copy, so adding TARGETXML leaves the shared list of historyColumns() unchanged.
    QStringList header = historyColumns();
    header << QStringLiteral("TARGETXML");
    QString out = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const HistoryRow &row : rows) {
        QStringList cells;
        for (const QVariant &cell : row.cells) {
            QString t = cellText(cell);
            // A label a spreadsheet would run as a formula is written as text.
            if (cell.typeId() == QMetaType::QString && !t.isEmpty() &&
                QStringLiteral("=+-@").contains(t.front()))
                t.prepend(QLatin1Char('\''));
            // Quoting follows the apostrophe, which therefore ends up inside the quotes: =A1,B1
            // becomes "'=A1,B1". Numbers are not strings here, so -1.5 keeps its plain form.
            cells << field(t);
        }
        cells << field(row.targetXml);
        out += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

} // namespace orbane::verify
