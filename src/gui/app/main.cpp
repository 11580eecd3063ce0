// orbaneconnect: the ORBANEConnect window program.

#include "app/application.h"
#include "settings/programfolder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORBANEConnect"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("ORBANEConnect, the companion program of the ORBANE spectrometer."));
    p.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Use this port for this run: a device path, or demo."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Program folder (configuration, languages, output)."),
                                  QStringLiteral("DIR"));
    p.addOptions({port, home});
    p.process(app);

    const auto folder =
        orbane::settings::resolveProgramFolder(p.value(home), QCoreApplication::applicationDirPath(),
                                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!folder.error.isEmpty()) {
        orbane::gui::Application::showMessage(folder.error, true);
        return 1;
    }
    orbane::gui::Application orbaneApp(folder.homedir, p.value(port));
    if (!orbaneApp.start())
        return 1;
    return QApplication::exec();
}
