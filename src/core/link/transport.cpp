/*
 * Two kinds of transport offer the same operations, one over a serial port it creates itself and
 * one over a QIODevice handed in from outside. Both pass incoming bytes on through the received
 * signal as the device announces them. When a connection is lost the device is closed first and
 * lost is emitted after that, so receivers find it closed. closeTransport() is the deliberate way
 * to close, and it informs the WaitHub too.
 */
#include "link/transport.h"

#include "link/wait.h"

#include <QLoggingCategory>
#include <QSerialPort>

Q_LOGGING_CATEGORY(lcTransport, "orbane.link.transport")

namespace orbane::link {

bool closeTransport(Transport *transport, WaitHub &waits) {
    if (!transport)
        return false;
    // The state has to be read before close(), or the result would not tell whether the port had
    // been open.
    const bool wasOpen = transport->isOpen();
    transport->close();
    // This runs even if the transport was already closed; just a null transport skips it.
    waits.portLost();
    return wasOpen;
}

SerialTransport::SerialTransport(const QString &portName, const PortSettings &settings, QObject *parent)
    : Transport(parent), m_name(portName), m_settings(settings), m_port(new QSerialPort(this)) {
    m_port->setPortName(portName);
    connect(m_port, &QSerialPort::readyRead, this, [this]() { emit received(m_port->readAll()); });
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A removed USB device shows as a resource error (or a read/write error on some systems).
        if (m_port->isOpen() && (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                                 e == QSerialPort::WriteError || e == QSerialPort::PermissionError)) {
            // The text is fetched before close(), which can change the port's error string.
            const QString reason = m_port->errorString();
            qCWarning(lcTransport) << m_name << "lost:" << reason;
            m_port->close();
            emit lost(reason);
        }
    });
}

// The port is a child of this object, so Qt deletes it along with the transport.
SerialTransport::~SerialTransport() = default;

bool SerialTransport::open() {
    if (m_port->isOpen())
        return true;
    m_port->clearError();
    // A message from an earlier attempt would otherwise hide the port's own text in errorString().
    m_error.clear();
    // Line settings go to the driver before the port opens, so no byte is exchanged at another speed.
    const PortSettings &p = m_settings;
    // Filling the array already calls all five setters in order; the loop below merely looks for
    // the first refusal.
    const struct {
        bool ok;
        const char *what;
    } steps[] = {
        {m_port->setBaudRate(p.baudRate), "baud rate"},       {m_port->setDataBits(p.dataBits), "data bits"},
        {m_port->setParity(p.parity), "parity"},               {m_port->setStopBits(p.stopBits), "stop bits"},
        {m_port->setFlowControl(p.flowControl), "handshake"},
    };
    for (const auto &step : steps) {
        if (!step.ok) {
            m_error = QStringLiteral("cannot set the %1: %2").arg(QLatin1String(step.what), m_port->errorString());
            return false;
        }
    }
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_error = m_port->errorString();
        qCInfo(lcTransport) << "cannot open" << m_name << m_error;
        return false;
    }
    // The modem lines exist only on an open port. Pseudo-terminals and some USB bridges have none;
    // the instrument does not need them, so a refusal is noted, not fatal.
    if (!m_port->setDataTerminalReady(p.dtr) || !m_port->setRequestToSend(p.rts))
        qCInfo(lcTransport) << m_name << "modem lines not set:" << m_port->errorString();
    // A refused speed shows only now on some systems: the port is not used at another speed.
    if (m_port->baudRate() != p.baudRate) {
        m_error = QStringLiteral("the port runs at %1 baud, not %2").arg(m_port->baudRate()).arg(p.baudRate);
        m_port->close();
        return false;
    }
    return true;
}

void SerialTransport::close() {
    m_port->close();
}
bool SerialTransport::isOpen() const {
    return m_port->isOpen();
}

bool SerialTransport::write(const QByteArray &bytes) {
    if (!m_port->isOpen())
        return false;
    // True means that all bytes were accepted for sending, not that they have left; drain() waits
    // for that. A partial or failed write gives false.
    return m_port->write(bytes) == bytes.size();
}

void SerialTransport::purge() {
    if (m_port->isOpen()) {
        // Output not yet sent is discarded along with unread input.
        m_port->clear(QSerialPort::AllDirections);
        m_port->readAll();
    }
}

bool SerialTransport::drain(int timeoutMs) {
    // The timeout applies to each wait, not to the whole: output leaving in three portions may
    // take up to three times timeoutMs. A closed port has nothing to wait for and gives true.
    while (m_port->isOpen() && m_port->bytesToWrite() > 0)
        if (!m_port->waitForBytesWritten(timeoutMs))
            return false;
    return true;
}

QString SerialTransport::errorString() const {
    return m_error.isEmpty() ? m_port->errorString() : m_error;
}

DeviceTransport::DeviceTransport(QIODevice *device, const QString &name, QObject *parent)
    : Transport(parent), m_device(device), m_name(name) {
    connect(device, &QIODevice::readyRead, this, [this]() {
        if (m_device && !m_closed)
            emit received(m_device->readAll());
    });
}

bool DeviceTransport::open() {
    if (!m_device)
        return false;
    // A device that is already open is taken as it is, in whatever mode it was opened.
    m_closed = !(m_device->isOpen() || m_device->open(QIODevice::ReadWrite));
    return !m_closed;
}

void DeviceTransport::close() {
    // From here on the readyRead handler passes nothing on, even if the device still announces
    // data.
    m_closed = true;
    if (m_device)
        m_device->close();
}

bool DeviceTransport::isOpen() const {
    return m_device && m_device->isOpen();
}

bool DeviceTransport::write(const QByteArray &bytes) {
    return m_device && m_device->isOpen() && m_device->write(bytes) == bytes.size();
}

void DeviceTransport::purge() {
    // Unlike the serial version, this drops waiting input and leaves pending output alone.
    if (m_device && m_device->isOpen())
        m_device->readAll();
}

bool DeviceTransport::drain(int timeoutMs) {
    while (m_device && m_device->isOpen() && m_device->bytesToWrite() > 0)
        if (!m_device->waitForBytesWritten(timeoutMs))
            return false;
    return true;
}

void DeviceTransport::deviceLost(const QString &reason) {
    // The signal follows even when the device is gone or already closed.
    if (m_device && m_device->isOpen())
        m_device->close();
    emit lost(reason);
}

} // namespace orbane::link
