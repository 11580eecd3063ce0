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
#include <cmath>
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
// the function bits by name, the device name as text ("0xHHHH" when a byte is not printable ASCII),
// radio groups as item index; other words raw. One line per element.
QStringList shownConfiguration(const std::optional<config::WavelengthCalibration> &wl) {
    const QLocale c = QLocale::c();
    QStringList lines;
    for (int i = 0; i < link::kUserEepromCount; ++i) {
        QString value = QString::number(ORBANE.USEREE[i]);
        if (const config::GridItem *g = config::gridItem(i))
            // Every digit the word holds (thousandths for a scale of 1000), so that the output
            // written back unchanged stores the same words.
            value = g->scale == 1 ? value
                                  : c.toString(double(ORBANE.USEREE[i]) / g->scale, 'f',
                                               static_cast<int>(std::lround(std::log10(double(g->scale)))));
        else if (i == link::EE_DEVNAME)
            value = config::deviceNameShown(ORBANE.USEREE[i]);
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

// One NAME=VALUE of `config write`, checked before the port is opened.
struct Assignment {
    int bit = -1;  // a function bit, or
    int item = -1; // a user item with its stored value
    int value = 0;
    QString note; // said on stderr when it is applied
};

// Parses one NAME=VALUE; empty when it is not one. `why` says what is wrong with a value.
std::optional<Assignment> parseAssignment(const QString &assignment, QString *why) {
    const int eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return std::nullopt;
    const QString key = assignment.left(eq), text = assignment.mid(eq + 1);
    Assignment a;
    if (const int bit = functionBit(key); bit >= 0) {
        if (text != QLatin1String("0") && text != QLatin1String("1"))
            return std::nullopt;
        a.bit = bit;
        a.value = text == QLatin1String("1") ? 1 : 0;
        return a;
    }
    a.item = config::userItemByName(key);
    if (a.item < 0)
        return std::nullopt;
    bool ok = false;
    const config::GridItem *g = config::gridItem(a.item);
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // A raw word; a grid word still gets its row's clamps.
        const uint word = text.mid(2).toUInt(&ok, 16);
        ok = ok && text.size() <= 6;
        a.value = static_cast<std::int16_t>(static_cast<quint16>(word));
        if (g)
            a.value = config::clampedStored(*g, a.value);
        if (ok && a.item == link::EE_DEVNAME &&
            config::deviceNameShown(std::int16_t(a.value)).startsWith(QLatin1String("0x"))) {
            *why = config::deviceNameRefusal();
            return std::nullopt;
        }
    } else if (g) {
        // Shown units, read and clamped as the window reads its cells; only numbers are taken here.
        ok = config::cellHasNumber(text);
        a.value = config::storedValue(*g, text);
    } else if (a.item == link::EE_DEVNAME) {
        if (!config::deviceNameAccepted(text)) {
            *why = config::deviceNameRefusal();
            return std::nullopt;
        }
        ok = text.size() <= 2;
        a.value = config::deviceNameWord(text);
        if (text.isEmpty())
            a.note = config::emptyDeviceNameNote();
    } else {
        a.value = text.toInt(&ok);
    }
    // The radio groups have two items.
    if (a.item == link::EE_WLRES || a.item == link::EE_SUBSTRATE)
        ok = ok && (a.value == 0 || a.value == 1);
    if (!ok || a.value < -32768 || a.value > 65535)
        return std::nullopt;
    return a;
}

// Sets one parsed assignment in the image.
void apply(const Assignment &a, QSet<int> *touched) {
    if (a.bit >= 0) {
        quint32 word = config::functionWord(ORBANE);
        word = a.value ? word | (1u << a.bit) : word & ~(1u << a.bit);
        config::setFunctionWord(ORBANE, word);
        *touched << link::EE_FUNCL << link::EE_FUNCH;
        return;
    }
    ORBANE.USEREE.set(a.item, static_cast<std::int16_t>(static_cast<std::uint16_t>(a.value)));
    *touched << a.item;
}

// Every grid word of a block being written goes through its row's clamps, as the window's "konfig."
// reads every cell of its grid: the command line stores what the window would for the same values.
// A word the clamps change is shown and checked like the ones named.
void clampWrittenGrids(QSet<int> *touched) {
    QSet<int> grids;
    for (int i : *touched)
        if (const config::GridItem *g = config::gridItem(i))
            grids << int(g->grid);
    for (const config::GridItem &g : config::gridItems()) {
        if (!grids.contains(int(g.grid)))
            continue;
        const std::int16_t clamped = config::clampedStored(g, ORBANE.USEREE[g.item]);
        if (clamped != ORBANE.USEREE[g.item]) {
            ORBANE.USEREE.set(g.item, clamped);
            *touched << g.item;
        }
    }
}
} // namespace

int config(Context &c) {
    const QString sub = c.args[0];
    // config write: every NAME=VALUE is checked before the port is opened.
    QList<Assignment> assignments;
    if (sub == QLatin1String("write")) {
        for (const QString &assignment : c.args.mid(1)) {
            QString why;
            const std::optional<Assignment> a = parseAssignment(assignment, &why);
            if (!a)
                return c.fail(kUsageError,
                              (why.isEmpty() ? QStringLiteral("not NAME=VALUE with a user item or function bit name "
                                                              "and a value it takes: ")
                                             : why + QStringLiteral(": ")) +
                                  assignment);
            assignments << *a;
        }
    }
    if (const int status = c.connect())
        return status;
    link::TRSFrm &link = c.link();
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
    for (const Assignment &a : assignments) {
        apply(a, &touched);
        if (!a.note.isEmpty())
            Context::fail(0, a.note); // a note on stderr; the write goes on
    }
    clampWrittenGrids(&touched);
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
