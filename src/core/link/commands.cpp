/*
 * Builds the text of the instrument's commands from plain numbers and strings. The functions keep
 * no state: they return a new byte array and neither open the port nor wait for a reply, which is
 * left to TRSFrm. Hexadecimal fields go through hex(), which fixes their width; the remaining
 * numbers are written in decimal. Display text takes two stages: TranslateString() turns it into
 * single bytes, and SetEETextCommands() cuts such bytes into EEPROM commands.
 */
#include "link/commands.h"

#include "link/eeprommap.h"

#include <cstdlib>
#include <cstring>

namespace orbane::link::cmd {

// RSSendString() frames its argument itself, while RSSendWaitStr() and sendWaitAny() write the
// bytes as given, so their callers must frame the command first.
QByteArray frame(const QByteArray &command) {
    return "\x1b" + command + "\r\n";
}

// Callers cast a negative int to an unsigned type first, so its low digits are the two's
// complement: -1 in three digits gives "FFF".
QByteArray hex(std::uint64_t value, int digits) {
    QByteArray s = QByteArray::number(static_cast<qulonglong>(value), 16).toUpper();
    // Without this cut a wide value would go out whole and shift the fields behind it; 0x1234 in
    // three digits gives "234".
    if (s.size() > digits)
        return s.right(digits);
    return QByteArray(digits - s.size(), '0') + s;
}

QByteArray led(int code, int power) {
    return "L " + hex(static_cast<std::uint32_t>(code), 1) + " " + hex(static_cast<std::uint32_t>(power), 3);
}

QByteArray spectral(int mode) {
    // Short numbers are padded and long ones lose their leading digits: 123 gives "FS00123",
    // 123456 gives "FS23456".
    return "FS" + QByteArray::number(mode).rightJustified(5, '0').right(5);
}

QByteArray phosphorescence(const QByteArray &suffix) {
    return "FP1050A" + suffix;
}

QByteArray cvi(int ledCode, int curve, int channel, bool zeroFlag, int power) {
    // The fields stand without separators, so each must keep its width: LED 4, curve 1, channel 0,
    // no zero flag and power 255 give "FI401000FF".
    return "FI" + QByteArray::number(ledCode % 10) + hex(static_cast<std::uint32_t>(curve), 2) +
           hex(static_cast<std::uint32_t>(channel), 1) + (zeroFlag ? "1" : "0") +
           hex(static_cast<std::uint32_t>(power), 3);
}

QByteArray consoleCvi(int ledCode, int curve, int channelItem, bool zeroFlag, int power) {
    // Only curve 0 is replaced; a chosen curve goes out unchanged, even for LED 4.
    const int curveCode = curve != 0 ? curve : ledCode == 4 ? 1 : 0;
    return cvi(ledCode, curveCode, channelItem > 0 ? channelItem - 1 : 0, zeroFlag, power);
}

// LED 5, channels 1 and 2, power 255, delay 10 and count 300 give "FA 5 1 2 0FF 00A 012C".
QByteArray adc(int ledCode, int channel, int channel2, int power, int delay, int count) {
    auto h = [](int v, int d) { return hex(static_cast<std::uint32_t>(v), d); };
    return "FA " + h(ledCode, 1) + " " + h(channel, 1) + " " + h(channel2, 1) + " " + h(power, 3) + " " + h(delay, 3) +
           " " + h(count, 4);
}

QByteArray calibrationMeasurement(int n) {
    return "FC" + QByteArray::number(n);
}

// Step 5 gives "FT0005000"; step -1 gives 15 * 256 OR 0xFF = 0x0FFF, so "FT0FFF000".
QByteArray transmission(int step) {
    // Negative steps: |-16 - s| * 256 OR 0xFF, so the instrument reads s + 16 read-out cycles.
    const std::uint32_t code = step >= 0 ? static_cast<std::uint32_t>(step)
                                         : ((static_cast<std::uint32_t>(std::abs(-16 - step)) * 256u) | 0xFFu);
    return "FT" + hex(code, 4) + "000";
}

QByteArray record(const QByteArray &digits) {
    return "KR " + digits;
}
// Unlike record(), this form has no space after "KR".
QByteArray colourModeRecord(int mode) {
    return "KR" + hex(static_cast<std::uint32_t>(mode), 1);
}
QByteArray testMode(char mode) {
    return QByteArray("KM ") + mode;
}
QByteArray itSearch(int ledCode) {
    return "CI" + QByteArray::number(ledCode);
}
QByteArray ledCurrentCalibration(int ledCode) {
    return "CU" + QByteArray::number(ledCode);
}
QByteArray writeFunctions(std::uint32_t set) {
    return "KF " + hex(set, 8);
}
QByteArray readDeviceText(int number) {
    return "KL 0 " + hex(static_cast<std::uint32_t>(number), 2);
}
QByteArray readReference(int n) {
    return "RR " + hex(static_cast<std::uint32_t>(n), 2);
}
QByteArray deleteReference(int n) {
    return "RC " + hex(static_cast<std::uint32_t>(n), 2);
}

QByteArray eeGet(std::uint32_t address) {
    return "EG " + hex(address, 5);
}
QByteArray eePut(std::uint32_t address, int word) {
    return "EP " + hex(address, 5) + " " + hex(static_cast<std::uint16_t>(word), 4);
}

// The count is the list's real length, but eight places are always sent, so the list may hold at
// most eight words.
QByteArray eeWriteBlock(std::uint32_t address, const QList<int> &words) {
    QByteArray c = "EW " + hex(address, 5) + " " + QByteArray::number(words.size());
    for (int k = 0; k < 8; ++k)
        c += " " + hex(k < words.size() ? static_cast<std::uint16_t>(words[k]) : 0u, 4);
    return c;
}

// The count is fixed at 8, so padding words are counted as data too.
QByteArray eeText(std::uint32_t address, const QList<int> &words) {
    QByteArray c = "Et " + hex(address, 5) + " 8";
    for (int k = 0; k < 8; ++k)
        c += " " + hex(k < words.size() ? static_cast<std::uint16_t>(words[k]) : 0u, 4);
    return c;
}

QByteArray eeGetLong(std::uint32_t address) {
    return "Eg " + hex(address, 5);
}
QByteArray eePutLong(std::uint32_t address, std::uint32_t value) {
    return "Ep " + hex(address, 5) + " " + hex(value, 8);
}
QByteArray eeGetByte(std::uint32_t address) {
    return "EB " + hex(address, 5);
}
QByteArray eePutByte(std::uint32_t address, int value) {
    return "Eb " + hex(address, 5) + " " + hex(static_cast<std::uint8_t>(value), 2);
}
QByteArray eeRead4Long(std::uint32_t address) {
    return "Er " + hex(address, 5);
}

QByteArray eeConfigSlot(std::uint32_t block, int slot, double value) {
    std::uint64_t bits;
    // Copying the bytes keeps the exact bit pattern, where a cast would convert the number: 1.0
    // becomes "3FF0000000000000".
    std::memcpy(&bits, &value, sizeof bits);
    return eeConfigSlotRaw(block, slot, hex(bits, 16));
}

// The digits are inserted unchanged, so the caller must supply exactly 16.
QByteArray eeConfigSlotRaw(std::uint32_t block, int slot, const QByteArray &digits16) {
    return "EC " + hex(block, 5) + " " + hex(static_cast<std::uint32_t>(slot), 1) + " " + digits16;
}

QByteArray eeDefaults(int mask) {
    return "ED " + hex(static_cast<std::uint32_t>(mask), 2);
}
QByteArray wavelengthCalibration(int digit) {
    return "EH" + QByteArray::number(digit);
}

QByteArray TranslateString(const QString &s) {
    struct Accent {
        char16_t letter;
        unsigned char code;
        char base;
    };
    // Letters share accent codes (Ä and Ö both have 0x84), so the base letter is needed to tell
    // them apart. A lower-case code is its capital's plus 6.
    static const Accent table[] = {
        {u'À', 0x80, 'A'}, {u'Á', 0x81, 'A'}, {u'Â', 0x82, 'A'}, {u'Ã', 0x83, 'A'}, {u'Ä', 0x84, 'A'},
        {u'Å', 0x85, 'A'}, {u'È', 0x80, 'E'}, {u'É', 0x81, 'E'}, {u'Ê', 0x82, 'E'}, {u'Ë', 0x84, 'E'},
        {u'Ì', 0x80, 'I'}, {u'Í', 0x81, 'I'}, {u'Î', 0x82, 'I'}, {u'Ï', 0x84, 'I'}, {u'Ñ', 0x83, 'N'},
        {u'Ò', 0x80, 'O'}, {u'Ó', 0x81, 'O'}, {u'Ô', 0x82, 'O'}, {u'Õ', 0x83, 'O'}, {u'Ö', 0x84, 'O'},
        {u'Ù', 0x80, 'U'}, {u'Ú', 0x81, 'U'}, {u'Û', 0x82, 'U'}, {u'Ü', 0x84, 'U'}, {u'à', 0x86, 'a'},
        {u'á', 0x87, 'a'}, {u'â', 0x88, 'a'}, {u'ã', 0x89, 'a'}, {u'ä', 0x8A, 'a'}, {u'å', 0x8B, 'a'},
        {u'è', 0x86, 'e'}, {u'é', 0x87, 'e'}, {u'ê', 0x88, 'e'}, {u'ë', 0x8A, 'e'}, {u'ì', 0x86, 'i'},
        {u'í', 0x87, 'i'}, {u'î', 0x88, 'i'}, {u'ï', 0x8A, 'i'}, {u'ñ', 0x89, 'n'}, {u'ò', 0x86, 'o'},
        {u'ó', 0x87, 'o'}, {u'ô', 0x88, 'o'}, {u'õ', 0x89, 'o'}, {u'ö', 0x8A, 'o'}, {u'ù', 0x86, 'u'},
        {u'ú', 0x87, 'u'}, {u'û', 0x88, 'u'}, {u'ü', 0x8A, 'u'},
    };
    QByteArray out;
    // This is only a first estimate: an accented letter takes two bytes.
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A backslash before any other character, or at the end of the text, is kept as it is.
        if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'r' || s[i + 1] == u'n')) {
            out += s[i + 1] == u'r' ? '\r' : '\n';
            ++i;
            continue;
        }
        bool mapped = false;
        for (const Accent &a : table) {
            if (c.unicode() == a.letter) {
                out += static_cast<char>(a.code);
                out += a.base;
                mapped = true;
                break;
            }
        }
        // Other characters below 256 keep their Latin-1 byte. An accent stored as a separate
        // combining character is not in the table, so "e" plus U+0301 gives "e?".
        if (!mapped)
            out += c.unicode() < 256 ? static_cast<char>(c.unicode()) : '?';
    }
    return out;
}

// An empty text gives no command, and 17 bytes give two. TRSFrm::SetEEText() repeats the address
// formula to name a failed chunk, so both must change together.
QList<QByteArray> SetEETextCommands(int add, const QByteArray &text) {
    QList<QByteArray> commands;
    QByteArray rest = text;
    for (int a = 0; !rest.isEmpty(); ++a) {
        const std::uint32_t address =
            kDeviceTextBase + static_cast<std::uint32_t>(add) + 16u * static_cast<std::uint32_t>(a);
        QList<int> words;
        for (int k = 0; k < 8; ++k) {
            int w = 0;
            if (!rest.isEmpty()) {
                // The unsigned cast keeps accent codes from 0x80 up from turning negative where
                // char is signed. "ABC" gives the words 4142 and 4300, then six of 0000.
                w = static_cast<unsigned char>(rest[0]) * 256;
                if (rest.size() > 1)
                    w += static_cast<unsigned char>(rest[1]);
                rest.remove(0, 2);
            }
            words << w;
        }
        commands << eeText(address, words);
    }
    return commands;
}

} // namespace orbane::link::cmd
