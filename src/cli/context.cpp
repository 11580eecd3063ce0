/*
 * Gives the command functions their surroundings: arguments, output, error reports and the
 * connection to the instrument. connect creates the session and opens the port, and a later loss
 * of the port is recorded in m_lost and m_lostReason, which the fail and portLost methods turn
 * into a message and an exit code. Results go to stdout and messages to stderr, so output can be
 * redirected without mixing the two.
 */
#include "command.h"

#include "demoinstrument.h"
#include "link/porttable.h"
#include "records/devicerecords.h"
#include "settings/inifile.h"

#include <cstdio>

namespace orbane::cli {

// home and the ini name are joined without a separator. The factory mode goes into the global
// FULLFUNC, so it is set before a command runs.
Context::Context(const QStringList &a, const Options &options, const QString &home)
    : args(a), opt(options), homedir(home), ini(home + QLatin1String(settings::kConnectIniName)) {
    FULLFUNC = ini.factoryMode();
}

Context::~Context() = default;

void Context::out(const QString &line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

void Context::outBytes(const QByteArray &bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

// Returns the code it was given, so a command can report and leave in one statement. Code 0 prints
// a mere note, as config write does.
int Context::fail(int code, const QString &message) {
    std::fprintf(stderr, "orbane-cli: %s\n", qPrintable(message));
    return code;
}

int Context::fail(const Result &r) const {
    // A lost port fails the command even when what ran before the loss went well.
    if (m_lost)
        return r.ok ? portLost() : fail(kDeviceError, QStringLiteral("the port %1 was lost: %2 (%3)")
                                                          .arg(m_port, m_lostReason, r.text()));
    if (r.ok)
        return 0;
    return fail(kDeviceError, r.text());
}

int Context::portLost() const {
    return fail(kDeviceError, QStringLiteral("the port %1 was lost: %2").arg(m_port, m_lostReason));
}

double Context::timeScale() {
    bool scaled = false;
    const double scale = qEnvironmentVariable("ORBANE_TIME_SCALE").toDouble(&scaled);
    return scaled && scale > 0 ? scale : 1.0;
}

// Returns 0 or the exit code of a failure already reported.
int Context::connect() {
    m_session = std::make_unique<session::InstrumentSession>(homedir);
    link::RSFrm = &m_session->link();
    sim::DemoInstrument::install(*m_session);
    m_session->link().setTimeScale(timeScale());
    m_port = opt.port;
    if (m_port.isEmpty()) {
        const int index = ini.com();
        if (index < 0 || index >= link::PortTable::kCount)
            return fail(kUsageError, QStringLiteral("no port chosen: give --port PATH or --port demo"));
        m_session->usePort(index);
        m_port = m_session->currentPath();
    } else {
        m_session->usePath(m_port);
    }
    // Connected before openPort, so a loss during opening is noted too. The session as context
    // object ends the connection along with it.
    QObject::connect(&m_session->link(), &link::TRSFrm::connectionLost, m_session.get(), [this](const QString &why) {
        m_lost = true;
        m_lostReason = why;
    });
    if (!m_session->link().transport())
        return fail(kDeviceError, QStringLiteral("cannot open %1").arg(m_port));
    if (!m_session->link().openPort())
        return fail(kDeviceError,
                    QStringLiteral("cannot open %1: %2").arg(m_port, m_session->link().transport()->errorString()));
    // A command is one procedure: a port lost on its way is not opened again behind its back.
    m_session->link().beginProcedure();
    return 0;
}

} // namespace orbane::cli
