#include "link/transport.h"

#include <QLoggingCategory>
#include <QSerialPort>

Q_LOGGING_CATEGORY(lcTransport, "orbane.link.transport")

namespace orbane::link {

SerialTransport::SerialTransport(const QString &portName, QObject *parent)
    : Transport(parent), m_name(portName), m_port(new QSerialPort(this)) {
    m_port->setPortName(portName);
    connect(m_port, &QSerialPort::readyRead, this, [this]() { emit received(m_port->readAll()); });
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A removed USB device shows as a resource error (or a read/write error on some systems).
        if (m_port->isOpen() && (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                                 e == QSerialPort::WriteError || e == QSerialPort::PermissionError)) {
            const QString reason = m_port->errorString();
            qCWarning(lcTransport) << m_name << "lost:" << reason;
            m_port->close();
            emit lost(reason);
        }
    });
}

SerialTransport::~SerialTransport() = default;

bool SerialTransport::open() {
    if (m_port->isOpen())
        return true;
    m_port->clearError();
    if (!m_port->open(QIODevice::ReadWrite)) {
        qCInfo(lcTransport) << "cannot open" << m_name << m_port->errorString();
        return false;
    }
    m_port->setBaudRate(kBaudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->setDataTerminalReady(true);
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
    return m_port->write(bytes) == bytes.size();
}

void SerialTransport::purge() {
    if (m_port->isOpen()) {
        m_port->clear(QSerialPort::AllDirections);
        m_port->readAll();
    }
}

QString SerialTransport::errorString() const {
    return m_port->errorString();
}

DeviceTransport::DeviceTransport(QIODevice *device, const QString &name, QObject *parent)
    : Transport(parent), m_device(device), m_name(name) {
    connect(device, &QIODevice::readyRead, this, [this]() {
        if (m_device)
            emit received(m_device->readAll());
    });
}

bool DeviceTransport::open() {
    if (!m_device)
        return false;
    return m_device->isOpen() || m_device->open(QIODevice::ReadWrite);
}

void DeviceTransport::close() {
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
    if (m_device && m_device->isOpen())
        m_device->readAll();
}

void DeviceTransport::deviceLost(const QString &reason) {
    if (m_device && m_device->isOpen())
        m_device->close();
    emit lost(reason);
}

} // namespace orbane::link
