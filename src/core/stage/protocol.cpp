/*
 * Builds the stage's command strings and decodes its reply lines, keeping no state between calls.
 * A command starts as a word with its hexadecimal fields, which `GetHex` cuts to a fixed width,
 * and `frame` then wraps it for sending. On the way back the decoders look for a key word, step a
 * fixed distance past it and read a field through `fieldAt` and `leadingInteger`. An absent key
 * word is an ordinary outcome and gives an empty optional or a default, so callers must test
 * before using a value.
 */
#include "stage/protocol.h"

#include <cmath>

#include "analysis/numeric.h"

namespace orbane::stage {

namespace {

// A whole number at the start of a fixed-width field: blanks before it, an optional sign, digits.
// Empty when the field holds no digit where the number should start.
std::optional<qint64> leadingInteger(QStringView field) {
    // What follows the digits is ignored, so "380[13]" reads as 380. A sign with no digit directly
    // after it gives no number.
    int i = 0;
    while (i < field.size() && field[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == QLatin1Char('-') || field[i] == QLatin1Char('+')))
        negative = field[i++] == QLatin1Char('-');
    qint64 v = 0;
    int digits = 0;
    // Eighteen digits is the longest run that always fits a qint64, so the multiplication cannot
    // overflow; later digits are left unread.
    for (; i < field.size() && field[i].isDigit() && digits < 18; ++i, ++digits)
        v = v * 10 + field[i].digitValue();
    if (digits == 0)
        return std::nullopt;
    return negative ? -v : v;
}

// The characters of s from index from on, at most n of them (fewer at the end of the line).
QStringView fieldAt(const QString &s, qsizetype from, int n) {
    // The range test comes first so that an offset past the end of a truncated line gives an empty
    // field. The returned view points into s and must not outlive it.
    if (from < 0 || from >= s.size())
        return {};
    return QStringView(s).mid(from, n);
}

} // namespace

QByteArray GetHex(std::int32_t v, int alen) {
    // The cast to unsigned gives negative numbers their two's complement digits: -2 becomes
    // "FFFFFFFE", and four places keep "FFFE". Padding alone never shortens, so the cut to alen
    // happens in the return.
    const QByteArray digits =
        QByteArray::number(static_cast<std::uint32_t>(v), 16).toUpper().rightJustified(std::max(alen, 0), '0');
    return alen <= 0 ? QByteArray() : digits.right(alen);
}

QByteArray frame(const QByteArray &word) {
    return QByteArray(1, '\x1b') + word + "\r\n";
}

std::uint16_t moveField(std::uint16_t power, bool left) {
    // Power 1000 is 0x03E8, giving 0x83E8 to the left and 0x43E8 to the right. The mask keeps a
    // large power from spilling into the direction bits; 0x4000 itself becomes power 0.
    return static_cast<std::uint16_t>((power & 0x3FFF) | (left ? 0x8000 : 0x4000));
}

namespace cmd {

QByteArray getId() {
    return frame("GV");
}
QByteArray init() {
    return frame("mI");
}
QByteArray initCounter(StageVersion v, bool factory) {
    return frame(v.factoryCounters() && factory ? "eUf" : "eUD");
}
QByteArray readCounter(StageVersion v, bool factory) {
    return frame(v.factoryCounters() && factory ? "eUF" : "eUC");
}
QByteArray led(int i) {
    return frame(i == 1 ? "LR" : i == 2 ? "LY" : i == 3 ? "LG" : "LO");
}
QByteArray move(StageVersion v, std::uint16_t power, bool left) {
    return frame((v.newer() ? "mM" : "SM") + GetHex(moveField(power, left), 4));
}
QByteArray speed(std::uint16_t power) {
    return frame("mS" + GetHex(power, 4));
}
QByteArray stop(StageVersion v) {
    // The older set stops with its move command and an all-zero field, which `moveField` cannot
    // produce because it always sets a direction bit.
    return frame(v.newer() ? "mX" : "SM0000");
}
QByteArray home() {
    return frame("mH");
}
QByteArray position() {
    return frame("mP");
}
QByteArray encoder() {
    return frame("mE");
}
QByteArray goToPos(int position, int speed) {
    // Both fields carry 16 bits, so a position of 70000 would go out as 4464.
    return frame("mG" + GetHex(position, 4) + ' ' + GetHex(speed, 4));
}
QByteArray goToEncoder(int position, std::uint16_t power) {
    return frame("mg" + GetHex(position, 4) + ' ' + GetHex(power, 4));
}
QByteArray goToEncoderShortD(int position, std::uint16_t power) {
    return frame("me" + GetHex(position, 4) + ' ' + GetHex(power, 4));
}
QByteArray eeDefaults() {
    return frame("eFD");
}
QByteArray eeDump() {
    return frame("eFR");
}
QByteArray eeReadOlder(int address) {
    return frame("DR" + GetHex(address, 4));
}
QByteArray eeReadNewer(int address, int page) {
    // Any page other than 0 selects "eUG", so the page has to be checked before the call.
    return frame((page == 0 ? "eFG" : "eUG") + GetHex(address, 4));
}
QByteArray eeWriteNewer(int address, int page, int value) {
    return frame((page == 0 ? "eFP" : "eUP") + GetHex(address, 4) + ' ' + GetHex(value, 4));
}
QByteArray stopCondition(int speed) {
    return frame("SI" + GetHex(speed, 4));
}

QList<WriteStep> olderWriteSteps(int address, int value) {
    // For address 10 and value 380 the steps carry "DE000A" and "DW000A017C". The list order is
    // the sending order, and each ack is a string literal, so the pointer stays valid after the
    // list is gone.
    const QByteArray a = GetHex(address, 4);
    return {{frame("DC"), "ADC"},
            {frame("DE" + a), "ADE"},
            {frame("DW" + a + GetHex(value, 4)), "ADW"},
            {frame("DX"), "ADX"},
            {frame("GI" + a), "AGI"}};
}

} // namespace cmd

std::optional<StageId> decodeId(const QString &response) {
    // The name with its two blanks and the "v" is 10 characters long, so the major number starts
    // at 10 and the minor one, after the point, at 13. "v04.16" gives 4 and 16; a part without
    // digits counts as 0.
    qsizetype p = response.indexOf(QLatin1String("S-LIDOR  v"));
    if (p >= 0)
        return StageId{QStringLiteral("SLIDOR"),
                       static_cast<int>(leadingInteger(fieldAt(response, p + 10, 2)).value_or(0)),
                       static_cast<int>(leadingInteger(fieldAt(response, p + 13, 2)).value_or(0))};
    p = response.indexOf(QLatin1String("PLIVONTERA v"));
    if (p >= 0)
        return StageId{QStringLiteral("PLIVONTERA"),
                       static_cast<int>(leadingInteger(fieldAt(response, p + 12, 2)).value_or(0)),
                       static_cast<int>(leadingInteger(fieldAt(response, p + 15, 2)).value_or(0))};
    return std::nullopt;
}

Counters decodeCounters(const QString &response) {
    Counters c;
    auto read = [&](const char *key, std::optional<std::uint32_t> &out) {
        const qsizetype p = response.indexOf(QLatin1String(key));
        if (p < 0)
            return;
        // Twelve decimal digits; the program keeps 32 bits of them. No digits or a count below zero is no
        // count.
        const auto v = leadingInteger(fieldAt(response, p + qsizetype(qstrlen(key)), 12));
        // The narrowing keeps the low 32 bits, so 4294967297 becomes 1. A key that is absent
        // returned earlier and is not listed as unreadable.
        if (v && *v >= 0)
            out = static_cast<std::uint32_t>(static_cast<quint64>(*v));
        else
            c.unreadable << QLatin1String(key);
    };
    read("sec:", c.time);
    read("mm:", c.distance);
    read("mov:", c.counter);
    return c;
}

PositionReply decodePosition(const QString &response) {
    PositionReply r;
    const qsizetype p = response.indexOf(QLatin1String("POS"));
    if (p >= 0) {
        // The field must read as a number (a mark "[13]" ends it): garbage is no position, not 0.
        QString field = fieldAt(response, p + 3, 7).toString();
        // Seven characters can reach into a mark: " 12.34[" is cut to " 12.34" and trimmed before
        // the conversion.
        field = field.left(field.indexOf(QLatin1Char('[')) < 0 ? field.size() : field.indexOf(QLatin1Char('['))).trimmed();
        bool ok = false;
        const double v = field.toDouble(&ok);
        if (ok && std::isfinite(v))
            r.position = v;
    }
    r.endL = response.contains(QLatin1String("L0"));
    r.endR = response.contains(QLatin1String("R0"));
    const qsizetype w = response.indexOf(QLatin1String("PWR"));
    // Without "PWR" the power stays empty, while "PWR" without digits gives 0.
    if (w >= 0)
        r.power = static_cast<int>(leadingInteger(fieldAt(response, w + 3, 4)).value_or(0));
    return r;
}

EeLine decodeNewerEe(const QString &response) {
    EeLine e;
    const qsizetype p = response.indexOf(QLatin1String("AEG"));
    if (p < 0)
        return e;
    // In "AEG 30014   380" the address starts 4 characters after the key word and the value 9
    // after it, giving 0x30014 and 380. The two are read independently, so either can be missing.
    const QStringView a = fieldAt(response, p + 4, 5);
    if (a.size() == 5)
        if (const auto v = analysis::HexStrToWord(a.toString()))
            e.address = *v;
    if (const auto v = leadingInteger(fieldAt(response, p + 9, 6)))
        e.value = static_cast<std::int32_t>(*v);
    return e;
}

std::optional<std::int32_t> decodeOlderEe(const QString &response) {
    const qsizetype p = response.indexOf(QLatin1String("ADR"));
    if (p < 0)
        return std::nullopt;
    const QStringView f = fieldAt(response, p + 8, 4);
    // A line cut short is refused, since fewer digits would read as a different, smaller number.
    if (f.size() != 4)
        return std::nullopt;
    if (const auto v = analysis::HexStrToWord(f.toString()))
        return static_cast<std::int32_t>(*v);
    return std::nullopt;
}

std::optional<int> eeElement(std::uint32_t address) {
    // This test must precede the subtraction, which would wrap round to a huge unsigned number for
    // a lower address.
    if (address < 0x30000)
        return std::nullopt;
    // 0x30014 gives element 10 and 0x3003F gives 31, the last one; the odd address of a word falls
    // on the same element as the even one.
    const std::uint32_t i = (address - 0x30000) / 2;
    if (i >= 32)
        return std::nullopt;
    return static_cast<int>(i);
}

int fourthCharacter(const QString &s) {
    // The index counts from the start of the line, so "STPX" gives the code of 'X', 88.
    return s.size() >= 4 ? s.at(3).unicode() : 0;
}

} // namespace orbane::stage
