// orbane-cli screen: the instrument's display as a picture file.

#include "command.h"

#include "report/screenpicture.h"

namespace orbane::cli {

int screen(Context &c) {
    if (report::screenPictureFormat(c.opt.out).isEmpty())
        return c.fail(kUsageError, QStringLiteral("screen needs --out FILE.png or --out FILE.bmp"));
    bool ok = true;
    const int timeoutMs =
        c.opt.timeout.isEmpty() ? session::InstrumentSession::kScreenCaptureMs : c.opt.timeout.toInt(&ok);
    if (!ok || timeoutMs < 0)
        return c.fail(kUsageError, QStringLiteral("--timeout takes a number of milliseconds"));
    if (const int status = c.connect())
        return status;
    const session::ScreenCaptureResult r = c.session().captureScreen(timeoutMs);
    // An incomplete or damaged dump is still written (rows that did not come or came damaged show the
    // background), then reported: status 3.
    if (r.rows > 0 || r.ok) {
        const Result saved = report::saveScreenPicture(report::screenPicture(c.link().screen()), c.opt.out);
        if (!saved)
            return c.fail(kDeviceError, saved.error);
    }
    return c.fail(r);
}

} // namespace orbane::cli
