// The verification history on SQLite and on a real PostgreSQL server: what is appended comes back
// verbatim, several writer processes lose no row, and a database that cannot be used fails clearly
// without losing what it holds.

#include "pgserver.h"
#include "settings/configfiles.h"
#include "verify/historystore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace orbane;
using namespace orbane::verify;

namespace {

// The PostgreSQL server shared by all tests of this program; started on first use.
PgServer *g_pg = nullptr;
// Filled when the single start attempt fails. While it is not empty, later PostgreSQL tests skip
// at once instead of trying again.
QString g_pgError;
// Numbers the databases history1, history2 and so on, so that tests sharing one server do not see
// each other's rows.
int g_databases = 0;

// The quote and the semicolon would end a string literal early if the store pasted values into its
// SQL instead of binding them.
const QString kHostile = QStringLiteral("O'Brien; DROP TABLE VERIFY;--");

// Runs one statement on a connection of its own (to look behind the store or to hold a lock).
class RawConnection {
public:
    // Qt keys connections by name, and adding a name a second time replaces the first connection.
    // The counter keeps several instances apart, also beside the store's own connections.
    explicit RawConnection(const HistoryConfig &c) : m_name(QStringLiteral("raw-%1").arg(++s_count)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            c.driver == HistoryConfig::Driver::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m_name);
        db.setDatabaseName(c.driver == HistoryConfig::Driver::SQLite ? c.sqlitePath : c.database);
        db.setHostName(c.host);
        db.setPort(c.port);
        db.setUserName(c.user);
        db.setPassword(c.password);
        db.open();
    }
    // The temporary handle is gone by the end of the first statement. Qt needs that before
    // removeDatabase(), because a connection still referenced by a handle counts as in use.
    // Passing false keeps the lookup from opening the connection again.
    ~RawConnection() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Returns the first column of the first row, or an invalid QVariant when the statement yields
    // no row, as BEGIN does. A failure comes back as a string starting with "error: ", so
    // comparing with QVariant() detects it, and toInt() turns it into 0.
    QVariant exec(const QString &sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql))
            return QStringLiteral("error: ") + q.lastError().text();
        return q.next() ? q.value(0) : QVariant();
    }

private:
    static inline int s_count = 0;
    QString m_name;
};

// The values are picked to be awkward: quotes, a comma, a line break and a non-ASCII letter in the
// texts, and peak positions that need rounding. 469.5 and 470.5 both lie halfway between integers,
// while 440.4 and 371.6 round down and up.
VerifyEntry sampleEntry() {
    VerifyEntry e;
    e.device = QStringLiteral("ORBANE Spectro sn01234");
    e.target = kHostile;
    e.refDevice = QStringLiteral("ORBANE ü \"ref\", 99\nline two");
    e.f256 = {0.42, 469.5, 1.25, 470.5, 0.875, 95.5, -1.25, 3.125};
    e.f365 = {1.49, 440.4, 2.5, 371.6, 0.1, 90.0, 0.5, -0.5};
    e.vis = {0.7, 88.25, 1.5, -2.75};
    e.targetXml = QStringLiteral("<?xml version=\"1.0\"?>\n<TARGET serial='000123'>\n  <L>95,5</L>\n</TARGET>\n");
    e.report = QStringLiteral("/reports/Verify 01234 'x'.pdf");
    return e;
}

