/*
 * Builds a fixed-column line in a byte buffer. The numeric methods turn a value into text first
 * and all end in put. It fills gaps with blanks and overwrites what is there, so fields can be
 * placed in any order and the later one wins where they overlap.
 */
#include "replyline.h"

#include <cmath>
#include <cstdio>

namespace orbane::sim {

QByteArray hex(quint64 value, int digits) {
    QByteArray s = QByteArray::number(value, 16).toUpper();
    if (s.size() > digits)
        return s.right(digits);
    return QByteArray(digits - s.size(), '0') + s;
}

QByteArray fixed(double value, int decimals) {
    // NaN and infinity print as 0, so a field stays numeric.
    if (!std::isfinite(value))
        value = 0;
    // QByteArray::number always uses '.'; the C locale never reaches it.
    return QByteArray::number(value, 'f', decimals);
}

ReplyLine &ReplyLine::put(int col, const QByteArray &text) {
    const int start = col - 1;
    if (start < 0)
        return *this;
    if (m_text.size() < start + text.size())
        m_text.append(QByteArray(start + text.size() - m_text.size(), ' '));
    for (int i = 0; i < text.size(); ++i)
        m_text[start + i] = text[i];
    return *this;
}

ReplyLine &ReplyLine::putRight(int col, int width, const QByteArray &text) {
    // Text that is too long loses its front, sign included: -123.45 in 5 columns becomes 23.45.
    QByteArray t = text.size() > width ? text.right(width) : QByteArray(width - text.size(), ' ') + text;
    return put(col, t);
}

ReplyLine &ReplyLine::putHex(int col, int digits, quint64 value) {
    return put(col, hex(value, digits));
}

ReplyLine &ReplyLine::putDec(int col, int width, long long value) {
    return putRight(col, width, QByteArray::number(value));
}

ReplyLine &ReplyLine::putFixed(int col, int width, double value, int decimals) {
    return putRight(col, width, fixed(value, decimals));
}

} // namespace orbane::sim
