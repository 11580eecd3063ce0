#pragma once

// A long device operation run through the instrument session: a measurement and its wait, reading or
// writing configuration blocks, a calibration sequence, a stage cycle. It carries the stop flag
// (honoured at once: running waits end, later waits do not start), its progress, the current step
// for the status bar and a log of the steps. Windows and the command line show these; the work itself
// is core code.

#include "result.h"

#include <QObject>
#include <QStringList>

namespace orbane::link {
class WaitHub;
}

namespace orbane::session {

class Procedure : public QObject {
    Q_OBJECT

public:
    explicit Procedure(const QString &name, QObject *parent = nullptr);

    const QString &name() const { return m_name; }

    // Asks the procedure to end: the wait it is in ends now, and every later wait of it ends at once.
    void stop();
    bool stopRequested() const { return m_stop; }
    // The result a step returns when it sees the stop.
    Result stopped() const { return Result::stop(m_name + QStringLiteral(" stopped")); }

    void setProgress(int value, int maximum);
    int progress() const { return m_progress; }
    int maximum() const { return m_maximum; }
    // The current step, for the status bar; also kept in the step log.
    void setStatus(const QString &text);
    const QStringList &stepLog() const { return m_log; }

signals:
    void progressChanged(int value, int maximum);
    void statusChanged(const QString &text);

private:
    friend class InstrumentSession;
    QString m_name;
    bool m_stop = false;
    int m_progress = 0;
    int m_maximum = 0;
    QStringList m_log;
    link::WaitHub *m_hub = nullptr; // the waits of the device it runs on, while it runs
};

// Sets a value for the lifetime of a scope and puts the old one back, however the scope is left:
// the receive-log limit, the peak display, the target chart, cyclic flags that a procedure changes.
template <typename T> class ScopedValue {
public:
    ScopedValue(T &ref, T value) : m_ref(ref), m_old(ref) { m_ref = value; }
    ~ScopedValue() { m_ref = m_old; }
    ScopedValue(const ScopedValue &) = delete;
    ScopedValue &operator=(const ScopedValue &) = delete;

private:
    T &m_ref;
    T m_old;
};

} // namespace orbane::session
