// orbane-sim: the ORBANE spectrometer and the linear stage as pseudo-terminals, for tests, demos and
// rehearsing the factory procedures. See docs/simulator.md.

#include "ptyendpoint.h"
#include "siminstrument.h"
#include "simstage.h"
#include "orbane/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace orbane::sim;

namespace {

// Socket pair that carries a signal into the event loop: onSignal() writes to the first end, a
// notifier watches the second. Both stay -1 until main() creates the pair.
int g_signalFd[2] = {-1, -1};

// Does nothing but write(), which is allowed in a signal handler; calling Qt from here is not. The
// byte's value carries no meaning, its arrival is the message.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFd[0], &c, 1);
}

// Flushes after each line because stdout is fully buffered when it is a pipe, and a program
// waiting for the device path would otherwise not see it.
void say(const QString &text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

// Checks the options first, then sets up the state file, the terminals, the control channel and
// the signals, and only then enters the event loop. The simulators and endpoints are locals of
// this function, so the lambdas that capture them by reference stay valid for as long as the loop
// runs.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orbane-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBANE_VERSION_STRING));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated ORBANE spectrometer and linear stage on pseudo-terminals."));
    p.addHelpOption();
    p.addVersionOption();
    const QCommandLineOption pty(QStringLiteral("pty"),
                                 QStringLiteral("Offer the instrument on a pseudo-terminal (default)."));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Also create a symlink PATH to the instrument's device."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption stagePty(QStringLiteral("stage-pty"),
                                      QStringLiteral("Offer the linear stage on a second pseudo-terminal."));
    const QCommandLineOption stageLink(QStringLiteral("stage-link"),
                                       QStringLiteral("Symlink PATH to the stage's device."), QStringLiteral("PATH"));
    const QCommandLineOption stageFw(QStringLiteral("stage-firmware"),
                                     QStringLiteral("Stage firmware version (3.05, 4.15, 4.16, ...)."),
                                     QStringLiteral("VER"), QStringLiteral("4.16"));
    const QCommandLineOption state(
        QStringLiteral("state"), QStringLiteral("Load and keep the instrument state in FILE."), QStringLiteral("FILE"));
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   QStringLiteral("Time scale: 1 real time, 0 as fast as possible."),
                                   QStringLiteral("F"), QStringLiteral("1"));
    // The names in the help text come from sampleNames(), so the list follows the samples the
    // simulator has.
    const QCommandLineOption sample(QStringLiteral("sample"),
                                    QStringLiteral("Sample under the instrument: ") +
                                        sampleNames().join(QLatin1Char(' ')),
                                    QStringLiteral("NAME"), QStringLiteral("white"));
    const QCommandLineOption battery(QStringLiteral("battery"), QStringLiteral("Battery reading (3600 = 100 %)."),
                                     QStringLiteral("N"), QStringLiteral("3420"));
    const QCommandLineOption temperature(QStringLiteral("temperature"),
                                         QStringLiteral("Instrument temperature in degrees Celsius."),
                                         QStringLiteral("C"), QStringLiteral("24.5"));
    const QCommandLineOption noise(QStringLiteral("noise"), QStringLiteral("Signal noise scale (0 = none)."),
                                   QStringLiteral("F"), QStringLiteral("1"));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
                                      QStringLiteral("Instrument firmware version shown in the banner (6 characters)."),
                                      QStringLiteral("VER"), QStringLiteral("04.21a"));
    const QCommandLineOption reconnect(
        QStringLiteral("reconnect-ms"),
        QStringLiteral("After a simulated unplug, offer the device again after MS milliseconds (-1: never)."),
        QStringLiteral("MS"), QStringLiteral("2000"));
    const QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("Inject a fault at start, as on the control channel (e.g. \"split on\"). Repeatable."),
        QStringLiteral("FAULT"));
    const QCommandLineOption noControl(QStringLiteral("no-control"),
                                       QStringLiteral("Do not read control lines from standard input."));
    p.addOptions({pty, link, stagePty, stageLink, stageFw, state, speed, sample, battery, temperature, noise, firmware,
                  reconnect, fault, noControl});
    // An unknown option is a usage error (status 2), as in orbane-cli.
    if (!p.parse(app.arguments())) {
        std::fprintf(stderr, "orbane-sim: %s\n", qPrintable(p.errorText()));
        return 2;
    }
    // parse(), unlike process(), does not act on the built-in options, so help and version are
    // handled here. Both calls end the program.
    if (p.isSet(QStringLiteral("help")))
        p.showHelp(0);
    if (p.isSet(QStringLiteral("version")))
        p.showVersion();

    // Prints the message and yields the exit status, so that a failed check can end main() with
    // "return usage(...)".
    auto usage = [](const QString &msg) {
        std::fprintf(stderr, "orbane-sim: %s\n", qPrintable(msg));
        return 2;
    };

    SimInstrument instrument;
    bool ok = false;
    const double sp = p.value(speed).toDouble(&ok);
    if (!ok || sp < 0)
        return usage(QStringLiteral("--speed takes a number >= 0"));
    instrument.setSpeed(sp);
    instrument.setFirmwareVersion(p.value(firmware).toLatin1());
    // These options go through the control channel's own commands, so both ways share one check of
    // the value. Without an option its default is sent, for example "battery 3420". An answer that
    // does not start with "ok" is shown as the error text.
    for (const auto &[opt, cmd] :
         {std::pair{&sample, "sample"}, {&battery, "battery"}, {&temperature, "temperature"}, {&noise, "noise"}}) {
        const QString answer = instrument.control(QString::fromLatin1(cmd) + QLatin1Char(' ') + p.value(*opt));
        if (!answer.startsWith(QLatin1String("ok")))
            return usage(answer);
    }
    // Applied in the order given on the command line; "split on" becomes the control line "fault
    // split on".
    for (const QString &f : p.values(fault)) {
        const QString answer = instrument.control(QStringLiteral("fault ") + f);
        if (!answer.startsWith(QLatin1String("ok")))
            return usage(answer);
    }
    const int reconnectMs = p.value(reconnect).toInt(&ok);
    if (!ok)
        return usage(QStringLiteral("--reconnect-ms takes a number"));

    const QString statePath = p.value(state);
    if (!statePath.isEmpty()) {
        QString error;
        // An existing file that cannot be loaded ends the program instead of being replaced. A
        // missing one is written at once, so a path that cannot be written shows at start and not
        // at the first change.
        if (QFileInfo::exists(statePath)) {
            if (!instrument.state().load(statePath, &error))
                return usage(QStringLiteral("cannot load %1: %2").arg(statePath, error));
        } else if (!instrument.state().save(statePath, &error)) {
            return usage(QStringLiteral("cannot write %1: %2").arg(statePath, error));
        }
        // Save shortly after every change, so a killed simulator loses nothing.
        auto *saveTimer = new QTimer(&app);
        saveTimer->setSingleShot(true);
        saveTimer->setInterval(200);
        // Each change restarts the timer, so a burst is written once: changes at 0, 100 and 150 ms
        // lead to a single save at about 350 ms.
        QObject::connect(&instrument, &SimInstrument::stateChanged, saveTimer, qOverload<>(&QTimer::start));
        QObject::connect(saveTimer, &QTimer::timeout, &instrument,
                         [&instrument, statePath]() { instrument.state().save(statePath); });
        // Catches a change made less than 200 ms before the end, whose timer would no longer fire.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &instrument,
                         [&instrument, statePath]() { instrument.state().save(statePath); });
    }

    PtyEndpoint instrumentPty;
    QString error;
    if (!instrumentPty.open(p.value(link), &error))
        return usage(error);
    // The terminal and the simulator know nothing of each other; these two connections are the
    // whole data path.
    QObject::connect(&instrumentPty, &PtyEndpoint::received, &instrument, &SimInstrument::receive);
    QObject::connect(&instrument, &SimInstrument::transmit, &instrumentPty, &PtyEndpoint::write);
    // What went out before the cable is pulled reaches the reader first (a closing terminal would
    // throw away unread input).
    QObject::connect(&instrument, &SimInstrument::disconnectRequested, &instrumentPty,
                     [&]() { QTimer::singleShot(150, &instrumentPty, [&]() { instrumentPty.unplug(reconnectMs); }); });
    // The device path can differ once the terminal is offered again after an unplug, so whoever
    // reads the output is told the new one.
    QObject::connect(&instrumentPty, &PtyEndpoint::devicePathChanged, &app,
                     [](const QString &path) { say(QStringLiteral("instrument: ") + path); });
    // The connection above is made after open(), so the first path is printed here.
    say(QStringLiteral("instrument: ") + instrumentPty.devicePath());
    if (!instrumentPty.linkPath().isEmpty())
        say(QStringLiteral("link: ") + instrumentPty.linkPath());

    // Created even when no stage terminal is wanted, because "stage ..." control lines are passed
    // to it in any case.
    SimStage stage;
    PtyEndpoint stagePtyEndpoint;
    // --stage-link alone is enough to get the stage terminal. The stage firmware option is checked
    // and used only in this branch.
    if (p.isSet(stagePty) || p.isSet(stageLink)) {
        if (!stage.setFirmware(p.value(stageFw)))
            return usage(QStringLiteral("--stage-firmware takes a version like 4.16"));
        // Both simulators run on the same time scale.
        stage.setSpeed(sp);
        if (!stagePtyEndpoint.open(p.value(stageLink), &error))
            return usage(error);
        QObject::connect(&stagePtyEndpoint, &PtyEndpoint::received, &stage, &SimStage::receive);
        QObject::connect(&stage, &SimStage::transmit, &stagePtyEndpoint, &PtyEndpoint::write);
        QObject::connect(&stage, &SimStage::unplugRequested, &stagePtyEndpoint,
                         [&]() { stagePtyEndpoint.unplug(reconnectMs); });
        QObject::connect(&stagePtyEndpoint, &PtyEndpoint::devicePathChanged, &app,
                         [](const QString &path) { say(QStringLiteral("stage: ") + path); });
        say(QStringLiteral("stage: ") + stagePtyEndpoint.devicePath());
    }

    // Control channel on standard input: one command per line, one answer per line.
    QSocketNotifier *stdinNotifier = nullptr;
    if (!p.isSet(noControl)) {
        stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        // Holds input until its line is complete. The lambda takes this pointer by value because
        // the variable itself is gone by the time the notifier fires, while the notifier pointer
        // is declared outside the block and can be captured by reference.
        auto *buffer = new QByteArray;
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&, buffer]() {
            char chunk[1024];
            // One read per activation, with no relation to line ends: "bat" followed by "tery
            // 3000" and a newline is handled as one command on the second call.
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) { // end of input: keep running, stop listening
                // Standard input stays readable at its end, so a notifier left on would fire
                // without pause.
                stdinNotifier->setEnabled(false);
                return;
            }
            buffer->append(chunk, static_cast<int>(n));
            int nl;
            while ((nl = buffer->indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(buffer->left(nl)).trimmed();
                // Removed before the line is looked at, so that each "continue" below moves on to
                // the next line and cannot meet the same one again.
                buffer->remove(0, nl + 1);
                if (line.isEmpty())
                    continue;
                if (line == QLatin1String("quit")) {
                    say(QStringLiteral("ok quit"));
                    // Only asks the event loop to end. The return leaves any lines behind "quit"
                    // unread.
                    QCoreApplication::quit();
                    return;
                }
                if (line == QLatin1String("help")) {
                    // Joined into one line, since a script on the other side expects one answer
                    // per command.
                    say(QStringLiteral("ok ") + SimInstrument::controlHelp() + QStringLiteral(" | ") +
                        SimStage::controlHelp() + QStringLiteral(" | quit"));
                    continue;
                }
                if (line.startsWith(QLatin1String("stage "))) {
                    // Cuts off the six characters of "stage ", so "stage unplug" reaches the stage
                    // as "unplug". All other lines go to the instrument.
                    say(stage.control(line.mid(6)));
                    continue;
                }
                say(instrument.control(line));
            }
            // Only an unfinished line is left at this point, so this bounds the memory that input
            // without a newline can take.
            if (buffer->size() > 65536)
                buffer->clear();
        });
    }

    // SIGINT/SIGTERM end the simulator cleanly (state saved, links removed).
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) == 0) {
        auto *sn = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, &app);
        // Runs in the event loop and not in the signal handler, so quit() is allowed here and
        // aboutToQuit still saves the state.
        QObject::connect(sn, &QSocketNotifier::activated, &app, []() { QCoreApplication::quit(); });
        // Installed only once the pair exists, so the handler has a valid descriptor to write to.
        // If the pair cannot be created, the signals keep their default effect.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    return app.exec();
}
