#pragma once

#include <QByteArray>
#include <QString>

namespace orbane::settings {

// Decodes text files written by hand or by older tools: a byte-order mark selects UTF-8, UTF-16LE or
// UTF-16BE; without one the bytes are UTF-8 when they are valid UTF-8, else Windows-1252.
QString decodeText(const QByteArray &bytes);

// Windows-1252 to Unicode (bytes the code page leaves undefined map to the same code point).
QString fromWindows1252(const QByteArray &bytes);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const QByteArray &bytes);

} // namespace orbane::settings
