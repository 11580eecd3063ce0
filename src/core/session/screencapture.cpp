// The screen capture: the instrument sends its display as a dump of 96 rows, drawn by the link's
// screen parser while it arrives.

#include "session/instrumentsession.h"

#include "link/commands.h"

namespace orbane::session {

namespace {

// "row 10" / "rows 10, 11" / "rows 3, 4, 5, 6, 7 and 2 more", counted from the top of the picture.
QString damagedRowsText(const link::ScreenImage &screen) {
    constexpr int kNamed = 5;
    QStringList named;
    int more = 0;
    for (int y = 1; y <= link::ScreenImage::kHeight; ++y) {
        if (!screen.damaged[static_cast<size_t>(y - 1)])
            continue;
        if (named.size() < kNamed)
            named << QString::number(y);
        else
            ++more;
    }
    QString text =
        (named.size() == 1 ? QStringLiteral("row ") : QStringLiteral("rows ")) + named.join(QStringLiteral(", "));
    if (more > 0)
        text += QStringLiteral(" and %1 more").arg(more);
    return text;
}

// Why a dump that ended (done: "ENDSCREEN" came) or stopped (end) is not a whole picture; empty
// when it is.
QString dumpProblem(const link::ScreenImage &screen, bool done, link::WaitEnd end) {
    const int got = screen.received();
    QStringList parts;
    if (got < link::ScreenImage::kHeight) {
        parts << (done ? QStringLiteral("ENDSCREEN after %1 of 96 rows").arg(got)
                       : QStringLiteral("%1 of 96 rows (%2)").arg(got).arg(link::waitEndText(end)));
    } else if (!done) {
        parts << QStringLiteral("no ENDSCREEN after 96 rows (%1)").arg(link::waitEndText(end));
    }
    if (screen.damaged.any())
        parts << QStringLiteral("%1 of 96 rows good; %2 damaged").arg(screen.rows).arg(damagedRowsText(screen));
    if (parts.isEmpty())
        return QString();
    if (got < link::ScreenImage::kHeight)
        parts << QStringLiteral("rows that did not arrive keep the previous picture");
    return (got < link::ScreenImage::kHeight || !done ? QStringLiteral("screen dump incomplete: ")
                                                      : QStringLiteral("screen dump damaged: ")) +
           parts.join(QStringLiteral("; "));
}

} // namespace

ScreenCaptureResult InstrumentSession::captureScreen(int timeoutMs) {
    ScreenCaptureResult out;
    const Result r = run(QStringLiteral("screen capture"), [&](Procedure &p) {
        if (!m_link.openPort())
            return Result::failure(m_link.cannotOpenText());
        p.setStatus(QStringLiteral("screen capture"));
        m_link.QMScreenOn = 0;
        m_link.screen().startDump();
        m_link.Response.clear();
        m_link.RSSendString(link::cmd::screen());
        link::WaitEnd end = link::WaitEnd::Done;
        const bool done = m_link.RSWaitResponse(QStringLiteral("ENDSCREEN"), timeoutMs, &end);
        out.rows = m_link.screen().rows;
        // The dump is over for us: rows coming late must not draw into the next capture, and a
        // counter left above zero would keep the port from being closed.
        m_link.QMScreenOn = 0;
        if (!done && end == link::WaitEnd::Aborted)
            return p.stopped();
        // Only 96 intact rows closed by "ENDSCREEN" are a whole picture; anything else keeps what
        // arrived and says what is missing.
        const QString problem = dumpProblem(m_link.screen(), done, end);
        return problem.isEmpty() ? Result::success() : Result::failure(problem);
    });
    static_cast<Result &>(out) = r;
    return out;
}

} // namespace orbane::session
