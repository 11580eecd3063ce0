#pragma once

// Paths built from outside text (a language name from the configuration file, a serial number, a
// file name typed by the operator) must stay inside the folder they are meant for.

#include <QString>

#include <optional>

namespace orbane::settings {

// True when name can be used as one plain file or folder name: not empty, not "." or "..", no path
// separator, drive colon, control character or NUL.
bool isPlainFileName(const QString &name);

// True for a serial number that may become part of a file name: not empty, ASCII letters and digits only.
bool isPlainSerial(const QString &serial);

// folder (with or without trailing slash) + name, or nothing when name is not a plain file name.
std::optional<QString> childPath(const QString &folder, const QString &name);

} // namespace orbane::settings
