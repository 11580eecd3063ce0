// orbane-cli eeprom, config: single EEPROM words and the user configuration.

#include "command.h"

#include "config/userblocks.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "link/replies.h"
#include "records/devicerecords.h"

#include <QSet>

namespace orbane::cli {

namespace {
bool parseHex(const QString &s, quint32 *v, int maxDigits) {
    if (s.isEmpty() || s.size() > maxDigits)
        return false;
    bool ok = false;
    *v = s.toUInt(&ok, 16);
    return ok;
}

QString name(int item) {
    return QLatin1String(link::SUSEREEPROM[static_cast<size_t>(item)]);
}
} // namespace

int eeprom(Context &c) {
    link::TRSFrm &link = c.link();
    quint32 address = 0;
    if (!parseHex(c.args[1], &address, 5))
        return c.fail(kUsageError, QStringLiteral("ADDR takes up to 5 hexadecimal digits"));
    link::WaitEnd end = link::WaitEnd::Done;
    if (c.args[0] == QLatin1String("get")) {
        if (!link.RSSendWaitStr(link::cmd::frame(link::cmd::eeGet(address)), QStringLiteral("EE_GET"), 1000, &end))
            return end == link::WaitEnd::PortLost ? c.portLost()
                                                  : c.fail(kDeviceError, QStringLiteral("no EE_GET reply within 1000 ms"));
        c.out(QStringLiteral("%1=%2").arg(QString::fromLatin1(link::cmd::hex(address, 5)),
                                          link::columns(link.WaitString, 17, 20)));
        return 0;
    }
    quint32 value = 0;
    if (!parseHex(c.args[2], &value, 4))
        return c.fail(kUsageError, QStringLiteral("VALUE takes up to 4 hexadecimal digits"));
    if (!link.RSSendWaitStr(link::cmd::frame(link::cmd::eePut(address, static_cast<int>(value))),
                            QStringLiteral("EE_PUT"), 2000, &end))
        return end == link::WaitEnd::PortLost ? c.portLost()
                                              : c.fail(kDeviceError, QStringLiteral("no EE_PUT reply within 2000 ms"));
    c.out(link.WaitString.left(link.WaitString.indexOf(QLatin1String("[13]"))));
    return 0;
}

int config(Context &c) {
    link::TRSFrm &link = c.link();
    // Items not read keep the value they had; the failure names them and nothing is printed as read.
    if (const Result r = link.GetAllUserConfig(); !r)
        return c.fail(r);
    if (c.args[0] == QLatin1String("read")) {
        for (int i = 0; i < link::kUserEepromCount; ++i)
            c.out(QStringLiteral("%1=%2").arg(name(i)).arg(ORBANE.USEREE[i]));
        return 0;
    }
    // config write: set the image, then write each touched group with its block procedure.
    QSet<int> touched;
    for (const QString &assignment : c.args.mid(1)) {
        const int eq = assignment.indexOf(QLatin1Char('='));
        const int item = eq > 0 ? config::userItemByName(assignment.left(eq)) : -1;
        bool ok = false;
        const QString text = assignment.mid(eq + 1);
        const int value =
            text.startsWith(QLatin1String("0x")) ? static_cast<int>(text.mid(2).toUInt(&ok, 16)) : text.toInt(&ok);
        if (item < 0 || !ok || value < -32768 || value > 65535)
            return c.fail(kUsageError,
                          QStringLiteral("not NAME=VALUE with a user item name and a 16-bit value: ") + assignment);
        ORBANE.USEREE.set(item, static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
        touched << item;
    }
    const Result written = config::writeChangedItems(link, touched);
    // Read back and show what the instrument now holds.
    const auto wanted = ORBANE.USEREE;
    if (const Result r = link.GetAllUserConfig(); !r)
        return c.fail(Result(written).add(r));
    QStringList mismatches;
    for (int i : touched) {
        c.out(QStringLiteral("%1=%2").arg(name(i)).arg(ORBANE.USEREE[i]));
        if (ORBANE.USEREE[i] != wanted[i])
            mismatches << name(i);
    }
    if (!written)
        return c.fail(written);
    if (!mismatches.isEmpty())
        return c.fail(Result::failure(QStringLiteral("value(s) did not reach the instrument"), mismatches));
    return 0;
}

} // namespace orbane::cli
