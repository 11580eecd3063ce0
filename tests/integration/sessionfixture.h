#pragma once

// The instrument session of the integration tests, built as the windows and orbane-cli build it: a
// temporary program folder, orbane-sim behind a pseudo-terminal and an InstrumentSession on that
// path. Tests measure, request records and upload through the session's own procedures, so the
// sequences under test are the program's, not copies of them.

#include "simprocess.h"

#include "records/devicerecords.h"
#include "session/instrumentsession.h"
#include "session/procedure.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A temporary program folder. path() ends with '/', as the program passes its folder around.
class ProgramFolder {
public:
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The device records are global; each session starts from a fresh instrument state. Declared before
// the session, whose table takes its columns from the factory mode.
struct FreshDeviceState {
    FreshDeviceState() { orbane::resetDeviceState(); }
};

// A session in its own program folder on a port path (a pseudo-terminal, a missing device, "demo"
// after sim::DemoInstrument::install). portIndex is what the status bar names ("COM3" for 2).
class PortSession {
public:
    explicit PortSession(const QString &portPath, int portIndex = 2) {
        session.link().setPortIndex(portIndex);
        session.usePath(portPath);
    }
    orbane::link::TRSFrm &link() { return session.link(); }

    FreshDeviceState fresh;
    ProgramFolder home;
    orbane::session::InstrumentSession session{home.path()};
};

// orbane-sim with the given options and a session on its pseudo-terminal, opened in SetUp.
class SimSessionTest : public ::testing::Test {
protected:
    explicit SimSessionTest(const QStringList &simOptions = {}) : sim(simOptions) {}

    void SetUp() override {
        ASSERT_TRUE(sim.started);
        ASSERT_TRUE(link().openPort());
    }

    orbane::link::TRSFrm &link() { return port.link(); }
    orbane::session::InstrumentSession &session() { return port.session; }

    // A measurement button: the session's measurement sequence into target (the main chart unless
    // given), restarting at the first curve unless accumulate.
    orbane::acquisition::MeasureResult measure(const QByteArray &command, orbane::ChartModel *target = nullptr,
                                               bool accumulate = false) {
        orbane::acquisition::MeasureRequest request;
        request.command = command;
        request.target = target ? target : &session().ResChart;
        request.accumulate = accumulate;
        return session().measure(request);
    }
    // The memory upload as the "Upload" button runs it.
    orbane::session::UploadResult upload(orbane::session::Procedure &p) { return session().uploadMemory(p); }
    orbane::session::UploadResult upload() {
        orbane::session::Procedure p(QStringLiteral("upload"));
        return upload(p);
    }

    SimProcess sim;
    PortSession port{sim.link};
};
