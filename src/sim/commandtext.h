#pragma once

// Pieces shared by the command families: strict readers for command arguments and the reply parts
// that more than one family prints.

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace orbane::sim {

class SimState;

// Strict hexadecimal argument of at most maxDigits digits.
bool parseHex(const QByteArray &s, uint32_t *out, int maxDigits = 8);
bool parseDec(const QByteArray &s, int *out);
// Arguments separated by one or more blanks.
QList<QByteArray> fields(const QByteArray &args);

// "ERROR ..." as the firmware answers a command it cannot carry out.
QByteArray errorLine(const QByteArray &what);
// The answer to a command no family knows; names at most its first 16 bytes, in hexadecimal.
QByteArray unknownCommandLine(const QByteArray &command);

// EEPROM-type commands ("E" and a letter) answer after this many milliseconds unless they take longer.
constexpr int kEepromReplyMs = 8;
// "EE_ERR Ex argument": the answer of an EEPROM-type command to arguments it cannot use.
QByteArray eepromArgumentError(const QByteArray &command);

// A stored polynomial coefficient as the firmware prints it (up to 12 significant digits).
QByteArray doubleText(double v);
// One coefficient of a stored polynomial: the name ("SENSOR", "LUMILASS", ...), the coefficient's index
// one column after it and its value right-aligned in the 20 columns after that.
QByteArray coefficientLine(const SimState &state, const QByteArray &name, uint32_t polynomial, int index);

} // namespace orbane::sim
