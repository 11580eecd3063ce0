#pragma once

// The linear stage's serial link: a transport of its own (9600 baud 8N1, RTS raised, DTR dropped),
// the same line assembly as the spectrometer link, its own receive log and the hub its waits run on.
// It knows bytes and lines only; the driver (TSLIDORPRO) reads the lines it announces.

#include "link/lineassembler.h"
#include "link/receivelog.h"
#include "link/transport.h"
#include "link/wait.h"

#include <QObject>

#include <memory>

namespace orbane::stage {

class StageLink : public QObject {
    Q_OBJECT

public:
    explicit StageLink(QObject *parent = nullptr);
    ~StageLink() override;

    // The log is emptied when it would hold more than this many lines.
    static constexpr int kMaxLogLines = 5000;
    // The stage's replies are a few dozen characters; a longer line without line end is cut.
    static constexpr int kMaxLineLength = 4096;

    // A serial port (device path or port name) with the stage's line settings.
    void usePath(const QString &path);
    // Any transport (tests, a simulator in-process). Closes the previous one.
    void setTransport(std::unique_ptr<link::Transport> transport);
    bool hasTransport() const { return m_transport != nullptr; }
    QString portName() const;

    // Opens the port when it is closed; false with errorString() saying why.
    bool open();
    // Closes the port; running waits end (PortLost).
    void close();
    bool isOpen() const;
    QString errorString() const { return m_error; }

    // Sends bytes as they are, opening the port first when it is closed. False when the port
    // cannot be opened or takes nothing; errorString() says why.
    bool send(const QByteArray &bytes);

    // Hands the bytes still queued to the stage, waiting at most timeoutMs (before the port closes with
    // the program: a movement command sent last is not answered and would otherwise be dropped).
    bool drain(int timeoutMs);

    // Received bytes: assembled into lines, logged, announced (what the port delivers comes here).
    void receive(const QByteArray &bytes);

    link::ReceiveLog &log() { return m_log; }
    link::WaitHub &waits() { return m_waits; }
    void setTimeScale(double f) { m_waits.setTimeScale(f); }
    // Ends the running waits (the operator's stop).
    void abortWait() { m_waits.abortAll(); }

signals:
    // A finished line with its marks ("POS0150.00 L1 R1 PWR   0[13][10]"); a cut line is not announced.
    void lineReceived(const QString &line);
    // The port went away while open (cable pulled); reason is the system's text.
    void connectionLost(const QString &reason);
    void connectionChanged(bool open);

private:
    void onLost(const QString &reason);

    std::unique_ptr<link::Transport> m_transport;
    link::LineAssembler m_assembler{kMaxLineLength};
    link::ReceiveLog m_log;
    link::WaitHub m_waits;
    QString m_error;
    bool m_feeding = false;
};

} // namespace orbane::stage
