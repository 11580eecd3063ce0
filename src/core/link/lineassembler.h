#pragma once

// Turns a byte stream into reply lines with the visible marks of the receive log: CR becomes "[13]",
// LF "[10]" and ends the line, other control and 8-bit bytes "[n]" with their decimal value, backspace
// deletes the last character. A line longer than the cap without a line end is cut: its start is kept
// and flagged, the rest up to the next line end is skipped, so a peer that never ends its line cannot
// grow memory without bound. Used by the spectrometer link and the linear stage.

#include <QByteArray>
#include <QList>
#include <QString>

namespace orbane::link {

class LineAssembler {
public:
    explicit LineAssembler(int maxLineLength = kDefaultMaxLineLength) : m_max(maxLineLength) {}

    static constexpr int kDefaultMaxLineLength = 64 * 1024;

    struct Line {
        QString text; // with its marks, "[13][10]" at the end of a complete line
        bool cut = false; // over the cap: text is the flagged start of the line, not to be parsed
    };

    // Appends bytes; returns the lines they finish, in order.
    QList<Line> feed(const QByteArray &bytes);
    // The line received so far (shown as the last line of the log).
    const QString &partial() const { return m_partial; }
    // Drops the half-received line.
    void clear();

private:
    void cutWhenOverlong(QList<Line> &out);
    int m_max;
    QString m_partial;
    bool m_skipToLineEnd = false;
};

} // namespace orbane::link
