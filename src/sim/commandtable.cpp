// Registration and look-up of the simulated firmware's command rows.

#include "commandtable.h"

#include <QtGlobal>

namespace orbane::sim {

void CommandTable::add(const QByteArray &text, Match match, int length, Handler handler) {
    // Two rows for one command are a programming error: the second would never answer.
    for (const Entry &e : m_entries)
        if (e.text == text && e.match == match && e.length == length)
            qFatal("CommandTable: two rows for the command \"%s\"", text.constData());
    m_entries.push_back(Entry{text, match, length, std::move(handler)});
}

const CommandTable::Handler *CommandTable::find(const QByteArray &command) const {
    const Entry *best = nullptr;
    for (const Entry &e : m_entries) {
        if (e.match == Match::Exact) {
            if (command == e.text)
                return &e.handler;
            continue;
        }
        if (!command.startsWith(e.text) || (e.length > 0 && command.size() != e.length))
            continue;
        if (!best || e.text.size() > best->text.size())
            best = &e;
    }
    return best ? &best->handler : nullptr;
}

} // namespace orbane::sim
