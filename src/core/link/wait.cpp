/*
 * Suspends a caller in a local event loop until its condition holds, its time runs out, a stop is
 * raised or the port is lost. The hub carries lasting flags and signals: running waits react to
 * the signals, while new waits read the flags before they start a loop. Conditions are not polled,
 * so whoever changes the data behind one must call changed() afterwards; otherwise it is looked at
 * again only at the time-out.
 */
#include "link/wait.h"

#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace orbane::link {

QString waitEndText(WaitEnd e) {
    switch (e) {
    case WaitEnd::Done:
        return QStringLiteral("done");
    case WaitEnd::TimedOut:
        return QStringLiteral("timed out");
    case WaitEnd::Aborted:
        return QStringLiteral("stopped");
    case WaitEnd::PortLost:
        return QStringLiteral("port lost");
    }
    return QString();
}

// Negative times count as 0 and halves round up: 30 ms at scale 0.25 gives 7.5, so 8.
int WaitHub::scaled(int ms) const {
    return static_cast<int>(std::lround(std::max(0, ms) * m_timeScale));
}

// The flag is set before the signal, so a wait started from a slot of lost() already sees the port
// as down.
void WaitHub::portLost() {
    m_portDown = true;
    emit lost();
}

void WaitHub::setStopped(bool stopped) {
    m_stopped = stopped;
    if (stopped)
        emit abortRequested();
}

Wait::Wait(WaitHub &hub, std::function<bool()> done, int timeoutMs)
    : m_hub(hub), m_done(std::move(done)), m_timeoutMs(timeoutMs) {}

Wait &Wait::withTick(std::function<void()> tick, int periodMs) {
    m_tick = std::move(tick);
    m_tickMs = periodMs;
    return *this;
}

// A condition that already holds wins even over a stop or a lost port, and a stop wins over a lost
// port.
WaitEnd Wait::run() {
    if (m_done && m_done())
        return WaitEnd::Done;
    if (m_hub.m_stopped)
        return WaitEnd::Aborted;
    if (m_hub.m_portDown)
        return WaitEnd::PortLost;
    QEventLoop loop;
    WaitEnd end = WaitEnd::TimedOut;
    bool finished = false;
    // The first end wins: a second signal that arrives before exec() returns cannot change the
    // result.
    auto finish = [&](WaitEnd e) {
        if (finished)
            return;
        finished = true;
        end = e;
        loop.quit();
    };
    // The loop is the context object of these connections, so the lambdas, which refer to locals,
    // are cut off when run() returns.
    QObject::connect(&m_hub, &WaitHub::conditionMayHaveChanged, &loop, [&]() {
        if (m_done && m_done())
            finish(WaitEnd::Done);
    });
    QObject::connect(&m_hub, &WaitHub::abortRequested, &loop, [&]() { finish(WaitEnd::Aborted); });
    QObject::connect(&m_hub, &WaitHub::lost, &loop, [&]() { finish(WaitEnd::PortLost); });
    QTimer timeout;
    timeout.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a time-out is never shorter than asked.
    timeout.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&]() { finish(WaitEnd::TimedOut); });
    timeout.start(m_hub.scaled(m_timeoutMs));
    QTimer ticker;
    // The tick period is not scaled by the hub, unlike the time-out.
    if (m_tick && m_tickMs > 0) {
        QObject::connect(&ticker, &QTimer::timeout, &loop, [this]() { m_tick(); });
        ticker.start(m_tickMs);
    }
    loop.exec();
    // A condition met in the same turn as the time-out still counts.
    if (end == WaitEnd::TimedOut && m_done && m_done())
        end = WaitEnd::Done;
    return end;
}

WaitEnd Wait::pause(WaitHub &hub, int ms, bool interruptible) {
    // A pause does not depend on the port (the identification pauses with the port closed); only a
    // stop ends it early.
    if (interruptible && hub.m_stopped)
        return WaitEnd::Aborted;
    QEventLoop loop;
    WaitEnd end = WaitEnd::Done;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (interruptible)
        QObject::connect(&hub, &WaitHub::abortRequested, &loop, [&]() {
            end = WaitEnd::Aborted;
            loop.quit();
        });
    timer.start(hub.scaled(ms));
    loop.exec();
    return end;
}

} // namespace orbane::link
