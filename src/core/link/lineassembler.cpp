#include "link/lineassembler.h"

namespace orbane::link {

QList<LineAssembler::Line> LineAssembler::feed(const QByteArray &bytes) {
    QList<Line> out;
    QString &s = m_partial;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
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
        if (m_skipToLineEnd)
            continue;
        if (b == 8)
            s.chop(1);
        else if (b == 13)
            s += QLatin1String("[13]");
        else if (b < 32 || b > 126)
            s += QLatin1Char('[') + QString::number(b) + QLatin1Char(']');
        else
            s += QLatin1Char(static_cast<char>(b));
        if (s.size() > m_max) {
            out.append(Line{s.left(200) + QStringLiteral(" ... [line cut: over %1 KiB without line end]").arg(m_max / 1024),
                            true});
            s.clear();
            m_skipToLineEnd = true;
        }
    }
    return out;
}

void LineAssembler::clear() {
    m_partial.clear();
}

} // namespace orbane::link
