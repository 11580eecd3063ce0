#pragma once

// Shows the language texts of a window: each row of the tables in settings/languagekeys.h names its
// control by objectName and says how the text is shown.

#include "settings/languagekeys.h"

class QObject;
class QWidget;

namespace orbane::gui {

// The control a row names: the window itself or its one descendant of that objectName; null when
// there is none or more than one.
QObject *textControl(QWidget *window, const settings::WindowText &t);

// Puts the row's text from the loaded language into its control. False, with a warning in the log,
// when the control is missing, ambiguous or cannot show that kind of text.
bool applyWindowText(QWidget *window, const settings::WindowText &t);

} // namespace orbane::gui
