#pragma once

// A really full disk for tests: a small tmpfs (64 KiB unless stated) mounted on a temporary folder
// and filled up. Mounting
// needs root; the mount lives in a private mount namespace of this process when the kernel allows
// one, so nothing outside the test ever sees it. Where no tmpfs can be mounted, reason() says why and
// the test skips; the injected write failures of files/atomicfile.h cover the same paths everywhere.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#if defined(__linux__)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

class FullDisk {
public:
    explicit FullDisk(int kib = 64) {
#if defined(__linux__)
        if (::geteuid() != 0) {
            m_reason = QStringLiteral("mounting a small tmpfs needs root");
            return;
        }
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
        privateMounts();
        const QByteArray target = QFile::encodeName(m_dir.path());
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0777";
        if (::mount("tmpfs", target.constData(), "tmpfs", 0, options.constData()) != 0) {
            m_reason = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
#else
        Q_UNUSED(kib);
        m_reason = QStringLiteral("a small tmpfs exists on Linux only");
#endif
    }
    ~FullDisk() {
#if defined(__linux__)
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // Empty when the disk is ready, else why there is none.
    const QString &reason() const {
        return m_reason;
    }
    QString filePath(const QString &name) const {
        return QDir(m_dir.path()).filePath(name);
    }
    QString path() const {
        return m_dir.path();
    }

    // Takes every free byte with a filler file. False when the disk did not fill up.
    bool fill() const {
#if defined(__linux__)
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), block.size()) > 0) {
        }
        const int e = errno;
        ::close(fd);
        return e == ENOSPC;
#else
        return false;
#endif
    }

private:
#if defined(__linux__)
    // Once per process: a mount namespace of its own, with no mount propagating back.
    static void privateMounts() {
        static const bool done =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        (void)done;
    }
#endif
    QTemporaryDir m_dir;
    QString m_reason;
    bool m_mounted = false;
};
