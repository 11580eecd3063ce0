#pragma once

// Byte transports of the device link. The link knows bytes only through this interface: a real serial
// port, or any QIODevice (the in-process demo instrument, a pseudo-terminal opened as a file).

#include <QByteArray>
#include <QSerialPort>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;

namespace orbane::link {

class Transport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~Transport() override = default;

    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues bytes for sending; false when the port is not open.
    virtual bool write(const QByteArray &bytes) = 0;
    // Drops what is waiting in both directions.
    virtual void purge() {}
    // Hands what is still queued for sending to the device, waiting at most timeoutMs; false when it
    // could not. A port closed right after a send would otherwise drop the command (a program ending).
    virtual bool drain(int timeoutMs) {
        Q_UNUSED(timeoutMs)
        return true;
    }
    // What the operator sees: the device path or "Demo instrument".
    virtual QString name() const = 0;
    virtual QString errorString() const { return QString(); }

signals:
    void received(const QByteArray &bytes);
    // The device went away while open (USB cable pulled, simulator unplugged).
    void lost(const QString &reason);
};

class WaitHub;

// The program itself closes the port (a disconnect, the port scan): every wait for a
// reply on it ends. True when the port was open; with no transport nothing happens.
bool closeTransport(Transport *transport, WaitHub &waits);

// Line settings of a serial port, applied before the port is opened.
struct PortSettings {
    qint32 baudRate = 256000;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
    bool dtr = true; // raised on open
    bool rts = false;

    // The spectrometer: 256000 baud, 8N1, no handshake, DTR raised.
    static PortSettings spectrometer() { return PortSettings(); }
    // The linear stage: 9600 baud, 8N1, no handshake, RTS raised and DTR dropped once open.
    static PortSettings stage() {
        PortSettings s;
        s.baudRate = 9600;
        s.dtr = false;
        s.rts = true;
        return s;
    }
};

// A serial port with its line settings; a setting the driver refuses is reported and the port is not
// left open.
class SerialTransport : public Transport {
    Q_OBJECT

public:
    explicit SerialTransport(const QString &portName, const PortSettings &settings = PortSettings::spectrometer(),
                             QObject *parent = nullptr);
    ~SerialTransport() override;

    static constexpr int kBaudRate = 256000;
    const PortSettings &settings() const { return m_settings; }

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    void purge() override;
    bool drain(int timeoutMs) override;
    QString name() const override { return m_name; }
    QString errorString() const override;

private:
    QString m_name;
    PortSettings m_settings;
    QSerialPort *m_port;
    QString m_error;
};

// Any QIODevice; used for the in-process demo instrument. The device is not owned.
class DeviceTransport : public Transport {
    Q_OBJECT

public:
    DeviceTransport(QIODevice *device, const QString &name, QObject *parent = nullptr);

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    void purge() override;
    bool drain(int timeoutMs) override;
    QString name() const override { return m_name; }

    // Call when the device signals that it went away.
    void deviceLost(const QString &reason);

private:
    QPointer<QIODevice> m_device;
    QString m_name;
    // Set by close(), cleared by open(): a closed transport leaves what the device receives to
    // another transport on the same device (the port scan probes the demo instrument the link uses).
    bool m_closed = false;
};

} // namespace orbane::link
