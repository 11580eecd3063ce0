#pragma once

// The instrument's identity and basic initialisation: unit ID and serial number, the production and
// calibration dates as packed words, the EEPROM defaults and the configuration bits. The pure parts
// (date packing, number checks, the configuration word) are free functions a table of cases tests;
// the device parts are calibration procedures.

#include "calibration/calibrationrun.h"

#include <QDate>

#include <optional>

namespace orbane::calibration {

constexpr std::uint32_t kUnitIdAddress = 0x70000;          // EE_UNIT_ID
constexpr std::uint32_t kSerialAddress = 0x70002;          // EE_SERIAL
constexpr std::uint32_t kProductionDateAddress = 0x70004;  // EE_MANDATE
constexpr std::uint32_t kCalibrationDateAddress = 0x70006; // EE_CALDATE
constexpr std::uint32_t kConfigBitsBlock = 0x7FF60;
constexpr quint16 kErasedWord = 0xFFFF;

// Date word: bits 15..9 year - 2000, bits 8..5 month, bits 4..0 day. Empty for an invalid date or a
// year outside 2000..2127, which the word cannot hold.
std::optional<quint16> packDate(const QDate &date);
// The date of a word; invalid for the erased word, a month outside 1..12 or a day that month lacks.
QDate unpackDate(quint16 word);

// A serial number or unit ID as typed: a number (decimal comma or point, rounded) that fits its 16-bit
// word. Empty, with *why set, for anything else: 123456 does not fit and is refused, never clipped.
std::optional<quint16> identityWord(const QString &text, QString *why);
// The serial number as shown: decimal, padded with "0" to five digits.
QString serialText(quint16 serial);

// The configuration items ("IR Measurement enabled") and the word written for the checks: bit k set
// for a checked item k, then inverted, so that a cleared bit enables.
const QStringList &configurationItems();
quint16 configurationWord(const QList<bool> &checks);
// "EC 7FF60 1 " + the word's four digits + "000000000000": the word in the two most significant bytes.
QByteArray configurationCommand(quint16 word);

struct Identity {
    std::optional<quint16> unitId, serial, productionDate, calibrationDate; // empty: not read
};

// Reads the four identity words. Goes on after a word that does not come; the result names it.
Result readIdentity(CalibrationRun &run, Identity *out);
// "SET SN+ID": both texts are checked first, and nothing is sent when either does not fit its word;
// then the unit ID and the serial number are written and "D" sent. Ticks Start item 2.
Result writeSerialAndId(CalibrationRun &run, const QString &serial, const QString &unitId);
enum class DateItem { Production, Calibration };
// "SET M Date" / "SET E Date": the packed date into EE_MANDATE / EE_CALDATE, then "D". Ticks Start
// item 3 / 4.
Result writeDate(CalibrationRun &run, DateItem which, const QDate &date);
// "EE-Default": measurement memory deleted ("MD"), the default groups restored ("ED 3F", up to
// 100 s), references deleted ("RD"), then the local and peak polynomials reset. `confirmed` is the
// operator's answer to kDefaultsQuestion; without it nothing is sent. Ticks Start item 0; the
// status ends with the time it took.
Result restoreEepromDefaults(CalibrationRun &run, bool confirmed);
// "Config": the configuration word into slot 1 of 0x7FF60, then "D".
Result writeConfigurationBits(CalibrationRun &run, const QList<bool> &checks);

// Texts in UTF-8.
extern const char *const kDefaultsQuestion; // "Sicher alle EEPROM Daten löschen und neu konfigurieren???"
extern const char *const kDefaultsDone;     // "Defaultwerte wurden in den EEPROM geschrieben."

} // namespace orbane::calibration
