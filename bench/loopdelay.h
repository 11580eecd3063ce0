#pragma once

// The longest delay of the event loop while it runs: a 5 ms timer's lateness, what the operator feels
// as a window that does not answer.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class LoopDelayProbe {
public:
    LoopDelayProbe() {
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_worstMs = std::max(m_worstMs, m_sinceTick.nsecsElapsed() / 1e6 - kTickMs);
            m_sinceTick.restart();
        });
    }
    void start() {
        m_sinceTick.start();
        m_tick.start(kTickMs);
    }
    void stop() { m_tick.stop(); }
    double worstMs() const { return m_worstMs; }

private:
    static constexpr int kTickMs = 5;
    QElapsedTimer m_sinceTick;
    QTimer m_tick;
    double m_worstMs = 0;
};
