/*
 * Holds the state of one procedure and signals changes of progress and status; a stop is noted
 * once and passed to the wait hub if one is attached at that moment.
 */
#include "session/procedure.h"

#include "link/wait.h"

namespace orbane::session {

Procedure::Procedure(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

void Procedure::stop() {
    if (m_stop)
        return;
    m_stop = true;
    m_log << QStringLiteral("stop requested");
    if (m_hub)
        m_hub->setStopped(true);
}

void Procedure::setProgress(int value, int maximum) {
    m_progress = value;
    m_maximum = maximum;
    emit progressChanged(value, maximum);
}

void Procedure::setStatus(const QString &text) {
    m_log << text;
    emit statusChanged(text);
}

} // namespace orbane::session
