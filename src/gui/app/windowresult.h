#pragma once

// How a window shows the end of one of its device actions: a failure's text in the window's own
// status and, through Application::report, in the main window's; a success only when it has
// something to say.

#include "result.h"

#include <QString>

#include <functional>

namespace orbane::gui {

class Application;

void showWindowResult(Application &app, const Result &r, const std::function<void(const QString &)> &setStatus,
                      const QString &done = QString());

} // namespace orbane::gui
