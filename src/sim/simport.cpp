/*
 * Passes bytes between program and instrument inside the process: received bytes wait in m_rx, and
 * a pulled cable blocks opening and writing until it is plugged in again.
 */
#include "simport.h"

#include "siminstrument.h"

#include <cstring>

namespace orbane::sim {

SimPort::SimPort(SimInstrument *instrument, QObject *parent) : QIODevice(parent), m_instrument(instrument) {
    connect(instrument, &SimInstrument::transmit, this, [this](const QByteArray &bytes) {
        if (!isOpen())
            return; // nobody listens: the bytes are lost as on a real line
        m_rx += bytes;
        emit readyRead();
    });
    connect(instrument, &SimInstrument::disconnectRequested, this, [this]() {
        // Set before close(), so a handler that tries to reopen at once is refused.
        m_unplugged = true;
        if (isOpen()) {
            close();
            emit unpluggedWhileOpen();
        }
    });
}

bool SimPort::open(OpenMode mode) {
    if (m_unplugged || !m_instrument)
        return false;
    // Bytes left from an earlier session must not look like new replies.
    m_rx.clear();
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

qint64 SimPort::readData(char *data, qint64 maxSize) {
    // An empty buffer gives 0, meaning nothing yet, not an error.
    const qint64 n = std::min<qint64>(maxSize, m_rx.size());
    std::memcpy(data, m_rx.constData(), static_cast<size_t>(n));
    m_rx.remove(0, n);
    return n;
}

qint64 SimPort::writeData(const char *data, qint64 size) {
    if (!m_instrument || m_unplugged)
        return -1;
    m_instrument->receive(QByteArray(data, static_cast<int>(size)));
    return size;
}

} // namespace orbane::sim