// Runs each test once per engine. The parameter is the engine's name, and SetUp() turns it into
// m_config, which the tests hand to stores, raw connections and writer processes alike.
class History : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        if (QLatin1String(GetParam()) == QLatin1String("sqlite")) {
            // The driver keeps its default here. The DATABASE folder does not exist yet, so
            // opening the store has to create it.
            m_config.sqlitePath = m_dir.filePath(QStringLiteral("DATABASE/ORBANEVERIFY.sqlite"));
            return;
        }
        // Both conditions are needed: after a failed start g_pg is set as well, and the error text
        // is what makes the following tests skip.
        if (!g_pg && g_pgError.isEmpty()) {
            g_pg = new PgServer;
            g_pgError = g_pg->start();
        }
        if (!g_pgError.isEmpty())
            GTEST_SKIP() << "PostgreSQL server could not be started: " << g_pgError.toStdString();
        m_config.driver = HistoryConfig::Driver::PostgreSQL;
        m_config.host = QStringLiteral("127.0.0.1");
        m_config.port = g_pg->port();
        m_config.user = QLatin1String(PgServer::kUser);
        m_config.password = QLatin1String(PgServer::kPassword);
        m_config.database = QStringLiteral("history%1").arg(++g_databases);
        // CREATE DATABASE has to be sent from a connection to a database that already exists, and
        // initdb provides "postgres". The temporary RawConnection closes again at the end of the
        // statement.
        HistoryConfig admin = m_config;
        admin.database = QStringLiteral("postgres");
        RawConnection(admin).exec(QStringLiteral("CREATE DATABASE ") + m_config.database);
    }

    // The writer's command line for this backend.
    QStringList writerArgs(int count, const QString &tag) const {
        // The argument count tells the writer which form it gets, four for SQLite and seven for
        // PostgreSQL. The password is left out and has to be passed through the environment.
        if (m_config.driver == HistoryConfig::Driver::SQLite)
            return {QStringLiteral("sqlite"), m_config.sqlitePath, QString::number(count), tag};
        return {QStringLiteral("psql"), m_config.host, QString::number(m_config.port), m_config.database, m_config.user,
                QString::number(count), tag};
    }

    QTemporaryDir m_dir;
    HistoryConfig m_config;
};

TEST_P(History, SchemaIsCreatedAndRowsComeBackVerbatimWithPositionsRounded) {
    {
        HistoryStore store(m_config);
        // The second open() runs only when the first one failed, since the message is evaluated on
        // failure alone.
        ASSERT_TRUE(store.open().ok) << store.open().text().toStdString();
        ASSERT_TRUE(store.append(sampleEntry()).ok);
        // Measured values, report and XML stay at their defaults, which checks that a sparsely
        // filled entry can be stored too.
        VerifyEntry noTarget;
        noTarget.device = QStringLiteral("ORBANE Spectro sn00007");
        noTarget.target = QStringLiteral("...");
        noTarget.refDevice = QStringLiteral("...");
        const Result r = store.append(noTarget);
        ASSERT_TRUE(r.ok) << r.text().toStdString();
    }
    // A second program instance sees the same rows; opening again creates nothing twice.
    HistoryStore again(m_config);
    ASSERT_TRUE(again.open().ok);
    QList<HistoryRow> rows;
    ASSERT_TRUE(again.read(&rows).ok);
    ASSERT_EQ(rows.size(), 2);
    const VerifyEntry e = sampleEntry();
    // Cell 0 is a placeholder for the time stamp, which is checked separately with a tolerance.
    // Cells 5, 7, 13 and 15 are the rounded positions: 469.5 gives 470, 470.5 gives 470, 440.4
    // gives 440 and 371.6 gives 372. The other numbers must come back unrounded.
    const QVariantList expected{QVariant(), e.device, e.target, e.refDevice,
                                0.42, 470, 1.25, 470, 0.875, 95.5, -1.25, 3.125,
                                1.49, 440, 2.5, 372, 0.1, 90.0, 0.5, -0.5,
                                0.7, 88.25, 1.5, -2.75, e.report};
    // Both sizes are asserted before the loop because it indexes all three lists with the same i.
    ASSERT_EQ(rows[0].cells.size(), historyColumns().size());
    ASSERT_EQ(historyColumns().size(), expected.size());
    for (int i = 1; i < expected.size(); ++i)
        EXPECT_EQ(rows[0].cells[i], expected[i]) << historyColumns()[i].toStdString();
    EXPECT_LE(qAbs(rows[0].cells[0].toDateTime().secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(rows[0].targetXml, e.targetXml);
    EXPECT_EQ(rows[1].cells[1].toString(), QStringLiteral("ORBANE Spectro sn00007"));
    // QString compares null and empty as equal, so it does not matter which of the two the store
    // returns for a missing XML.
    EXPECT_EQ(rows[1].targetXml, QString());

    RawConnection raw(m_config);
    // The names are quoted because PostgreSQL folds unquoted ones to lower case and would then not
    // find the upper-case tables.
    EXPECT_EQ(raw.exec(QStringLiteral("SELECT COUNT(*) FROM \"VERIFY\"")).toInt(), 2);
    EXPECT_EQ(raw.exec(QStringLiteral("SELECT \"VERSION\" FROM \"SCHEMA_VERSION\"")).toInt(), kSchemaVersion);
}

TEST_P(History, HistoryOfANewerSchemaIsRefusedAndKept) {
    {
        HistoryStore store(m_config);
        // There is no open() before this append(), so append() has to open the history and create
        // the tables by itself.
        ASSERT_TRUE(store.append(sampleEntry()).ok);
    }
    RawConnection raw(m_config);
    // Raises the stored version by one, which makes the database look as if a later program had
    // written it.
    raw.exec(QStringLiteral("UPDATE \"SCHEMA_VERSION\" SET \"VERSION\" = %1").arg(kSchemaVersion + 1));
    HistoryStore store(m_config);
    const Result r = store.open();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("newer version"))) << r.error.toStdString();
    // The refusal must hold for writing as well, not just for open(). The count below stays at 1,
    // so the old row is kept and no new one slipped in.
    EXPECT_FALSE(store.append(sampleEntry()).ok);
    EXPECT_EQ(raw.exec(QStringLiteral("SELECT COUNT(*) FROM \"VERIFY\"")).toInt(), 1);
}

