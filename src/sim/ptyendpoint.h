#pragma once

// A pseudo-terminal that makes a simulated device look like a serial port: the program opens the
// slave side (e.g. /dev/pts/5, or the symlink given with --link) exactly as it opens a USB serial
// port, with any baud rate it likes. Unix only.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace orbane::sim {

class PtyEndpoint : public QObject {
    Q_OBJECT

public:
    explicit PtyEndpoint(QObject *parent = nullptr);
    ~PtyEndpoint() override;

    // Creates the pseudo-terminal (and the symlink when linkPath is not empty).
    bool open(const QString &linkPath, QString *error);
    // Drops the connection as a pulled cable does, then offers a fresh device under the same link
    // after reconnectMs (negative: never).
    void unplug(int reconnectMs);
    QString devicePath() const { return m_path; }
    QString linkPath() const { return m_link; }

    // Bytes for the reader. What the terminal cannot take now waits, in order, until the reader has
    // read; nothing is dropped while the device exists.
    void write(const QByteArray &bytes);

signals:
    void received(const QByteArray &bytes);
    void devicePathChanged(const QString &path);

private:
    void closeFds();
    void onReadable();
    void onWritable();

    int m_master = -1;
    int m_slaveKeepAlive = -1;
    QString m_path;
    QString m_link;
    QByteArray m_pending;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
};

} // namespace orbane::sim
