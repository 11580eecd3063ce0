#include "ptyendpoint.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace orbane::sim {

PtyEndpoint::PtyEndpoint(QObject *parent) : QObject(parent) {}

PtyEndpoint::~PtyEndpoint() {
    closeFds();
    if (!m_link.isEmpty())
        QFile::remove(m_link);
}

bool PtyEndpoint::open(const QString &linkPath, QString *error) {
    closeFds();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        if (error)
            *error = QStringLiteral("cannot create a pseudo-terminal: ") + QString::fromLocal8Bit(strerror(errno));
        closeFds();
        return false;
    }
    m_path = QString::fromLocal8Bit(::ptsname(m_master));
    // Raw line discipline: no echo, no CR/LF translation, 8 bits. The program sets its own settings
    // (256000 baud etc.) when it opens the slave; a pseudo-terminal accepts any of them.
    m_slaveKeepAlive = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slaveKeepAlive >= 0) {
        termios t{};
        if (::tcgetattr(m_slaveKeepAlive, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(m_slaveKeepAlive, TCSANOW, &t);
        }
    }
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyEndpoint::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyEndpoint::onWritable);
    if (!linkPath.isEmpty()) {
        QFile::remove(linkPath);
        if (!QFile::link(m_path, linkPath)) {
            if (error)
                *error = QStringLiteral("cannot create the link ") + linkPath;
            closeFds();
            return false;
        }
        m_link = linkPath;
    }
    emit devicePathChanged(m_path);
    return true;
}

void PtyEndpoint::closeFds() {
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_slaveKeepAlive >= 0)
        ::close(m_slaveKeepAlive);
    if (m_master >= 0)
        ::close(m_master);
    m_slaveKeepAlive = m_master = -1;
    m_pending.clear();
}

void PtyEndpoint::unplug(int reconnectMs) {
    closeFds();
    if (!m_link.isEmpty())
        QFile::remove(m_link);
    if (reconnectMs >= 0) {
        const QString link = m_link;
        QTimer::singleShot(reconnectMs, this, [this, link]() { open(link, nullptr); });
    }
}

void PtyEndpoint::write(const QByteArray &bytes) {
    if (m_master < 0)
        return;
    m_pending += bytes;
    onWritable();
}

// Back-pressure: the terminal takes what fits into its buffer; the rest waits in m_pending, in the
// order produced, until the reader has read and the master is writable again (the write notifier is
// on only while something waits). Nothing the reader has not read is thrown away, so a slow reader
// of a long reply at speed 0 still gets every line; the queue holds at most what was produced and
// not yet taken. Only a pulled cable (unplug) or a terminal that fails for good empties it.
void PtyEndpoint::onWritable() {
    while (!m_pending.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            // Removing from the front only moves the array's start; no copy of the rest.
            m_pending.remove(0, static_cast<qsizetype>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            m_pending.clear(); // the terminal is gone: waiting for it would wake us forever
        break;                 // the terminal's buffer is full: wait until the reader drains it
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

void PtyEndpoint::onReadable() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            emit received(QByteArray(buf, static_cast<int>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
}

} // namespace orbane::sim
