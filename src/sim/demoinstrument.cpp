/*
 * Runs a simulated instrument and a simulated linear stage inside the process and hands out
 * transports to them. Each simulator sits behind a port device; for the stage, a write goes
 * straight into the simulator and the answer returns through a queued signal, a receive buffer and
 * readyRead(). The ports belong to DemoInstrument and the transports are given plain pointers to
 * them, so it has to outlive the transports. An unplug inside a simulator reaches the transport as
 * deviceLost(). Changes of the instrument go to the state file, those of the stage do not.
 */
#include "demoinstrument.h"

#include "link/porttable.h"
#include "link/transport.h"
#include "session/instrumentsession.h"
#include "siminstrument.h"
#include "simport.h"
#include "simstage.h"

#include <cstring>

namespace orbane::sim {

namespace {

// The demo stage's end of its serial line: what the program writes goes to the stage, what the stage
// transmits is read back once the event loop delivers it.
class StagePort : public QIODevice {
public:
    explicit StagePort(SimStage *stage) : m_stage(stage) {
        // Queued, so a reply cannot arrive inside writeData() while the caller is still busy with
        // its write.
        connect(
            stage, &SimStage::transmit, this,
            [this](const QByteArray &bytes) {
                if (!isOpen())
                    return; // nobody listens: the bytes are lost as on a real line
                m_rx += bytes;
                emit readyRead();
            },
            Qt::QueuedConnection);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_rx.size() + QIODevice::bytesAvailable(); }
    bool open(OpenMode mode) override {
        // Bytes left unread by the previous connection must not be taken for answers on the new
        // one.
        m_rx.clear();
        return QIODevice::open(mode | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        // With an empty buffer n is 0, which tells the reader "nothing yet" rather than an error.
        const qint64 n = std::min<qint64>(maxSize, m_rx.size());
        std::memcpy(data, m_rx.constData(), static_cast<size_t>(n));
        m_rx.remove(0, n);
        return n;
    }
    qint64 writeData(const char *data, qint64 size) override {
        m_stage->receive(QByteArray(data, static_cast<int>(size)));
        return size;
    }

private:
    SimStage *m_stage;
    QByteArray m_rx;
};

} // namespace

DemoInstrument::DemoInstrument(const QString &statePath, QObject *parent) : QObject(parent), m_statePath(statePath) {}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the full types.
DemoInstrument::~DemoInstrument() = default;

SimStage &DemoInstrument::stage() {
    if (!m_stage) {
        m_stage = std::make_unique<SimStage>();
        m_stagePort = std::make_unique<StagePort>(m_stage.get());
    }
    return *m_stage;
}

std::unique_ptr<link::Transport> DemoInstrument::stageTransport() {
    SimStage &s = stage();
    auto t = std::make_unique<link::DeviceTransport>(m_stagePort.get(), QString::fromLatin1(kStageName));
    link::DeviceTransport *raw = t.get();
    // "stage unplug": the line goes away while open; the next connect opens it again.
    connect(&s, &SimStage::unplugRequested, raw, [raw]() { raw->deviceLost(QStringLiteral("demo stage unplugged")); });
    return t;
}

DemoInstrument *DemoInstrument::install(session::InstrumentSession &session) {
    // The path is joined without a separator, so homedir() has to end in one.
    auto *demo = new DemoInstrument(session.homedir() + QStringLiteral("DEMOINSTRUMENT.json"), &session);
    session.setDemoFactory([demo](const QString &path) { return demo->transport(link::PortTable::displayName(path)); });
    return demo;
}

void DemoInstrument::create() {
    if (m_sim)
        return;
    m_sim = std::make_unique<SimInstrument>();
    if (!m_sim->state().load(m_statePath))
        m_sim->state().save(m_statePath);
    // Connected after the load, so that reading the file cannot itself trigger a save.
    connect(m_sim.get(), &SimInstrument::stateChanged, this, [this]() { m_sim->state().save(m_statePath); });
    m_port = std::make_unique<SimPort>(m_sim.get());
}

SimInstrument &DemoInstrument::instrument() {
    create();
    return *m_sim;
}

void DemoInstrument::control(const QString &line) {
    instrument().control(line);
}

std::unique_ptr<link::Transport> DemoInstrument::transport(const QString &displayName) {
    create();
    auto t = std::make_unique<link::DeviceTransport>(m_port.get(), displayName);
    link::DeviceTransport *raw = t.get();
    connect(m_port.get(), &SimPort::unpluggedWhileOpen, raw,
            [raw]() { raw->deviceLost(QStringLiteral("demo instrument unplugged")); });
    return t;
}

} // namespace orbane::sim