TEST_P(History, SinceKeepsRowsFromThatMomentOn) {
    HistoryStore store(m_config);
    const QDate day(2026, 3, 2);
    // The dates sit around the limit of 2 March 00:00. The first is one millisecond before it and
    // must drop out, the second lies exactly on it and must stay.
    const QList<QDateTime> dates{QDateTime(day.addDays(-1), QTime(23, 59, 59, 999)), QDateTime(day, QTime(0, 0)),
                                 QDateTime(day, QTime(12, 30)), QDateTime(day.addDays(1), QTime(8, 0))};
    for (int i = 0; i < dates.size(); ++i) {
        VerifyEntry e;
        e.device = QString::number(i);
        ASSERT_TRUE(store.append(e, dates[i]).ok);
    }
    QList<HistoryRow> rows;
    ASSERT_TRUE(store.read(&rows, day.startOfDay()).ok);
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Row 0 of the result is entry 1, as entry 0 was filtered out. This also checks that rows
        // come back in the order of their dates.
        EXPECT_EQ(rows[i].cells[1].toString(), QString::number(i + 1));
        EXPECT_EQ(rows[i].cells[0].toDateTime(), dates[i + 1]);
    }
    // The same list is reused and still holds three rows, so the empty result shows that read()
    // replaces the content rather than adding to it.
    ASSERT_TRUE(store.read(&rows, QDateTime(day.addDays(2), QTime(0, 0))).ok);
    EXPECT_TRUE(rows.isEmpty());
    ASSERT_TRUE(store.read(&rows).ok);
    EXPECT_EQ(rows.size(), 4);
}

TEST_P(History, TwoWriterProcessesAtOnceKeepEveryRow) {
    constexpr int kRows = 300;
    {
        // The first program run creates the tables; then both writers append at the same time.
        HistoryStore store(m_config);
        ASSERT_TRUE(store.open().ok);
    }
    QProcess writers[2];
    for (int w = 0; w < 2; ++w) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Child processes inherit this environment. The writer reads the variable only in its
        // PostgreSQL form, so for SQLite the empty value has no effect.
        env.insert(QStringLiteral("ORBANE_DB_PASSWORD"), m_config.password);
        writers[w].setProcessEnvironment(env);
        // start() returns without waiting for the writer to end, which lets the second one run
        // alongside the first.
        writers[w].start(QStringLiteral(ORBANE_HISTORY_WRITER), writerArgs(kRows, QStringLiteral("writer%1").arg(w)));
    }
    for (QProcess &p : writers) {
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    HistoryStore store(m_config);
    ASSERT_TRUE(store.open().ok);
    QList<HistoryRow> rows;
    ASSERT_TRUE(store.read(&rows).ok);
    ASSERT_EQ(rows.size(), 2 * kRows);
    // Each writer's rows are all there, once each, in the order it appended them.
    int next[2] = {0, 0};
    for (const HistoryRow &row : rows) {
        const int w = row.cells[1].toString() == QLatin1String("writer1") ? 1 : 0;
        // Cell 5 holds the row number the writer stored as its first peak position. The two
        // writers may interleave freely, for example 0, 0, 1, 1, 2, but each one's own numbers
        // must rise by one. A lost, doubled or swapped row breaks the count.
        EXPECT_EQ(row.cells[5].toInt(), next[w]++);
    }
    EXPECT_EQ(next[0], kRows);
    EXPECT_EQ(next[1], kRows);
}

