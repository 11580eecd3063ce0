#pragma once

// The measurement cycle: a series of spectrometer test measurements with a stage step between them.
// Each step: the test measurement ("IU", "IW" or "IF" as the console sends it, repeated as often as
// asked with 5 s after each), the wait for its colour line (the end of the test spectrum, at most
// 80 s), the stage position read, the spectrum kept in the cycle table, one short encoder move of the
// stage, 1500 ms for the stage to settle, the count of remaining steps. It runs as a procedure of the
// instrument session, so the windows stay live and the other device actions wait for it.
//
// End of a cycle: all steps done; endAfterStep() (the page's "Stop", Ctrl+C on the command line)
// ends it after the step being measured; the procedure's stop ends it at once; a test spectrum that
// does not come, a stage that cannot be moved or a lost port end it with a message naming the step.
// The table keeps every step measured before the end.

#include "result.h"
#include "session/procedure.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace orbane::session {
class InstrumentSession;
}

namespace orbane::stage {

class CycleTable;
class StageLink;
class TSLIDORPRO;

struct CycleRequest {
    int steps = 200;          // "Anzahl Schritte"
    QString test = QStringLiteral("IW"); // "IU", "IW" or "IF"
    QByteArray command;       // the test command as sent; empty: the default of the test
    int repeat = 1;           // how often the command is sent (the console's AVG box), 5 s apart
    int encoderStep = 22;     // encoder counts per stage step
    int speed = 600;          // 0.01 mm/s
    bool identify = true;     // identify the spectrometer before the first step
};

struct CycleResult : Result {
    int stepsDone = 0;
    bool endedEarly = false; // endAfterStep() ended it before all steps
};

class MeasurementCycle : public QObject {
    Q_OBJECT

public:
    MeasurementCycle(session::InstrumentSession &session, StageLink &stage, TSLIDORPRO &driver, CycleTable &table,
                     QObject *parent = nullptr);

    // Wait for a test spectrum, the pause after each test command, the stage's settling time (ms).
    static constexpr int kSpectrumTimeoutMs = 80000;
    static constexpr int kCommandPauseMs = 5000;
    static constexpr int kSettleMs = 1500;

    // The test command of "IU", "IW", "IF" with the console's defaults; empty for anything else.
    static QByteArray defaultCommand(const QString &test);

    // Runs the cycle (returns when it ended). The table is emptied first and the device-link chart
    // cleared. Refused when another procedure runs or the request is not valid.
    CycleResult run(const CycleRequest &request);
    // Ends the running cycle after its current step ("Messzykluson" false).
    void endAfterStep();
    // Stops the running cycle at once.
    void stop();
    bool running() const { return m_procedure != nullptr; }
    // The running cycle's procedure (progress, status), null between cycles.
    session::Procedure *procedure() const { return m_procedure; }

signals:
    // Remaining steps, after each step ("CounterLabel").
    void remainingChanged(int remaining);
    // One step measured and kept (row of the table).
    void stepMeasured(int step);
    void runningChanged(bool running);

private:
    session::InstrumentSession &m_session;
    StageLink &m_stage;
    TSLIDORPRO &m_driver;
    CycleTable &m_table;
    CycleResult body(session::Procedure &p, const CycleRequest &request, const QByteArray &command);

    session::Procedure *m_procedure = nullptr;
    bool Messzykluson = false; // true while a cycle runs and is to go on; endAfterStep() clears it
    bool m_stageLost = false;  // the stage's port went away during the running cycle
    int m_step = 0;            // the step being measured
};

} // namespace orbane::stage
