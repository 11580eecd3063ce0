#pragma once

// The spectrometer's command set in one place. Every function returns the command text without the
// framing; frame() adds ESC in front and CR LF behind. Hexadecimal fields are upper case with a fixed
// number of digits (a value wider than its field keeps its low digits, as the firmware expects).

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace orbane::link::cmd {

// ESC + command + CR LF.
QByteArray frame(const QByteArray &command);

// Upper-case hexadecimal of the low `digits` digits of value.
QByteArray hex(std::uint64_t value, int digits);

inline QByteArray identify() {
    return "I";
}
inline QByteArray info() {
    return "i";
}
inline QByteArray battery() {
    return "B";
}
inline QByteArray tilt() {
    return "T";
}
inline QByteArray display() {
    return "D";
}
inline QByteArray screen() {
    return "S";
}
inline QByteArray pulseWidth() {
    return "p";
}
inline QByteArray wavelengthTables() {
    return "n";
}
inline QByteArray filterCurves() {
    return "Q";
}
inline QByteArray filterCurves0A() {
    return "Q0A";
}
inline QByteArray dullnessCurve() {
    return "Rd10";
}

// "L " + LED code (1 hex digit) + " " + power (3 hex digits): "L 5 0FF".
QByteArray led(int code, int power);
// "FS" + mode as five decimal digits ("FS10000").
QByteArray spectral(int mode);
inline QByteArray visRelative() {
    return "FR1";
}
// "FP1050A" + the main window's number ("FP1050A01").
QByteArray phosphorescence(const QByteArray &suffix);
inline QByteArray rgbFilterCurve() {
    return "FF1000";
}
// Point-by-point (CVI) measurement: "FI" + LED (1 decimal digit) + curve (2 hex) + channel (1 hex) +
// zero flag (1 digit) + power (3 hex).
QByteArray cvi(int led, int curve, int channel, bool zeroFlag, int power);
// The CVI command of the device-link console: curve 0 lets the instrument search the integration time,
// which it asks for as curve "00" ("01" for the dark curve, LED 4); the channel list starts with
// AINCOM, so item i is channel i - 1 and AINCOM sends 0.
QByteArray consoleCvi(int led, int curve, int channelItem, bool zeroFlag, int power);
// ADC series: "FA " + LED + " " + channel + " " + channel 2 (1 hex each) + " " + power + " " + delay
// (3 hex each) + " " + count (4 hex).
QByteArray adc(int led, int channel, int channel2, int power, int delay, int count);
// Calibration measurement "FC0" .. "FC4".
QByteArray calibrationMeasurement(int n);
// Transmission measurement: "FT" + step (4 hex digits; negative steps as 16-bit two's complement
// of the coding |−16 − s| * 256 OR 0xFF) + "000".
QByteArray transmission(int step);
// Stored-measurement record: "KR " + three digits ("KR 100"), or "KR" + colour mode (1 hex digit).
QByteArray record(const QByteArray &digits);
QByteArray colourModeRecord(int mode);
// Test modes "KM A" .. "KM M".
QByteArray testMode(char mode);
QByteArray itSearch(int led); // "CI0" .. "CI2"
inline QByteArray whiteItCalibration() {
    return "CE2";
}
QByteArray ledCurrentCalibration(int led); // "CU0" .. "CU2"
inline QByteArray saveF365Emission() {
    return "Ce";
}

inline QByteArray readUserConfig() {
    return "KA";
}
inline QByteArray readFunctions() {
    return "Kf";
}
QByteArray writeFunctions(std::uint32_t set); // "KF " + 8 hex digits
QByteArray readDeviceText(int number);        // "KL 0 " + 2 hex digits
QByteArray readReference(int n);              // "RR " + 2 hex digits
QByteArray deleteReference(int n);            // "RC " + 2 hex digits
inline QByteArray deleteAllReferences() {
    return "RD";
}
inline QByteArray validReferences() {
    return "RV";
}
inline QByteArray memoryUpload() {
    return "MR";
}
inline QByteArray markerCounter() {
    return "MC";
}
inline QByteArray deleteMemory() {
    return "MD";
}
inline QByteArray singleSpectrum() {
    return "MS";
}

// EEPROM access; addresses 5 hex digits, words 4, longs 8, bytes 2.
QByteArray eeGet(std::uint32_t address);           // "EG 57F12"
QByteArray eePut(std::uint32_t address, int word); // "EP 57F12 0190"
// "EW " + address + " " + count + eight words; places beyond the list are " 0000".
QByteArray eeWriteBlock(std::uint32_t address, const QList<int> &words);
// "Et " + address + " 8" + eight words of two characters each.
QByteArray eeText(std::uint32_t address, const QList<int> &words);
QByteArray eeGetLong(std::uint32_t address);                      // "Eg"
QByteArray eePutLong(std::uint32_t address, std::uint32_t value); // "Ep"
QByteArray eeGetByte(std::uint32_t address);                      // "EB"
QByteArray eePutByte(std::uint32_t address, int value);           // "Eb"
QByteArray eeRead4Long(std::uint32_t address);                    // "Er"
// "EC " + block + " " + slot (1 hex) + " " + the double's 64-bit pattern (16 hex, most significant first).
QByteArray eeConfigSlot(std::uint32_t block, int slot, double value);
// "EC " + block + " " + slot + " " + raw 16-hex-digit text.
QByteArray eeConfigSlotRaw(std::uint32_t block, int slot, const QByteArray &digits16);
inline QByteArray eeListSensor() {
    return "Ec";
}
QByteArray eeDefaults(int mask); // "ED 3F"
inline QByteArray eeDefaultsAll() {
    return "ED";
}
inline QByteArray eeUserDefaults() {
    return "Ed";
}
QByteArray wavelengthCalibration(int digit); // "EH0", "EH1", "EH9"
inline QByteArray eeReload() {
    return "ER";
}
inline QByteArray calibratedLedPower() {
    return "EU1";
}
inline QByteArray eeUpdate() {
    return "Ev";
}

// Display texts for the instrument: the two-character sequences backslash-r and backslash-n become
// CR and LF; accented Latin letters become an accent code (0x80..0x8B) followed by the base letter.
QByteArray TranslateString(const QString &s);

// The "Et" commands that write text (already translated, one byte per character) to the device text
// area at 0x7F000 + add: 16 bytes per command, two per word (first in the high byte), a missing second
// character counting 0 and an exhausted text giving "0000".
QList<QByteArray> SetEETextCommands(int add, const QByteArray &text);

} // namespace orbane::link::cmd
