#pragma once

// The demo instrument: the simulator running inside the program, reached through the port name
// "demo". Its state is kept in a file of the program folder ("DEMOINSTRUMENT.json"), shared by the
// window program and orbane-cli. install() gives a session its transport factory for "demo"; the
// simulator itself is created when the demo port is first used.

#include <QObject>
#include <QString>

#include <memory>

namespace orbane::link {
class Transport;
}
namespace orbane::session {
class InstrumentSession;
}

namespace orbane::sim {

class SimInstrument;
class SimPort;

class DemoInstrument : public QObject {
    Q_OBJECT

public:
    explicit DemoInstrument(const QString &statePath, QObject *parent = nullptr);
    ~DemoInstrument() override;

    // Creates the demo instrument for the session's "demo" port, owned by the session.
    static DemoInstrument *install(session::InstrumentSession &session);

    // A transport to the demo instrument, shown as displayName.
    std::unique_ptr<link::Transport> transport(const QString &displayName);
    // The simulator (created on first use).
    SimInstrument &instrument();
    // A control line of the simulator ("sample glass-r7", "fault noreply 3", ...).
    void control(const QString &line);

private:
    void create();

    QString m_statePath;
    std::unique_ptr<SimInstrument> m_sim;
    std::unique_ptr<SimPort> m_port;
};

} // namespace orbane::sim
