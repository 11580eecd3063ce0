/*
 * Runs calibration bodies as session procedures and passes their progress on as its own signals.
 * While a body runs, m_current points to its procedure, which is how stop() reaches it.
 */
#include "calibration/calibrationrun.h"
#include "settings/programfolder.h"

#include <QDir>

#include <algorithm>

namespace orbane::calibration {

CalibrationRun::CalibrationRun(session::InstrumentSession &session, QObject *parent)
    : QObject(parent), m_session(session) {}

void CalibrationRun::addProtocolLine(const QString &line) {
    m_protocol << line;
}

void CalibrationRun::setAveraging(int n) {
    m_averaging = std::clamp(n, 1, 10);
}

QString CalibrationRun::protocolFolder() const {
    return m_session.homedir() + QLatin1String(settings::kCalibrationFolder);
}

bool CalibrationRun::makeProtocolFolder() const {
    return QDir().mkpath(protocolFolder());
}

Result CalibrationRun::run(const QString &name, const std::function<Result(session::Procedure &)> &body) {
    session::Procedure p(name);
    QObject::connect(&p, &session::Procedure::progressChanged, this, &CalibrationRun::progressChanged);
    QObject::connect(&p, &session::Procedure::statusChanged, this, &CalibrationRun::statusChanged);
    // The procedure lives on this stack frame, so the previous pointer is restored before
    // returning; otherwise stop() would use a dead object. Restoring it before finished is emitted
    // also lets directly connected slots see running() without this procedure.
    session::Procedure *outer = m_current;
    m_current = &p;
    const Result r = m_session.run(p, body);
    m_current = outer;
    emit finished(name, r);
    return r;
}

void CalibrationRun::stop() {
    if (m_current)
        m_current->stop();
}

Result CalibrationRun::connect() {
    const Result r = m_session.identify();
    // The open port decides, not the result, so a failed identification can still renew the
    // connect time.
    if (link().isOpen()) {
        m_connectTime = QDateTime::currentDateTime();
        m_checks.untickAll();
    }
    return r;
}

QString connectTimeText(const QDateTime &t) {
    return t.toString(QStringLiteral("yyyy.MM.dd-hh:mm:ss"));
}

} // namespace orbane::calibration
