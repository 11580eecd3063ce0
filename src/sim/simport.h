#pragma once

// In-process transport: a QIODevice that the program opens like a serial port. What the program
// writes goes to the simulated instrument; what the instrument transmits can be read back.

#include <QIODevice>
#include <QPointer>

namespace orbane::sim {

class SimInstrument;

class SimPort : public QIODevice {
    Q_OBJECT

public:
    explicit SimPort(SimInstrument *instrument, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_rx.size() + QIODevice::bytesAvailable(); }
    // True after a fault pulled the simulated cable; the port is closed then and cannot be reopened
    // until reconnect() plugs it in again.
    bool unplugged() const { return m_unplugged; }
    void reconnect() { m_unplugged = false; }
    bool open(OpenMode mode) override;

signals:
    // The cable was pulled while the port was open.
    void unpluggedWhileOpen();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QPointer<SimInstrument> m_instrument;
    QByteArray m_rx;
    bool m_unplugged = false;
};

} // namespace orbane::sim
