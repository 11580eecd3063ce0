/*
 * Start-up runs in steps that depend on each other: find the binaries, write the password file,
 * hand the folder over when root, run initdb to its end, then launch the server and wait for its
 * ready message. The first step that fails ends start() with a text. run() depends on m_bin and
 * m_asNobody, so both are settled before the first tool is started. stop() does nothing without a
 * server process, which lets a failed start and the destructor both call it.
 */
#pragma once

// A throw-away PostgreSQL server for the tests: initdb into a temporary folder, a free local port, the
// unix socket in the same folder, stopped and removed at the end. The server refuses to run as root,
// so under root it runs as "nobody" in a folder that user owns. Logins over TCP need the password.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

class PgServer {
public:
    static constexpr const char *kUser = "orbane";
    static constexpr const char *kPassword = "pg-test-secret";

    // Empty on success, else why the server could not be started.
    QString start() {
        // Reverse name order puts 16 before 15, so the newer of the two is taken. A folder without
        // the postgres binary, as a client-only installation leaves it, is passed over.
        const QStringList bins = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString &v : bins)
            if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/postgres").arg(v))) {
                m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(v);
                break;
            }
        if (m_bin.isEmpty())
            return QStringLiteral("no PostgreSQL server under /usr/lib/postgresql/*/bin");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile pw(m_dir.filePath(QStringLiteral("pw")));
        if (!pw.open(QIODevice::WriteOnly) || pw.write(kPassword) < 0)
            return QStringLiteral("cannot write the password file");
        pw.close();
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            if (!nobody)
                return QStringLiteral("running as root and there is no user \"nobody\"");
            // Only the folder and the password file exist so far. What initdb and the server
            // create later belongs to "nobody" anyway, since they run as that user.
            if (chown(QFile::encodeName(m_dir.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
                chown(QFile::encodeName(pw.fileName()).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                return QStringLiteral("cannot hand the temporary folder to \"nobody\"");
            m_asNobody = true;
        }
        QProcess init;
        run(init, QStringLiteral("initdb"),
            {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QLatin1String(kUser), QStringLiteral("--pwfile=") + pw.fileName(),
             QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"),
             QStringLiteral("UTF8"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")});
        if (!init.waitForFinished(60000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0)
            return QStringLiteral("initdb failed: ") + QString::fromLocal8Bit(init.readAllStandardError()).trimmed();
        m_port = freePort();
        m_server = std::make_unique<QProcess>();
        // PostgreSQL logs to standard error by default. Merging the channels lets the loop below
        // find the ready message with plain reads.
        m_server->setProcessChannelMode(QProcess::MergedChannels);
        run(*m_server, QStringLiteral("postgres"),
            {QStringLiteral("-D"), dataDir(), QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-k"), m_dir.path(),
             QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"), QStringLiteral("fsync=off")});
        QElapsedTimer t;
        t.start();
        QByteArray log;
        while (!log.contains("ready to accept connections")) {
            // The 30 seconds cover the whole wait, not each read: after 12 seconds the next read
            // may block for 18 at most. The log is collected, so a message split over two reads is
            // still found.
            const qint64 left = 30000 - t.elapsed();
            if (left <= 0 || m_server->state() == QProcess::NotRunning || !m_server->waitForReadyRead(int(left))) {
                // The remaining output is fetched before stop() destroys the process object, as it
                // usually names the cause.
                log += m_server->readAll();
                stop();
                return QStringLiteral("the server did not start: ") + QString::fromLocal8Bit(log).trimmed();
            }
            log += m_server->readAll();
        }
        return QString();
    }

    void stop() {
        if (!m_server)
            return;
        // The postmaster's own process id (under root, runuser sits in between): a fast shutdown.
        QFile pid(dataDir() + QStringLiteral("/postmaster.pid"));
        if (pid.open(QIODevice::ReadOnly)) {
            const pid_t p = pid_t(pid.readLine().trimmed().toInt());
            if (p > 0)
                ::kill(p, SIGINT);
        }
        // If no signal could be sent or the shutdown takes too long, the process is killed after
        // 20 seconds. The second wait then collects it before the object goes away.
        if (!m_server->waitForFinished(20000))
            m_server->kill();
        m_server->waitForFinished(5000);
        m_server.reset();
    }

    // The body runs before the members are destroyed, so the server has ended by the time m_dir
    // deletes the folder it works in.
    ~PgServer() { stop(); }
    int port() const { return m_port; }

private:
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    void run(QProcess &p, const QString &tool, const QStringList &args) {
        if (m_asNobody)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), m_bin + tool} + args);
        else
            p.start(m_bin + tool, args);
    }

    // Binding to port 0 makes the kernel choose an unused port, and getsockname() reads back which
    // one. The socket is closed again so that the server can bind the number. Returns 0 when any
    // call fails.
    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        if (s >= 0)
            ::close(s);
        return port;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    bool m_asNobody = false;
    int m_port = 0;
    std::unique_ptr<QProcess> m_server;
};
