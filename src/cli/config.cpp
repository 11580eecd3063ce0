// orbane-cli eeprom, config: single EEPROM words and the user configuration in the units the
// configuration window shows.

#include "command.h"

#include "config/userblocks.h"
#include "config/useritems.h"
#include "config/userprocedures.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "link/replies.h"
#include "records/devicerecords.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <optional>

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
            return end == link::WaitEnd::PortLost
                       ? c.portLost()
                       : c.fail(kDeviceError, QStringLiteral("no EE_GET reply within 1000 ms"));
        // A cut or garbled reply is no value.
        const auto word = link::hexWordAt(link.WaitString, 17);
        if (!word)
            return c.fail(kDeviceError, QStringLiteral("unreadable EE_GET reply: ") +
                                            link.WaitString.left(link.WaitString.indexOf(QLatin1String("[13]"))));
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

namespace {
// The window's elements in their shown units: grid words as numbers (nm words without the unit),
// the function bits by name, the device name as text, radio groups as item index; other words raw.
QStringList shownConfiguration(const std::optional<config::WavelengthCalibration> &wl) {
    const QLocale c = QLocale::c();
    QStringList lines;
    for (int i = 0; i < link::kUserEepromCount; ++i) {
        QString value = QString::number(ORBANE.USEREE[i]);
        if (const config::GridItem *g = config::gridItem(i))
            value = g->scale == 1 ? value : config::shownText(*g, ORBANE.USEREE[i], c);
        else if (i == link::EE_DEVNAME)
            value = config::deviceName(ORBANE.USEREE[i]);
        lines << name(i) + QLatin1Char('=') + value;
    }
    const quint32 word = config::functionWord(ORBANE);
    const QList<bool> bits = config::functionChecks(word, config::functionNames().size() + 1);
    for (int b = 0; b < bits.size(); ++b)
        lines << (b < config::functionNames().size() ? config::functionNames()[b] : QStringLiteral("BIT%1").arg(b)) +
                     QLatin1Char('=') + QString::number(bits[b] ? 1 : 0);
    lines << QStringLiteral("WLCAL=") +
                 (wl ? QString::number(config::spectralCode(wl->reference, wl->fitting)) : QStringLiteral("unknown"));
    return lines;
}

// A function bit by its entry name ("F256 enabled", "F256_enabled") or as "BITn"; -1 when none.
int functionBit(const QString &n) {
    QString spaced = n;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    for (int b = 0; b < config::functionNames().size(); ++b)
        if (spaced.compare(config::functionNames()[b], Qt::CaseInsensitive) == 0)
            return b;
    if (n.startsWith(QLatin1String("BIT"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int b = n.mid(3).toInt(&ok);
        if (ok && b >= 0 && b < 32)
            return b;
    }
    return -1;
}

// Sets one NAME=VALUE in the image; false when it is not one.
bool assign(const QString &assignment, QSet<int> *touched) {
    const int eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    const QString key = assignment.left(eq), text = assignment.mid(eq + 1);
    if (const int bit = functionBit(key); bit >= 0) {
        if (text != QLatin1String("0") && text != QLatin1String("1"))
            return false;
        quint32 word = config::functionWord(ORBANE);
        word = text == QLatin1String("1") ? word | (1u << bit) : word & ~(1u << bit);
        config::setFunctionWord(ORBANE, word);
        *touched << link::EE_FUNCL << link::EE_FUNCH;
        return true;
    }
    const int item = config::userItemByName(key);
    if (item < 0)
        return false;
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"))) {
        value = static_cast<int>(text.mid(2).toUInt(&ok, 16));
    } else if (const config::GridItem *g = config::gridItem(item)) {
        // Shown units, read and clamped as the window reads its cells; only numbers are taken here.
        ok = std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); });
        value = config::storedValue(*g, text);
    } else if (item == link::EE_DEVNAME) {
        ok = text.size() <= 2;
        value = config::deviceNameWord(text);
    } else {
        value = text.toInt(&ok);
    }
    if (!ok || value < -32768 || value > 65535)
        return false;
    ORBANE.USEREE.set(item, static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    *touched << item;
    return true;
}
} // namespace

int config(Context &c) {
    link::TRSFrm &link = c.link();
    const QString sub = c.args[0];
    if (sub == QLatin1String("save") && !link.identifyOnce())
        return c.fail(kDeviceError, QStringLiteral("no identification from %1 within 5000 ms").arg(c.portPath()));
    // Items not read keep the value they had; the failure names them and nothing is printed as read.
    config::SpectralState spectral;
    if (const Result r = config::readAll(link, &spectral); !r)
        return c.fail(r);
    if (sub == QLatin1String("read")) {
        for (const QString &line : shownConfiguration(spectral.calibration))
            c.out(line);
        return 0;
    }
    if (sub == QLatin1String("save")) {
        if (const Result r = config::writeSettingsXml(c.args[1], ORBANE); !r)
            return c.fail(r);
        return 0;
    }
    // config write: set the image, then write each touched group with its block procedure.
    QSet<int> touched;
    for (const QString &assignment : c.args.mid(1))
        if (!assign(assignment, &touched))
            return c.fail(kUsageError, QStringLiteral("not NAME=VALUE with a user item or function bit name and a "
                                                      "value it takes: ") +
                                           assignment);
    const Result written = config::writeChangedItems(link, touched);
    // Read back and show what the instrument now holds.
    const auto wanted = ORBANE.USEREE;
    if (const Result r = link.GetAllUserConfig(); !r)
        return c.fail(Result(written).add(r));
    QStringList mismatches;
    const QStringList shown = shownConfiguration(std::nullopt);
    QList<int> items = touched.values();
    std::sort(items.begin(), items.end());
    for (int i : items) {
        c.out(shown[i]);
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
