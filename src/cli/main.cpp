// orbane-cli: the device link for scripts and automation, without widgets.

#include "command.h"
#include "guiapp.h"
#include "settings/programfolder.h"
#include "orbane/version.h"

#include <QLoggingCategory>
#include <QStandardPaths>

using namespace orbane;
using namespace orbane::cli;

// Checks run from the cheapest to the costliest: option syntax, version and help, command name and
// arguments, program folder, and last the port. A wrong command line therefore ends before a
// folder is resolved or a device is touched. The value returned is the process's exit status.
int main(int argc, char **argv) {
    // The application object comes first because app.arguments(), applicationDirPath() and the
    // event loop behind the port waits depend on it. It refers to argc, which lives as long as
    // main does.
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv);
    QCoreApplication &app = *application;
    // The name becomes part of the AppDataLocation path asked for below, so it must be set before
    // that call; another name here would move the default program folder.
    QCoreApplication::setApplicationName(QStringLiteral("ORBANEConnect"));
    // Errors reach the caller as one line on stderr; the library's own notes stay quiet.
    QLoggingCategory::setFilterRules(QStringLiteral("orbane.*.info=false\norbane.*.warning=false"));
    QCommandLineParser p;
    // Options are recognised after the command name too, as in "record F256 --out FILE". In the
    // other mode --out and FILE would count as positional arguments and fail the argument count.
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port device path, or demo."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Program folder."), QStringLiteral("DIR"));
    const QCommandLineOption wait(QStringLiteral("wait"), QStringLiteral("raw: text to wait for."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("raw, upload, screen: time-out in ms."),
                                     QStringLiteral("MS"));
    const QCommandLineOption outFile(QStringLiteral("out"),
                                     QStringLiteral("measure, record, upload, screen: file to write."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption peakSettings(QStringLiteral("settings"),
                                          QStringLiteral("analyze-peaks: peak settings NAME=VALUE,..."),
                                          QStringLiteral("LIST"));
    const QCommandLineOption space(QStringLiteral("space"), QStringLiteral("language: memory space 1..4."),
                                   QStringLiteral("N"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show usage."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("history: CSV file to write."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption since(QStringLiteral("since"), QStringLiteral("history: first day, YYYY-MM-DD."),
                                   QStringLiteral("DATE"));
    const QCommandLineOption target(QStringLiteral("target"), QStringLiteral("verify: serial of the target."),
                                    QStringLiteral("SERIAL"));
    const QCommandLineOption reportFile(QStringLiteral("report"), QStringLiteral("verify: certificate file."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption create(QStringLiteral("create"),
                                    QStringLiteral("verify: measure and write the target file instead."));
    const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("calibrate identity: serial number."),
                                    QStringLiteral("N"));
    const QCommandLineOption unitId(QStringLiteral("unit-id"), QStringLiteral("calibrate identity: unit ID."),
                                    QStringLiteral("N"));
    const QCommandLineOption productionDate(QStringLiteral("production-date"),
                                            QStringLiteral("calibrate identity: production date."),
                                            QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption calibrationDate(QStringLiteral("calibration-date"),
                                             QStringLiteral("calibrate identity: calibration date."),
                                             QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("calibrate defaults: the confirmation."));
    const QCommandLineOption lumilassTargets(QStringLiteral("targets"),
                                             QStringLiteral("calibrate lumilass: target peaks B,G,R in nm."),
                                             QStringLiteral("B,G,R"));
    const QCommandLineOption avg(QStringLiteral("avg"), QStringLiteral("calibrate white: readings to average (1..10)."),
                                 QStringLiteral("N"));
    const QCommandLineOption f365Offset(QStringLiteral("f365-offset"),
                                        QStringLiteral("calibrate white, led-power: F365 integration-time offset (-4..4)."),
                                        QStringLiteral("N"));
    const QCommandLineOption stagePort(QStringLiteral("stage-port"),
                                       QStringLiteral("stage, cycle: the linear stage's serial device."),
                                       QStringLiteral("PATH"));
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   QStringLiteral("stage goto|encoder, cycle: speed in 0.01 mm/s (default 600)."),
                                   QStringLiteral("S"));
    const QCommandLineOption factory(QStringLiteral("factory"), QStringLiteral("stage counters: the factory counters."));
    const QCommandLineOption steps(QStringLiteral("steps"), QStringLiteral("cycle: number of steps."),
                                   QStringLiteral("N"));
    const QCommandLineOption test(QStringLiteral("test"), QStringLiteral("cycle: test measurement IU, IW or IF."),
                                  QStringLiteral("IU|IW|IF"));
    const QCommandLineOption step(QStringLiteral("step"), QStringLiteral("cycle: encoder counts per stage step."),
                                  QStringLiteral("ENC"));
    const QCommandLineOption repeat(QStringLiteral("repeat"),
                                    QStringLiteral("cycle: how often each test command is sent (default 1)."),
                                    QStringLiteral("R"));
    // The parser knows only the options in this list. A new option needs its definition above, an
    // entry here and a line that copies it into Options below; without the entry, parse refuses it
    // as unknown.
    p.addOptions({port, home, wait, timeout, outFile, peakSettings, space, csv, since, target, reportFile, create, serial,
                  unitId, productionDate, calibrationDate, yes, lumilassTargets, help, avg, f365Offset,
                  stagePort, speed, factory, steps, test, step, repeat, version});
    // parse only reports an error, where process would print its own message and end the program.
    // This way a mistyped option gets the same status and output path as the other usage errors.
    if (!p.parse(app.arguments()))
        return Context::fail(kUsageError, p.errorText() + QStringLiteral(" (orbane-cli --help lists the options)"));
    // Version and help are answered before a command is required, so "orbane-cli --version" works
    // alone and needs neither program folder nor port.
    if (p.isSet(version)) {
        Context::out(QStringLiteral("orbane-cli " ORBANE_VERSION_STRING));
        return 0;
    }
    const QStringList args = p.positionalArguments();
    // value(0) gives an empty string when there are no positional arguments, where args[0] would
    // be out of range; --help alone reaches this line with an empty list.
    if (p.isSet(help) || args.value(0) == QLatin1String("help")) {
        // "help COMMAND" and "COMMAND --help" show that command's usage.
        const QString name = args.value(0) == QLatin1String("help") ? args.value(1) : args.value(0);
        // The name is empty for "--help" or "help" alone, which falls through to the general
        // usage. A name that no command has is a usage error, not a help page.
        if (!name.isEmpty()) {
            const Command *c = findCommand(name);
            if (!c)
                return Context::fail(kUsageError, QStringLiteral("no command \"%1\"\n").arg(name) + usage());
            Context::out(cli::usage(*c));
            return 0;
        }
        Context::out(usage());
        return 0;
    }
    if (args.isEmpty())
        return Context::fail(kUsageError, usage());
    // The result is null for an unknown name and is tested below before it is used. args[0] is
    // valid here because the empty list has returned above.
    const Command *command = findCommand(args[0]);
    const QStringList rest = args.mid(1);
    if (!command)
        return Context::fail(kUsageError, QStringLiteral("unknown command \"%1\"\n").arg(args[0]) + usage());
    // A negative maxArgs means no upper limit: with minArgs 1 and maxArgs -1, one argument or
    // twenty pass, but none fails. argsOk is optional and runs only once the count fits, so it may
    // index up to minArgs.
    const bool countOk = rest.size() >= command->minArgs && (command->maxArgs < 0 || rest.size() <= command->maxArgs);
    if (!countOk || (command->argsOk && !command->argsOk(rest)))
        return Context::fail(kUsageError, QStringLiteral("wrong arguments\n") + cli::usage(*command));

    // Without --home the first argument is an empty string, and the folder is chosen from the
    // other two locations. An error ends the program before a Context is built on the folder.
    const auto folder =
        settings::resolveProgramFolder(p.value(home), QCoreApplication::applicationDirPath(),
                                       QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!folder.error.isEmpty())
        return Context::fail(kDeviceError, folder.error);
    // An option that was not given arrives as an empty string, which is how the commands tell "not
    // given" from a value. Numbers are still unchecked text here; each command converts its own
    // and reports a bad one. For an option given twice the last value counts.
    Options o;
    o.port = p.value(port);
    o.home = p.value(home);
    o.wait = p.value(wait);
    o.timeout = p.value(timeout);
    o.out = p.value(outFile);
    o.settings = p.value(peakSettings);
    o.space = p.value(space);
    o.csv = p.value(csv);
    o.since = p.value(since);
    o.target = p.value(target);
    o.report = p.value(reportFile);
    // Options without a value are copied with isSet; value would be empty for them whether they
    // were given or not.
    o.create = p.isSet(create);
    o.serial = p.value(serial);
    o.unitId = p.value(unitId);
    o.productionDate = p.value(productionDate);
    o.calibrationDate = p.value(calibrationDate);
    o.yes = p.isSet(yes);
    o.targets = p.value(lumilassTargets);
    o.avg = p.value(avg);
    o.f365Offset = p.value(f365Offset);
    o.stagePort = p.value(stagePort);
    o.speed = p.value(speed);
    o.factory = p.isSet(factory);
    o.steps = p.value(steps);
    o.test = p.value(test);
    o.step = p.value(step);
    o.repeat = p.value(repeat);
    Context c(rest, o, folder.homedir);
    // Commands marked needsPort get their connection here. Others, such as cycle and screen, call
    // connect themselves after checking more of their options, so that a wrong option does not
    // open the port. A non-zero status from connect is the exit code.
    if (command->needsPort) {
        if (const int status = c.connect())
            return status;
    }
    return command->run(c);
}