// The last argument names the test instances after the engine instead of by index. SetUp() treats
// any value other than "sqlite" as PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, History, ::testing::Values("sqlite", "postgresql"),
                         [](const auto &info) { return std::string(info.param); });

TEST(HistoryRounding, PositionsRoundToNearestWithHalvesToEven) {
    // The halves tell the rule apart from rounding up: 470.5 goes down to 470, whereas 469.5 and
    // 471.5 go up to 470 and 472. Values just beside a half still go to the nearest integer.
    const struct {
        double nm;
        int stored;
    } cases[] = {{469.5, 470}, {470.5, 470}, {471.5, 472}, {469.49, 469}, {469.51, 470}, {0.0, 0}, {-0.5, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(roundPosition(c.nm), c.stored) << c.nm;
}

// SQLite files that cannot be used: the failure names the file and the reason, the file is untouched.
class HistoryFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath(QStringLiteral("DATABASE/ORBANEVERIFY.sqlite")); }
    // busyMs limits how long a store waits for a lock held by another connection. The lock test
    // passes a short value to get its failure quickly.
    HistoryConfig config(int busyMs = 10000) const {
        HistoryConfig c;
        c.sqlitePath = path();
        c.busyTimeoutMs = busyMs;
        return c;
    }
    QTemporaryDir m_dir;
};

TEST_F(HistoryFile, CorruptFileFailsClearlyAndStaysAsItWas) {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("DATABASE")));
    QByteArray garbage(8192, '\0');
    // The pattern starts 7, 138, 13, so the file lacks the header text by which SQLite recognises
    // its own files.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) & 0xff);
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    HistoryStore store(config());
    const Result r = store.open();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("ORBANEVERIFY.sqlite"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QLatin1String("not a database"))) << r.error.toStdString();
    // An append after the failed open must not replace the file with a fresh database; the byte
    // comparison below would show that.
    EXPECT_FALSE(store.append(sampleEntry()).ok);
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

TEST_F(HistoryFile, LockedDatabaseFailsClearlyAndLosesNoRow) {
    HistoryStore first(config());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(first.append(sampleEntry()).ok);
    HistoryStore second(config(200));
    // Opened before the lock is taken, so that the failure below comes from append() and not from
    // opening.
    ASSERT_TRUE(second.open().ok);
    {
        RawConnection locker(config());
        // BEGIN yields no row, hence the invalid QVariant. An error text here would mean that the
        // lock was not obtained.
        ASSERT_EQ(locker.exec(QStringLiteral("BEGIN EXCLUSIVE")), QVariant());
        const Result r = second.append(sampleEntry());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String("locked"))) << r.error.toStdString();
        // Readers are not held up by the writer's lock.
        QList<HistoryRow> rows;
        // This relies on SQLite's write-ahead log, where an exclusive transaction blocks other
        // writers only. With a rollback journal the read would fail as well.
        ASSERT_TRUE(second.read(&rows).ok);
        EXPECT_EQ(rows.size(), 3);
        locker.exec(QStringLiteral("ROLLBACK"));
    }
    // The same store works again once the lock is gone, without being reopened by the test. The
    // total of 4 is the three first rows plus this one, so the failed append left nothing behind.
    ASSERT_TRUE(second.append(sampleEntry()).ok);
    QList<HistoryRow> rows;
    ASSERT_TRUE(first.read(&rows).ok);
    EXPECT_EQ(rows.size(), 4);
}

