#pragma once

// The simulated firmware's command table: which handler answers which command text. Each command
// family registers its rows; the engine (SimInstrument) looks a command up and runs the script the
// handler returns. A command is matched by its whole text (exact rows) or by its start (prefix rows,
// optionally of one total length); an exact row wins over any prefix, a longer prefix over a shorter.

#include <QByteArray>
#include <QList>

#include <functional>
#include <initializer_list>
#include <vector>

namespace orbane::sim {

// One step of a reply: after delayMs (scaled by the simulator's speed) the action runs, then the
// lines go out. Actions build lines that depend on the moment they run (a measurement) and send them
// themselves.
struct Step {
    int delayMs = 0;
    QList<QByteArray> lines;
    std::function<void()> action;
};
using Script = QList<Step>;

// The most common script: lines after delayMs.
inline Script reply(const QList<QByteArray> &lines, int delayMs = 5) {
    return Script{Step{delayMs, lines, {}}};
}

enum class Match {
    Exact,  // the command is this text
    Prefix, // the command starts with this text
};

class CommandTable {
public:
    // Gets the whole command as received, without ESC and line end.
    using Handler = std::function<Script(const QByteArray &command)>;

    // A row of a command family: text, how it matches, the family's member function that answers and,
    // for prefix rows, the total length the command must have (0: any).
    template <class Family> struct Row {
        const char *text;
        Match match;
        Script (Family::*handler)(const QByteArray &command);
        int length = 0;
    };

    template <class Family> void add(Family *family, std::initializer_list<Row<Family>> rows) {
        for (const Row<Family> &r : rows) {
            const auto member = r.handler;
            add(r.text, r.match, r.length, [family, member](const QByteArray &c) { return (family->*member)(c); });
        }
    }
    void add(const QByteArray &text, Match match, int length, Handler handler);

    // The handler for a command, or nullptr when no row matches.
    const Handler *find(const QByteArray &command) const;

private:
    struct Entry {
        QByteArray text;
        Match match;
        int length;
        Handler handler;
    };
    std::vector<Entry> m_entries;
};

} // namespace orbane::sim
