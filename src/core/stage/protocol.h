#pragma once

// The linear stage's protocol without I/O: command strings of both firmware generations and the
// decoding of its reply lines. Every command is ESC + a command word + hexadecimal fields + CR LF.
// Replies are searched for key words, never read from column 1: a line may carry the receive log's
// marks ("[13][10]") or bytes before the key word. Offsets below are counted from the key word.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace orbane::stage {

// The upper-case hexadecimal digits of v (as a 32-bit value), at least alen of them, of which only
// the last alen are kept: GetHex(70000, 4) is "1170", GetHex(-1, 4) "FFFF", GetHex(5, 4) "0005".
QByteArray GetHex(std::int32_t v, int alen);

// ESC + word + CR LF.
QByteArray frame(const QByteArray &word);

// The movement field: the low 14 bits of the power with bit 14 set for right, bit 15 for left.
std::uint16_t moveField(std::uint16_t power, bool left);

// Firmware generation: the newer command set from major version 4 on; v = major * 100 + minor, where
// v >= 416 also knows the factory counters.
struct StageVersion {
    int major = 0;
    int minor = 0;
    bool newer() const { return major >= 4; }
    int combined() const { return major * 100 + minor; }
    bool factoryCounters() const { return combined() >= 416; }
};

namespace cmd {
QByteArray getId();                                              // "GV"
QByteArray init();                                               // "mI"
QByteArray initCounter(StageVersion v, bool factory);            // "eUf" (v >= 416 and factory), else "eUD"
QByteArray readCounter(StageVersion v, bool factory);            // "eUF" (v >= 416 and factory), else "eUC"
QByteArray led(int i);                                           // 1 "LR", 2 "LY", 3 "LG", else "LO"
QByteArray move(StageVersion v, std::uint16_t power, bool left); // "SM" / "mM" + field
QByteArray speed(std::uint16_t power);                           // "mS" + hex
QByteArray stop(StageVersion v);                                 // "SM0000" / "mX"
QByteArray home();                                               // "mH" (the older set moves left at 1000)
QByteArray position();                                           // "mP"
QByteArray encoder();                                            // "mE"
QByteArray goToPos(int position, int speed);                     // "mG" + hex + " " + hex
QByteArray goToEncoder(int position, std::uint16_t power);       // "mg" + hex + " " + hex
QByteArray goToEncoderShortD(int position, std::uint16_t power); // "me" + hex + " " + hex
QByteArray eeDefaults();                                         // "eFD"
QByteArray eeDump();                                             // "eFR"
QByteArray eeReadOlder(int address);                             // "DR" + hex
QByteArray eeReadNewer(int address, int page);                   // page 0 "eFG", 1 "eUG" + hex
QByteArray eeWriteNewer(int address, int page, int value);       // page 0 "eFP", 1 "eUP" + hex + " " + hex
QByteArray stopCondition(int speed);                             // "SI" + hex (older set)

// One step of the older generation's EEPROM write and the acknowledgement it waits for.
struct WriteStep {
    QByteArray command;
    const char *ack;
};
// "DC" -> "ADC", "DE"+a -> "ADE", "DW"+a+v (no blank) -> "ADW", "DX" -> "ADX", "GI"+a -> "AGI".
QList<WriteStep> olderWriteSteps(int address, int value);
} // namespace cmd

// The identification ("GV"): "S-LIDOR  v04.16 ..." (two blanks) or "PLIVONTERA v04.16 ...".
struct StageId {
    QString device; // "SLIDOR" or "PLIVONTERA"
    int major = 0;
    int minor = 0;
};
std::optional<StageId> decodeId(const QString &response);

// Usage counters ("AEC sec:… mm:… mov:…", 12 decimal digits each, kept as 32 bits). A key that is
// missing or not followed by a number gives no value.
struct Counters {
    std::optional<std::uint32_t> time, distance, counter;
    QStringList unreadable; // keys present without a count after them ("sec:", ...)
};
Counters decodeCounters(const QString &response);

// Position ("POS" + 7 characters in mm, point as separator; "L0"/"R0" when an end switch is closed;
// "PWR" + 4 characters of motor power).
struct PositionReply {
    std::optional<double> position;
    bool endL = false;
    bool endR = false;
    std::optional<int> power;
};
PositionReply decodePosition(const QString &response);

// An EEPROM value of the newer set: "AEG" + blank + 5 hexadecimal address digits + 6 characters of
// decimal value. The address is in the stage's byte space: word i of page 0 is 0x30000 + 2 i.
struct EeLine {
    std::optional<std::uint32_t> address;
    std::optional<std::int32_t> value;
};
EeLine decodeNewerEe(const QString &response);
// The older set's "ADR" reply: 4 hexadecimal digits 8 characters after the key word.
std::optional<std::int32_t> decodeOlderEe(const QString &response);

// Element of the collected EEPROM values for a dump line's address: (address - 0x30000) / 2 when
// the address is at least 0x30000 and the element below 32.
std::optional<int> eeElement(std::uint32_t address);

// The code of the 4th character of a line (the stop reason of "STP" lines), 0 for a shorter line.
int fourthCharacter(const QString &s);

} // namespace orbane::stage
