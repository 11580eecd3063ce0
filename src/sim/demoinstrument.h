#pragma once

// The demo instrument: the simulator running inside the program, reached through the port name
// "demo". Its state is kept in a file of the program folder ("DEMOINSTRUMENT.json"), shared by the
// window program and orbane-cli. install() gives a session its transport factory for "demo"; the
// simulator itself is created when the demo port is first used. Beside it stands a demo linear stage
// (firmware 4.16) that the stage page reaches through its own in-process transport, "Demo stage".

#include <QIODevice>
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
class SimStage;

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

    // The demo stage (created on first use) and a transport to it, shown as "Demo stage". Its replies
    // arrive from the event loop, as from a serial line.
    SimStage &stage();
    std::unique_ptr<link::Transport> stageTransport();
    static constexpr const char *kStageName = "Demo stage";

private:
    void create();

    QString m_statePath;
    std::unique_ptr<SimInstrument> m_sim;
    std::unique_ptr<SimPort> m_port;
    std::unique_ptr<SimStage> m_stage;
    std::unique_ptr<QIODevice> m_stagePort;
};

} // namespace orbane::sim
