/*
 * Bytes become text piece by piece: what feed() cannot finish stays in m_partial and is continued
 * by the next call, so a line may arrive in chunks of any size. After each addition
 * cutWhenOverlong() checks the length. Once it has cut, m_skipToLineEnd makes feed() discard
 * input, across calls too, until the next byte 10.
 */
#include "link/lineassembler.h"

#include <cstring>

namespace orbane::link {

QList<LineAssembler::Line> LineAssembler::feed(const QByteArray &bytes) {
    QList<Line> out;
    QString &s = m_partial;
    const char *p = bytes.constData();
    const qsizetype n = bytes.size();
    auto printable = [](unsigned char b) { return b >= 32 && b <= 126; };
    qsizetype i = 0;
    while (i < n) {
        if (m_skipToLineEnd) {
            // The rest of a cut line: nothing of it counts up to its line end.
            const void *lf = std::memchr(p + i, 10, static_cast<size_t>(n - i));
            if (!lf)
                break;
            // i now stands on the line feed itself, so the code below reads it as byte 10 and ends
            // the skipping without a second line for the cut one.
            i = static_cast<const char *>(lf) - p;
        } else if (printable(static_cast<unsigned char>(p[i]))) {
            // Plain text goes in as one run, not character by character.
            qsizetype j = i + 1;
            while (j < n && printable(static_cast<unsigned char>(p[j])))
                ++j;
            s.append(QLatin1String(p + i, j - i));
            i = j;
            cutWhenOverlong(out);
            continue;
        }
        const auto b = static_cast<unsigned char>(p[i++]);
        if (b == 10) {
            if (m_skipToLineEnd) {
                m_skipToLineEnd = false;
                s.clear();
                continue;
            }
            s += QLatin1String("[10]");
            out.append(Line{s, false});
            s.clear();
            continue;
        }
        if (b == 8)
            s.chop(1);
        else if (b == 13)
            s += QLatin1String("[13]");
        else
            s += QLatin1Char('[') + QString::number(b) + QLatin1Char(']');
        cutWhenOverlong(out);
    }
    return out;
}

void LineAssembler::cutWhenOverlong(QList<Line> &out) {
    // Marks count with all their characters. With the default cap, 65536 characters still pass and
    // 65537 are cut.
    if (m_partial.size() <= m_max)
        return;
    out.append(Line{m_partial.left(200) + QStringLiteral(" ... [line cut: over %1 KiB without line end]").arg(m_max / 1024),
                    true});
    m_partial.clear();
    m_skipToLineEnd = true;
}

void LineAssembler::clear() {
    m_partial.clear();
}

} // namespace orbane::link
