// Argument readers and shared reply parts of the command families.

#include "commandtext.h"

#include "replyline.h"
#include "simstate.h"

#include <cctype>

namespace orbane::sim {

// On failure *out keeps its old value.
bool parseHex(const QByteArray &s, uint32_t *out, int maxDigits) {
    if (s.isEmpty() || s.size() > maxDigits)
        return false;
    bool ok = false;
    const qulonglong v = s.toULongLong(&ok, 16);
    // With maxDigits above 8 a value such as "100000000" would no longer fit 32 bits.
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    // The conversion alone is too lenient: in base 16 it also takes a prefix, as in "0x1F", so
    // each character must be a hex digit.
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Unlike parseHex, this takes a sign: "-5" gives -5.
bool parseDec(const QByteArray &s, int *out) {
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (!ok)
        return false;
    *out = v;
    return true;
}

QList<QByteArray> fields(const QByteArray &args) {
    QList<QByteArray> out;
    // Splitting "1  2" at its two blanks yields an empty piece between them, which is dropped.
    for (const QByteArray &f : args.split(' '))
        if (!f.isEmpty())
            out << f;
    return out;
}

QByteArray errorLine(const QByteArray &what) {
    return "ERROR " + what;
}

QByteArray unknownCommandLine(const QByteArray &command) {
    return errorLine("unknown command " + command.left(16).toHex().toUpper());
}

QByteArray eepromArgumentError(const QByteArray &command) {
    return "EE_ERR " + command.left(2) + " argument";
}

QByteArray doubleText(double v) {
    return QByteArray::number(v, 'g', 12);
}

// Coefficients are doubles stored 8 bytes apart, so index 2 is read at polynomial + 16. The
// columns follow the name's length: "SENSOR" puts the index at 8 and passes 27 for the value.
QByteArray coefficientLine(const SimState &state, const QByteArray &name, uint32_t polynomial, int index) {
    const int col = static_cast<int>(name.size()) + 2;
    return ReplyLine(name)
        .putDec(col, 1, index)
        .putRight(col + 19, 20, doubleText(state.readDouble(polynomial + 8u * static_cast<uint32_t>(index))))
        .text();
}

} // namespace orbane::sim
