/*
 * Splits on r.ok: a failure never shows done, and a success with an empty done leaves the old
 * status standing.
 */
#include "app/windowresult.h"

#include "app/application.h"

namespace orbane::gui {

void showWindowResult(Application &app, const Result &r, const std::function<void(const QString &)> &setStatus,
                      const QString &done) {
    if (r.ok) {
        if (!done.isEmpty())
            setStatus(done);
        return;
    }
    setStatus(r.text());
    app.report(r);
}

} // namespace orbane::gui