TEST_F(HistoryFile, ReadOnlyDatabaseFailsClearlyForAUserWithoutWriteRights) {
    {
        HistoryStore store(config());
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(store.append(sampleEntry()).ok);
    }
    // Root writes anywhere: then the writer runs as "nobody" on files root owns.
    const bool root = geteuid() == 0;
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions folder = readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // Temporary folders are created for their owner alone. Without read and enter rights for
    // others, "nobody" could not even reach the database file.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), folder | QFileDevice::WriteOwner));
    // Without root the test's own user is the owner, so the owner's write right has to go from
    // folder and file. Under root it can stay, as "nobody" has only the rights of others.
    ASSERT_TRUE(QFile::setPermissions(m_dir.filePath(QStringLiteral("DATABASE")), root ? folder | QFileDevice::WriteOwner : folder));
    ASSERT_TRUE(QFile::setPermissions(path(), root ? readOnly | QFileDevice::WriteOwner : readOnly));
    QProcess writer;
    const QStringList args{QStringLiteral("sqlite"), path(), QStringLiteral("1"), QStringLiteral("late")};
    if (root)
        writer.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                                           QStringLiteral(ORBANE_HISTORY_WRITER)} + args);
    else
        writer.start(QStringLiteral(ORBANE_HISTORY_WRITER), args);
    ASSERT_TRUE(writer.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(writer.readAllStandardError());
    // The writer exits with 1 when an append fails and with 2 on wrong arguments, so 1 shows that
    // it got as far as the database.
    EXPECT_EQ(writer.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("ORBANEVERIFY.sqlite"))) << err.toStdString();
    // Write rights are given back so that the store can be opened below and the temporary folder
    // can be removed afterwards.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("DATABASE")), folder | QFileDevice::WriteOwner);
    QFile::setPermissions(path(), readOnly | QFileDevice::WriteOwner);
    HistoryStore store(config());
    ASSERT_TRUE(store.open().ok);
    QList<HistoryRow> rows;
    ASSERT_TRUE(store.read(&rows).ok);
    EXPECT_EQ(rows.size(), 2);
}

TEST_F(HistoryFile, FolderThatCannotBeCreatedFailsClearly) {
    // A plain file takes the name the folder needs. Creating the folder then fails even for root,
    // which missing permissions would not achieve.
    QFile blocker(m_dir.filePath(QStringLiteral("DATABASE")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    HistoryStore store(config());
    const Result r = store.open();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("cannot be created"))) << r.error.toStdString();
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("not a folder"));
}

TEST_F(HistoryFile, ConfigurationChoosesTheFileOrTheServerWithoutAPasswordInTheIni) {
    const QString ini = m_dir.filePath(QStringLiteral("ORBANEConnect.INI"));
    // The INI does not exist at this point, so this checks the defaults: SQLite, in a file below
    // the given folder.
    const HistoryConfig local = historyConfig(settings::ConnectIni(ini), m_dir.path());
    EXPECT_EQ(local.driver, HistoryConfig::Driver::SQLite);
    EXPECT_EQ(local.sqlitePath, QDir(m_dir.path()).filePath(QStringLiteral("DATABASE/ORBANEVERIFY.sqlite")));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The PASSWORD entry is a decoy: the checks below expect the environment's value, or an
        // empty password without it.
        f.write("[DATABASE]\nDRIVER=PSQL\nHOST=db.station\nPORT=5433\nDATABASE=verify\nUSER=line1\nPASSWORD=never\n");
    }
    qputenv("ORBANE_DB_PASSWORD", "from-env");
    const HistoryConfig shared = historyConfig(settings::ConnectIni(ini), m_dir.path());
    // Removed before the last check, which reads the same INI again and must find no password. It
    // also keeps the value out of later tests and their child processes.
    qunsetenv("ORBANE_DB_PASSWORD");
    EXPECT_EQ(shared.driver, HistoryConfig::Driver::PostgreSQL);
    EXPECT_EQ(shared.host, QStringLiteral("db.station"));
    EXPECT_EQ(shared.port, 5433);
    EXPECT_EQ(shared.database, QStringLiteral("verify"));
    EXPECT_EQ(shared.user, QStringLiteral("line1"));
    EXPECT_EQ(shared.password, QStringLiteral("from-env"));
    EXPECT_EQ(historyConfig(settings::ConnectIni(ini), m_dir.path()).password, QString());
}

