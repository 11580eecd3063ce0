#pragma once

// Fixed-column reply lines as the instrument's firmware prints them: fields are placed at 1-based
// character columns and the gaps are blanks. The simulator composes every reply with this builder
// and never with the program's own formatting code.

#include <QByteArray>

namespace orbane::sim {

class ReplyLine {
public:
    explicit ReplyLine(const QByteArray &start = QByteArray()) : m_text(start) {}

    // Writes text so that its first character lands at 1-based column col (the line grows with blanks).
    ReplyLine &put(int col, const QByteArray &text);
    // Right-aligned in a field of `width` characters starting at col (longer text keeps its low digits).
    ReplyLine &putRight(int col, int width, const QByteArray &text);
    ReplyLine &putHex(int col, int digits, quint64 value);
    ReplyLine &putDec(int col, int width, long long value);
    ReplyLine &putFixed(int col, int width, double value, int decimals);
    // Appends at the end.
    ReplyLine &append(const QByteArray &text) {
        m_text += text;
        return *this;
    }

    const QByteArray &text() const { return m_text; }

private:
    QByteArray m_text;
};

// Upper-case hexadecimal of the low `digits` digits of value, zero-padded.
QByteArray hex(quint64 value, int digits);
// Decimal text of value with `decimals` decimals, '.' as separator, never locale dependent.
QByteArray fixed(double value, int decimals);

} // namespace orbane::sim
