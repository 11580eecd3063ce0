/*
 * Carries bytes between a serial transport and the stage driver. Received bytes are assembled into
 * lines, logged and announced by signal, after which the wait hub is told that something changed.
 * Sending opens a closed port first, so a command after a lost connection reconnects without
 * further calls. Failures leave their text in m_error for errorString().
 */
#include "stage/stagelink.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStageLink, "orbane.stage.link")

namespace orbane::stage {

StageLink::StageLink(QObject *parent) : QObject(parent) {
    // The log is the line buffer of the receive log: emptying it from outside drops a half line too.
    connect(&m_log, &link::ReceiveLog::cleared, this, [this]() {
        if (!m_feeding)
            m_assembler.clear();
    });
}

StageLink::~StageLink() {
    if (m_transport)
        m_transport->close();
}

void StageLink::usePath(const QString &path) {
    setTransport(std::make_unique<link::SerialTransport>(path, link::PortSettings::stage()));
}

void StageLink::setTransport(std::unique_ptr<link::Transport> transport) {
    // Taken before the old transport is closed and replaced, as isOpen() afterwards would describe
    // the new one and listeners would miss the change.
    const bool wasOpen = isOpen();
    if (m_transport)
        m_transport->close();
    m_transport = std::move(transport);
    // Half a line from the old port must not be joined to the first bytes of the new one.
    m_assembler.clear();
    if (wasOpen)
        emit connectionChanged(false);
    if (!m_transport)
        return;
    connect(m_transport.get(), &link::Transport::received, this, &StageLink::receive);
    connect(m_transport.get(), &link::Transport::lost, this, &StageLink::onLost);
}

QString StageLink::portName() const {
    return m_transport ? m_transport->name() : QString();
}

bool StageLink::isOpen() const {
    return m_transport && m_transport->isOpen();
}

bool StageLink::open() {
    if (!m_transport) {
        m_error = QStringLiteral("no stage port chosen");
        return false;
    }
    if (m_transport->isOpen())
        return true;
    if (!m_transport->open()) {
        m_error = QStringLiteral("the stage port %1 cannot be opened: %2")
                      .arg(m_transport->name(), m_transport->errorString());
        qCInfo(lcStageLink) << m_error;
        return false;
    }
    m_error.clear();
    m_waits.portOpened();
    emit connectionChanged(true);
    return true;
}

void StageLink::close() {
    if (link::closeTransport(m_transport.get(), m_waits))
        emit connectionChanged(false);
}

bool StageLink::send(const QByteArray &bytes) {
    if (!open())
        return false;
    if (!m_transport->write(bytes)) {
        m_error =
            QStringLiteral("the stage port %1 took nothing: %2").arg(m_transport->name(), m_transport->errorString());
        return false;
    }
    return true;
}

bool StageLink::drain(int timeoutMs) {
    return !m_transport || m_transport->drain(timeoutMs);
}

void StageLink::receive(const QByteArray &bytes) {
    // Marks a clear made by the loop below, once the log exceeds kMaxLogLines, so that the
    // cleared() handler leaves the assembler alone.
    m_feeding = true;
    for (const link::LineAssembler::Line &l : m_assembler.feed(bytes)) {
        m_log.appendLine(l.text);
        if (m_log.lineCount() > kMaxLogLines)
            m_log.clear();
        // A cut line stays in the log but is neither announced nor reported to the waits.
        if (l.cut)
            continue;
        emit lineReceived(l.text);
        // Comes after the signal, so directly connected listeners have taken in the line before
        // the waits look again.
        m_waits.changed();
    }
    m_feeding = false;
    m_log.setPartial(m_assembler.partial());
}

void StageLink::onLost(const QString &reason) {
    // What was received stays in the log; the next command opens the port again.
    m_error = QStringLiteral("the stage port %1 was lost: %2").arg(portName(), reason);
    qCWarning(lcStageLink) << m_error;
    emit connectionLost(m_error);
    emit connectionChanged(false);
    m_waits.portLost();
}

} // namespace orbane::stage
