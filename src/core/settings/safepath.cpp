/*
 * Tests names that come from outside text and joins a name to a folder only when it passes, so
 * that a name cannot climb out of that folder.
 */
#include "settings/safepath.h"

#include <algorithm>

namespace orbane::settings {

bool isPlainSerial(const QString &serial) {
    return !serial.isEmpty() && std::all_of(serial.begin(), serial.end(), [](QChar c) {
        // isLetterOrNumber accepts letters of every script, so the limit of 128 is what turns away
        // an "é".
        return c.unicode() < 128 && c.isLetterOrNumber();
    });
}

bool isPlainFileName(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':')
            return false;
    }
    return true;
}

std::optional<QString> childPath(const QString &folder, const QString &name) {
    if (!isPlainFileName(name))
        return std::nullopt;
    // An empty folder yields the bare name, which is then relative to the current directory.
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + u'/' + name;
}

} // namespace orbane::settings
