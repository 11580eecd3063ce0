#include "demoinstrument.h"

#include "link/porttable.h"
#include "link/transport.h"
#include "session/instrumentsession.h"
#include "siminstrument.h"
#include "simport.h"

namespace orbane::sim {

DemoInstrument::DemoInstrument(const QString &statePath, QObject *parent) : QObject(parent), m_statePath(statePath) {}

DemoInstrument::~DemoInstrument() = default;

DemoInstrument *DemoInstrument::install(session::InstrumentSession &session) {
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
