#pragma once

// The application object of orbane-cli. Most commands need only a QCoreApplication and run without
// any display. Commands that make documents draw text, which needs fonts and so a QGuiApplication;
// they get one on the "offscreen" platform, which needs no display either.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>

namespace orbane::cli {

// True for the commands that make documents ("verify", "calibrate").
bool needsGui(const QString &command);
// True when any of the program's arguments names such a command. Over-approximates on purpose (an
// option value spelled like a command also counts): it runs before the command line is parsed, and a
// needless offscreen application costs nothing but its start.
bool needsGui(const QStringList &arguments);

// The application for this command line; argc must outlive it.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv);

} // namespace orbane::cli
