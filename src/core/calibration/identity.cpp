/*
 * Turns a typed number, a date or a set of checks into a 16-bit EEPROM word and runs the
 * procedures that read, write or reset such words. Serial number, unit ID and date are converted
 * before `run.run` is entered, so a refused value returns a failure with nothing sent. The writers
 * send the display command after success and after an ordinary failure, but not after a stop.
 * Restoring the defaults is a strict sequence that ends at its first failure.
 */
#include "calibration/identity.h"

#include "analysis/numeric.h"
#include "calibration/eeaccess.h"
#include "calibration/polynomials.h"
#include "link/commands.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <cmath>

namespace orbane::calibration {

const char *const kDefaultsQuestion = "Sicher alle EEPROM Daten löschen und neu konfigurieren???";
const char *const kDefaultsDone = "Defaultwerte wurden in den EEPROM geschrieben.";

// A month stays below 16 and a day below 32, so the three parts never overlap in the sum:
// 2024-03-15 gives 24 * 512 + 3 * 32 + 15 = 12399 (0x306F). The latest date, 2127-12-31, gives
// 0xFF9F, so no date packs to the erased word.
std::optional<quint16> packDate(const QDate &date) {
    if (!date.isValid() || date.year() < 2000 || date.year() > 2127)
        return std::nullopt;
    return static_cast<quint16>((date.year() - 2000) * 512 + date.month() * 32 + date.day());
}

QDate unpackDate(quint16 word) {
    if (word == kErasedWord)
        return QDate();
    // 0x306F splits into 24, 3 and 15, which is 2024-03-15 again. QDate itself makes impossible
    // parts, such as month 13, an invalid date.
    return QDate(2000 + (word >> 9), (word >> 5) & 0x0F, word & 0x1F); // invalid when month or day is not
}

std::optional<quint16> identityWord(const QString &text, QString *why) {
    // A plain number only: GetVal alone would read "12a" or "" as a number.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+([.,]\\d*)?\\s*$"));
    if (!number.match(text).hasMatch()) {
        *why = QStringLiteral("\"%1\" is not a number").arg(text);
        return std::nullopt;
    }
    // Rounding comes before the range test: 65535.4 is stored as 65535, while 65535.5 becomes
    // 65536 and is refused before the cast.
    const double v = std::round(analysis::GetVal(text));
    if (v < 0 || v > 0xFFFF) {
        *why = QStringLiteral("%1 does not fit a 16-bit word (0..65535)").arg(text.trimmed());
        return std::nullopt;
    }
    return static_cast<quint16>(v);
}

QString serialText(quint16 serial) {
    return QStringLiteral("%1").arg(serial, 5, 10, QLatin1Char('0'));
}

const QStringList &configurationItems() {
    static const QStringList items{QStringLiteral("IR Measurement enabled")};
    return items;
}

// With item 0 checked w is 0x0001 and the result 0xFFFE; with nothing checked it is 0xFFFF. Bits
// without an item end as 1, and checks past the sixteenth are ignored.
quint16 configurationWord(const QList<bool> &checks) {
    quint16 w = 0;
    for (int k = 0; k < checks.size() && k < 16; ++k)
        if (checks[k])
            w |= static_cast<quint16>(1u << k);
    return static_cast<quint16>(w ^ 0xFFFF);
}

// The word's four digits and twelve zeros make eight bytes, so the six bytes after the word are
// sent as zero.
QByteArray configurationCommand(quint16 word) {
    return link::cmd::eeConfigSlotRaw(kConfigBitsBlock, 1, link::cmd::hex(word, 4) + "000000000000");
}

Result readIdentity(CalibrationRun &run, Identity *out) {
    return run.run(QStringLiteral("identity read"), [&](session::Procedure &p) {
        const struct {
            std::uint32_t address;
            std::optional<quint16> *value;
            const char *name;
        } words[] = {{kUnitIdAddress, &out->unitId, "EE_UNIT_ID"},
                     {kSerialAddress, &out->serial, "EE_SERIAL"},
                     {kProductionDateAddress, &out->productionDate, "EE_MANDATE"},
                     {kCalibrationDateAddress, &out->calibrationDate, "EE_CALDATE"}};
        Result all;
        int done = 0;
        for (const auto &w : words) {
            p.setStatus(QStringLiteral("read ") + QLatin1String(w.name));
            std::uint32_t v = 0;
            // A failed read empties its field instead of keeping an earlier value; the failure is
            // collected in `all` and the loop goes on unless it was a stop.
            const Result r = readValue(run.link(), Access::Word, w.address, &v, QLatin1String(w.name));
            *w.value = r ? std::optional<quint16>(static_cast<quint16>(v)) : std::nullopt;
            all.add(r);
            if (r.stopped)
                break;
            p.setProgress(++done, 4);
        }
        return all;
    });
}

// Both texts are converted before the first write, so an unusable serial number cannot leave a new
// unit ID beside the old serial number.
Result writeSerialAndId(CalibrationRun &run, const QString &serial, const QString &unitId) {
    QString why;
    const std::optional<quint16> id = identityWord(unitId, &why);
    if (!id)
        return Result::failure(QStringLiteral("unit ID: ") + why, {QStringLiteral("EE_UNIT_ID")});
    const std::optional<quint16> sn = identityWord(serial, &why);
    if (!sn)
        return Result::failure(QStringLiteral("serial number: ") + why, {QStringLiteral("EE_SERIAL")});
    return run.run(QStringLiteral("SET SN+ID"), [&](session::Procedure &p) {
        p.setStatus(QStringLiteral("SET SN+ID"));
        // The serial number is written only after the unit ID succeeded. If the second write
        // fails, the new unit ID stays, without a tick or protocol line.
        Result r = writeValue(run.link(), Access::Word, kUnitIdAddress, *id, QStringLiteral("EE_UNIT_ID"));
        if (r)
            r = writeValue(run.link(), Access::Word, kSerialAddress, *sn, QStringLiteral("EE_SERIAL"));
        if (r.stopped)
            return r;
        run.link().RSSendString(link::cmd::display());
        if (r) {
            run.checkLists().tick(CheckList::Start, StartSerialAndId);
            run.addProtocolLine(QStringLiteral("SN %1 ID %2").arg(serialText(*sn)).arg(*id));
        }
        return r;
    });
}

Result writeDate(CalibrationRun &run, DateItem which, const QDate &date) {
    const bool production = which == DateItem::Production;
    const QString item = production ? QStringLiteral("EE_MANDATE") : QStringLiteral("EE_CALDATE");
    const std::optional<quint16> word = packDate(date);
    if (!word)
        return Result::failure(
            QStringLiteral("the date %1 cannot be stored (years 2000 to 2127)").arg(date.toString(Qt::ISODate)),
            {item});
    return run.run(
        production ? QStringLiteral("SET M Date") : QStringLiteral("SET E Date"), [&](session::Procedure &p) {
            p.setStatus(item + QStringLiteral(" = ") + date.toString(Qt::ISODate));
            const Result r = writeValue(run.link(), Access::Word,
                                        production ? kProductionDateAddress : kCalibrationDateAddress, *word, item);
            if (r.stopped)
                return r;
            run.link().RSSendString(link::cmd::display());
            if (r)
                run.checkLists().tick(CheckList::Start, production ? StartProductionDate : StartCalibrationDate);
            return r;
        });
}

// A declined question returns success, so the caller cannot tell from the Result alone whether the
// defaults were written.
Result restoreEepromDefaults(CalibrationRun &run, bool confirmed) {
    if (!confirmed)
        return Result::success();
    return run.run(QStringLiteral("EE-Default"), [&](session::Procedure &p) {
        QElapsedTimer clock;
        clock.start();
        link::TRSFrm &link = run.link();
        // Each command has its own confirmation text and time limit in milliseconds. Since a
        // failure returns at once, the references are not deleted and the polynomials not reset
        // when restoring the default groups fails.
        const struct {
            QByteArray command;
            const char *confirm;
            int timeoutMs;
        } steps[] = {{"MD", "DATA MEMORY DELETED", 1000},
                     // The instrument confirms each default group with a line; the UV 256 group is the last.
                     {link::cmd::eeDefaults(0x3F), "UV 256 Calib Data Default Saved to EEPROM", 100000},
                     {"RD", "All REF deleted", 30000}};
        // Three commands plus two polynomial resets; a new entry in `steps` must raise this, or
        // progress would run past its total.
        const int total = 5;
        int done = 0;
        for (const auto &s : steps) {
            p.setStatus(QString::fromLatin1(s.command));
            const Result r =
                sendConfirmed(link, s.command, QLatin1String(s.confirm), s.timeoutMs, QString::fromLatin1(s.command));
            if (!r)
                return r;
            p.setProgress(++done, total);
        }
        Result r = resetLocalPolynomial(run, p);
        p.setProgress(++done, total);
        if (r)
            r = resetPeakPolynomial(run, p);
        if (!r)
            return r;
        p.setProgress(++done, total);
        p.setStatus(QStringLiteral("EEProm Defaults finished in %1sec.")
                        .arg(QString::number(clock.elapsed() / 1000.0, 'f', 3)));
        run.checkLists().tick(CheckList::Start, StartDefaults);
        return r;
    });
}

Result writeConfigurationBits(CalibrationRun &run, const QList<bool> &checks) {
    return run.run(QStringLiteral("Config"), [&](session::Procedure &p) {
        const quint16 word = configurationWord(checks);
        p.setStatus(QStringLiteral("EE_CONF %1").arg(QString::fromLatin1(link::cmd::hex(word, 4))));
        // The display command follows even when the expected EE_CONF confirmation fails, but not
        // after a stop, as in the other writers.
        const Result r = sendConfirmed(run.link(), configurationCommand(word), QStringLiteral("EE_CONF"),
                                       kAccessTimeoutMs, QStringLiteral("EE_CONF"));
        if (!r.stopped)
            run.link().RSSendString(link::cmd::display());
        return r;
    });
}

} // namespace orbane::calibration
