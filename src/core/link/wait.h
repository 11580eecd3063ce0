#pragma once

// Waiting for the instrument without blocking the program.
//
// Every wait is an object of its own: it ends on its own condition, on its own time-out, on an abort
// of the waits (the operator's stop) or at once when the port is lost, never because another wait
// succeeded. Waits run a local event loop, so replies are parsed, timers fire and buttons keep working
// while a caller is suspended in one; nested waits (a battery query during an EEPROM read) are fine.
//
// A WaitHub is shared by the waits of one device (the spectrometer link, the stage driver): the
// device calls changed() after every parsed line, portLost() when the port goes away; a procedure's
// stop calls abortAll() and holds the hub stopped, so no later wait of the stopped procedure starts.

#include <QObject>

#include <functional>

namespace orbane::link {

enum class WaitEnd { Done, TimedOut, Aborted, PortLost };

// Text for status lines and errors: "timed out", "stopped", "port lost".
QString waitEndText(WaitEnd e);

class WaitHub : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Scales every time-out and pause (1 = as the instrument needs; tests use less).
    void setTimeScale(double f) { m_timeScale = f > 0 ? f : 1.0; }
    double timeScale() const { return m_timeScale; }
    int scaled(int ms) const;

    // Running waits re-check their condition.
    void changed() { emit conditionMayHaveChanged(); }
    // The port went away: running waits end with PortLost, new ones end at once until portOpened().
    void portLost();
    void portOpened() { m_portDown = false; }
    bool portDown() const { return m_portDown; }
    // Ends every running wait with Aborted.
    void abortAll() { emit abortRequested(); }
    // While held stopped, running waits are aborted and new waits end at once with Aborted.
    void setStopped(bool stopped);
    bool stopped() const { return m_stopped; }

signals:
    void conditionMayHaveChanged();
    void abortRequested();
    void lost();

private:
    friend class Wait;
    double m_timeScale = 1.0;
    bool m_portDown = false;
    bool m_stopped = false;
};

class Wait {
public:
    // done is checked at the start and after every change the hub announces.
    Wait(WaitHub &hub, std::function<bool()> done, int timeoutMs);

    // Calls tick every periodMs while waiting (the activity lamp of long spectral waits).
    Wait &withTick(std::function<void()> tick, int periodMs);

    WaitEnd run();

    // A pause: lets the event loop run for ms milliseconds; ends early (Aborted) only on a stop when
    // interruptible, whatever the port does.
    static WaitEnd pause(WaitHub &hub, int ms, bool interruptible = true);

private:
    WaitHub &m_hub;
    std::function<bool()> m_done;
    int m_timeoutMs;
    std::function<void()> m_tick;
    int m_tickMs = 0;
};

} // namespace orbane::link
