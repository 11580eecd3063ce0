#pragma once

// A hostile stand-in for the instrument on a pseudo-terminal: it answers commands with whatever a test
// scripts (stray block ends, records with gaps, endless dumps and blocks) and can hang up. The program
// under test opens its path as a serial port, in-process or as orbane-cli.

#include "../common/spin.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>

class HostilePeer : public QObject {
public:
    HostilePeer() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        // Not inherited by orbane-cli: a child holding the master open would never see the hang-up.
        fcntl(m_master, F_SETFD, FD_CLOEXEC);
        path = QString::fromLocal8Bit(ptsname(m_master));
        // Our own hold on the terminal keeps it alive while the program closes and reopens its port.
        m_keep = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (m_keep >= 0 && tcgetattr(m_keep, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_keep, TCSANOW, &t);
        }
        m_read = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        connect(m_read.get(), &QSocketNotifier::activated, this, [this]() { readCommands(); });
        m_write = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
        m_write->setEnabled(false);
        connect(m_write.get(), &QSocketNotifier::activated, this, [this]() { flush(); });
        m_stream.setInterval(0);
        connect(&m_stream, &QTimer::timeout, this, [this]() {
            // Endless output at the pace the reader takes it: more only when the queue is nearly empty.
            if (m_out.size() < 16 * 1024 && m_next)
                send(m_next());
        });
    }
    ~HostilePeer() override { hangUp(); }

    bool ok() const { return m_master >= 0 && m_keep >= 0; }

    // Called with each command (without ESC and CR LF).
    std::function<void(const QByteArray &command)> onCommand;

    void send(const QByteArray &bytes) {
        m_out += bytes;
        flush();
    }
    // Sends next() again and again until stopStream() or hangUp().
    void stream(std::function<QByteArray()> next) {
        m_next = std::move(next);
        m_stream.start();
    }
    void stopStream() { m_stream.stop(); }
    // The cable is pulled: the program's port sees the end of the line.
    void hangUp() {
        m_stream.stop();
        m_read.reset();
        m_write.reset();
        if (m_master >= 0)
            ::close(m_master);
        if (m_keep >= 0)
            ::close(m_keep);
        m_master = m_keep = -1;
    }

    // An "MD" record without spectrum: the marker's low word at column 15, zeros elsewhere.
    static QByteArray md(int marker) {
        QByteArray l = "MD000000000000" + QByteArray::number(marker & 0xFFFF, 16).toUpper().rightJustified(4, '0');
        return l + QByteArray(26 * 4, '0') + "\r\n";
    }
    static QByteArray banner() { return "ORBA NE 04.21a S:54321 SP 00250\r\n"; }

    QString path;
    QList<QByteArray> commands;

private:
    void readCommands() {
        char buf[4096];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            return;
        m_in.append(buf, static_cast<int>(n));
        for (int end; (end = m_in.indexOf("\r\n")) >= 0;) {
            QByteArray c = m_in.left(end);
            m_in.remove(0, end + 2);
            if (c.startsWith('\x1b'))
                c.remove(0, 1);
            commands << c;
            if (onCommand)
                onCommand(c);
        }
    }
    void flush() {
        while (!m_out.isEmpty() && m_master >= 0) {
            const ssize_t n = ::write(m_master, m_out.constData(), static_cast<size_t>(std::min<qsizetype>(m_out.size(), 4096)));
            if (n <= 0)
                break;
            m_out.remove(0, n);
        }
        if (m_write)
            m_write->setEnabled(!m_out.isEmpty());
    }

    int m_master = -1, m_keep = -1;
    std::unique_ptr<QSocketNotifier> m_read, m_write;
    QByteArray m_in, m_out;
    QTimer m_stream;
    std::function<QByteArray()> m_next;
};

// orbane-cli run while the event loop keeps serving the peer.
struct CliResult {
    int code = -1;
    QByteArray out, err;
    qint64 ms = 0;
};

inline CliResult runCliServing(const QStringList &args, const QString &home, int timeoutMs = 60000) {
    QProcess p;
    p.setProgram(QStringLiteral(ORBANE_CLI_EXE));
    p.setArguments(QStringList{QStringLiteral("--home"), home} + args);
    QElapsedTimer t;
    t.start();
    p.start();
    CliResult r;
    if (!spinUntil([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs)) {
        p.kill();
        p.waitForFinished(3000);
        return r;
    }
    r.ms = t.elapsed();
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
