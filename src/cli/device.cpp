// orbane-cli identify, battery, raw: talking to the instrument line by line.

#include "command.h"

#include "link/commands.h"
#include "link/replies.h"
#include "records/devicerecords.h"

#include <cmath>

namespace orbane::cli {

// The banner is decoded from WaitString, which identifyOnce has just filled.
int identify(Context &c) {
    link::TRSFrm &link = c.link();
    if (!link.identifyOnce())
        return c.fail(kDeviceError, QStringLiteral("no identification from %1 within 5000 ms").arg(c.portPath()));
    const link::BannerFields b = link::decodeBanner(link.WaitString);
    c.out(QStringLiteral("response=") + b.response.trimmed());
    c.out(QStringLiteral("version=") + b.version.trimmed());
    c.out(QStringLiteral("serial=") + b.serial.trimmed());
    c.out(QStringLiteral("id=") + b.id.trimmed());
    c.out(QStringLiteral("uid=%1").arg(b.uid));
    return 0;
}

int battery(Context &c) {
    link::WaitEnd end = link::WaitEnd::Done;
    if (!c.link().RSSendWaitStr(link::cmd::frame(link::cmd::battery()), QStringLiteral("Battery"), 12000, &end))
        return end == link::WaitEnd::PortLost ? c.portLost()
                                              : c.fail(kDeviceError, QStringLiteral("no battery reply within 12000 ms"));
    c.out(QStringLiteral("battery=%1").arg(ORBANE.Battery));
    // A reading of 3600 counts as 100 percent: 3000 gives 83.33 and prints 83. The value is not
    // capped, so 3700 prints 103.
    c.out(QStringLiteral("percent=%1").arg(static_cast<int>(std::lround(ORBANE.Battery * 100.0 / 3600.0))));
    c.out(QStringLiteral("temperature=%1").arg(ORBANE.Temp, 0, 'f', 2));
    return 0;
}

int raw(Context &c) {
    bool ok = false;
    // Without the option ok stays false, which is why the next test asks for an empty option
    // again. A timeout of 0 is accepted.
    const int ms = c.opt.timeout.isEmpty() ? 2000 : c.opt.timeout.toInt(&ok);
    if (!c.opt.timeout.isEmpty() && (!ok || ms < 0))
        return c.fail(kUsageError, QStringLiteral("--timeout takes a number of milliseconds"));
    link::TRSFrm &link = c.link();
    // Emptied first, so that the lines printed below belong to this command.
    link.RxMemo().clear();
    link::WaitEnd end = link::WaitEnd::Done;
    // Stays true without --wait, where the command just listens for the whole time and cannot miss
    // a text.
    bool waited = true;
    if (!c.opt.wait.isEmpty()) {
        waited = link.RSSendWaitStr(link::cmd::frame(c.args[0].toLatin1()), c.opt.wait, ms, &end);
    } else {
        link.RSSendString(c.args[0].toLatin1());
        end = link.pause(ms);
    }
    // Printed before the failures are examined, so the lines that did arrive are shown even after
    // a timeout or a lost port.
    for (const QString &l : link.RxMemo().lines())
        c.out(l);
    // Tested before the missing text, because a lost port also explains why the text did not come.
    if (c.lost())
        return c.portLost();
    if (!waited)
        return c.fail(kDeviceError, QStringLiteral("\"%1\" did not arrive within %2 ms").arg(c.opt.wait).arg(ms));
    return 0;
}

} // namespace orbane::cli