// A code of -1 means that the program did not start or did not end in time, which no exit code
// expected by the tests can be confused with.
struct CliOut {
    int code = -1;
    QString out, err;
};
CliOut runCli(const QString &home, const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(ORBANE_CLI_EXE), QStringList{QStringLiteral("--home"), home} + args);
    CliOut r;
    if (!p.waitForFinished(30000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST_F(HistoryFile, CliListsFiltersAndExportsQuotedCsv) {
    {
        HistoryStore store(config());
        VerifyEntry e = sampleEntry();
        ASSERT_TRUE(store.append(e, QDateTime(QDate(2026, 3, 1), QTime(9, 15, 30))).ok);
        e.target = QStringLiteral("ORBANETARGET sn000124");
        ASSERT_TRUE(store.append(e, QDateTime(QDate(2026, 3, 2), QTime(10, 0))).ok);
    }
    const CliOut list = runCli(m_dir.path(), {QStringLiteral("history")});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    // The output ends with a line break, and skipping empty parts drops the empty piece after it.
    // Three lines are the header and two rows.
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].split(QLatin1Char('\t')), historyColumns());
    const QStringList first = lines[1].split(QLatin1Char('\t'));
    ASSERT_EQ(first.size(), historyColumns().size());
    EXPECT_EQ(first[0], QStringLiteral("2026-03-01 09:15:30"));
    EXPECT_EQ(first[2], kHostile);
    // In the listing the line break inside the field becomes a space; otherwise the row would
    // spread over two lines.
    EXPECT_EQ(first[3], QStringLiteral("ORBANE ü \"ref\", 99 line two"));
    EXPECT_EQ(first[5], QStringLiteral("470"));
    EXPECT_EQ(first[7], QStringLiteral("470"));

    const CliOut since = runCli(m_dir.path(), {QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("2026-03-02")});
    ASSERT_EQ(since.code, 0);
    EXPECT_EQ(since.out.count(QLatin1Char('\n')), 2);
    EXPECT_TRUE(since.out.contains(QLatin1String("ORBANETARGET sn000124")));

    const QString csv = m_dir.filePath(QStringLiteral("out.csv"));
    const CliOut exported = runCli(m_dir.path(), {QStringLiteral("history"), QStringLiteral("--csv"), csv});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The XML is not among historyColumns(), so the export adds it as one more column at the end.
    EXPECT_TRUE(text.startsWith(historyColumns().join(QLatin1Char(',')) + QStringLiteral(",TARGETXML\r\n")));
    // A comma, a quote and a line break keep the field in one quoted cell with doubled quotes.
    EXPECT_TRUE(text.contains(QStringLiteral(",O'Brien; DROP TABLE VERIFY;--,\"ORBANE ü \"\"ref\"\", 99\nline two\",")));
    // The line breaks inside the XML stay plain LF, while the record itself ends with CRLF after
    // the closing quote.
    EXPECT_TRUE(text.contains(QStringLiteral("\"<?xml version=\"\"1.0\"\"?>\n<TARGET serial='000123'>\n  <L>95,5</L>\n</TARGET>\n\"\r\n")));

    const CliOut badDate = runCli(m_dir.path(), {QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("2026-13-01")});
    EXPECT_EQ(badDate.code, 2);
    EXPECT_TRUE(badDate.err.contains(QLatin1String("not a date")));

    QFile db(path());
    // ReadWrite does not truncate, so just the first 4096 bytes are overwritten, including
    // SQLite's header.
    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
    db.write(QByteArray(4096, 'x'));
    db.close();
    // The side files go too, so that SQLite cannot take pages from a left-over write-ahead log in
    // place of the damaged ones.
    QFile::remove(path() + QStringLiteral("-wal"));
    QFile::remove(path() + QStringLiteral("-shm"));
    const CliOut broken = runCli(m_dir.path(), {QStringLiteral("history")});
    EXPECT_EQ(broken.code, 3);
    EXPECT_TRUE(broken.err.contains(QLatin1String("cannot open the verification history"))) << broken.err.toStdString();
}

} // namespace

int main(int argc, char **argv) {
    // Must exist before the tests run, because Qt loads its SQL drivers as plugins through the
    // application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Stops the server while the application object still exists. Without any PostgreSQL test the
    // pointer is null and nothing happens.
    delete g_pg;
    return status;
}
