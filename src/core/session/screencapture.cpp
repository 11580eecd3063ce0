// The screen capture: the instrument sends its display as a dump of 96 rows, drawn by the link's
// screen parser while it arrives.

#include "session/instrumentsession.h"

#include "link/commands.h"

namespace orbane::session {

ScreenCaptureResult InstrumentSession::captureScreen(int timeoutMs) {
    ScreenCaptureResult out;
    const Result r = run(QStringLiteral("screen capture"), [&](Procedure &p) {
        if (!m_link.openPort())
            return Result::failure(QStringLiteral("cannot open the port"));
        p.setStatus(QStringLiteral("screen capture"));
        m_link.QMScreenOn = 0;
        m_link.screen().rows = 0;
        m_link.Response.clear();
        m_link.RSSendString(link::cmd::screen());
        link::WaitEnd end = link::WaitEnd::Done;
        const bool done = m_link.RSWaitResponse(QStringLiteral("ENDSCREEN"), timeoutMs, &end);
        out.rows = m_link.screen().rows;
        if (done)
            return Result::success();
        // The dump is over for us: rows coming late must not draw into the next capture, and a
        // counter left above zero would keep the port from being closed.
        m_link.QMScreenOn = 0;
        if (end == link::WaitEnd::Aborted)
            return p.stopped();
        return Result::failure(QStringLiteral("screen dump incomplete: %1 of 96 rows (%2); the other rows show "
                                              "the previous capture")
                                   .arg(out.rows)
                                   .arg(link::waitEndText(end)));
    });
    static_cast<Result &>(out) = r;
    return out;
}

} // namespace orbane::session
