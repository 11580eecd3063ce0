#pragma once

// Test harness around the in-process simulator: sends framed commands, runs the event loop until the
// instrument is idle and hands back the reply lines. Replies are cut into columns here with plain
// string slicing, independent of both the simulator's line builder and the program's parsers.

#include "../common/spin.h"
#include "siminstrument.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace simtest {

using ::spinUntil;

class Harness {
public:
    explicit Harness(double speed = 0) {
        sim.setSpeed(speed);
        sim.environment().noise = 0;
        QObject::connect(&sim, &orbane::sim::SimInstrument::transmit, [this](const QByteArray &b) { out += b; });
    }
    // Sends ESC + command + CR LF and returns the complete lines received until the instrument is idle.
    QList<QByteArray> ask(const QByteArray &command, int timeoutMs = 5000) {
        out.clear();
        sim.receive("\x1b" + command + "\r\n");
        spinUntil([this] { return !sim.busy(); }, timeoutMs);
        return lines();
    }
    QList<QByteArray> lines() const {
        QList<QByteArray> l = out.split('\n');
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        for (QByteArray &x : l)
            if (x.endsWith('\r'))
                x.chop(1);
        return l;
    }
    // The first line that starts with marker.
    static QByteArray find(const QList<QByteArray> &lines, const QByteArray &marker) {
        for (const QByteArray &l : lines)
            if (l.startsWith(marker))
                return l;
        return QByteArray();
    }
    orbane::sim::SimInstrument sim;
    QByteArray out;
};

// Characters from..to (1-based, inclusive) of a line.
inline QByteArray cols(const QByteArray &line, int from, int to) {
    return line.mid(from - 1, to - from + 1);
}
inline unsigned hexv(const QByteArray &s) {
    return s.trimmed().toUInt(nullptr, 16);
}
inline double decv(const QByteArray &s) {
    return s.trimmed().toDouble();
}

} // namespace simtest
