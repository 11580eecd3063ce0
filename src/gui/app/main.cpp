// orbaneconnect: the ORBANEConnect window program.

#include "app/application.h"
#include "settings/programfolder.h"
#include "orbane/version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStandardPaths>

#include <cstdio>

// The options are read before any program object exists, so a usage error, --help or --version
// ends the run without looking up the program folder or creating the session.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // The name becomes part of the path that writableLocation(AppDataLocation) returns, so it has
    // to be set before the folder is resolved below.
    QApplication::setApplicationName(QStringLiteral("ORBANEConnect"));
    QApplication::setApplicationVersion(QStringLiteral(ORBANE_VERSION_STRING));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("ORBANEConnect, the companion program of the ORBANE spectrometer."));
    p.addHelpOption();
    p.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Use this port for this run: a device path, or demo."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Program folder (configuration, languages, output)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption demoSample(
        QStringLiteral("demo-sample"),
        QStringLiteral("Sample under the demo instrument (white, glass-b, glass-g9, glass-r7, uv-glass, "
                       "security-paper, phosphor, filter, dark)."),
        QStringLiteral("NAME"));
    p.addOptions({port, home, demoSample});
    // An unknown option is a usage error (status 2) with a one-line message.
    if (!p.parse(app.arguments())) {
        std::fprintf(stderr, "orbaneconnect: %s\n", qPrintable(p.errorText()));
        return 2;
    }
    // parse(), unlike process(), does not act on --help and --version itself, so both are handled
    // here. showHelp() and showVersion() end the process and do not return.
    if (p.isSet(QStringLiteral("help")))
        p.showHelp(0);
    if (p.isSet(QStringLiteral("version")))
        p.showVersion();

    const auto folder =
        orbane::settings::resolveProgramFolder(p.value(home), QCoreApplication::applicationDirPath(),
                                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // showMessage() is static, so the error can be told although no Application exists yet.
    if (!folder.error.isEmpty()) {
        orbane::gui::Application::showMessage(folder.error, true);
        return 1;
    }
    // Declared after the QApplication and so destroyed before it: the windows and the link go
    // while Qt is still running.
    orbane::gui::Application orbaneApp(folder.homedir, p.value(port));
    orbaneApp.setDemoSample(p.value(demoSample));
    if (!orbaneApp.start())
        return 1;
    return QApplication::exec();
}
