#include "guiapp.h"

#include <QGuiApplication>

namespace orbane::cli {

bool needsGui(const QString &command) {
    return command == QLatin1String("verify") || command == QLatin1String("calibrate");
}

bool needsGui(const QStringList &arguments) {
    for (const QString &a : arguments)
        if (needsGui(a))
            return true;
    return false;
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!needsGui(arguments))
        return std::make_unique<QCoreApplication>(argc, argv);
    // The command line never shows a window: a platform that needs a display (a QT_QPA_PLATFORM
    // inherited from the desktop session, on a production line's headless station) would only make
    // the command fail at its start.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace orbane::cli
