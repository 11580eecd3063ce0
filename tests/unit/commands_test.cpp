/*
 * Checks the exact bytes of the instrument commands, since a wrong digit count or padding would
 * shift the fields behind it. The builders return bare command text, and cmd::frame puts the
 * escape byte in front and CR LF behind it. Texts for the device take two steps: TranslateString
 * turns them into the display's single-byte characters, and SetEETextCommands packs bytes into
 * write commands of fixed length.
 */
#include "link/commands.h"

#include <gtest/gtest.h>

using namespace orbane::link;

namespace {

TEST(Commands, FramingAndArgumentFormats) {
    EXPECT_EQ(cmd::frame("I"), QByteArray("\x1bI\r\n"));
    struct Case {
        QByteArray got, expected;
    };
    // Numbers are mostly zero-padded upper-case hexadecimal of fixed width. In FI10321014 the
    // fields are 1, 03, 2, 1 and 014, the last being power 20. FS is decimal. Negative words are
    // two's complement, so -2 is FFFE, and EC carries the bit pattern of a double.
    const Case cases[] = {
        {cmd::led(5, 255), "L 5 0FF"},
        {cmd::led(0, 0), "L 0 000"},
        {cmd::cvi(1, 3, 2, true, 20), "FI10321014"},
        {cmd::cvi(4, 1, 0, false, 0), "FI40100000"},
        // The console: UV365, curve spin 3, channel item "2 Z", DiffZero, power 20; a dark curve with the
        // spin at 0 asks for curve 01, AINCOM and "0 X" both send channel 0.
        {cmd::consoleCvi(1, 3, 3, true, 20), "FI10321014"},
        {cmd::consoleCvi(4, 0, 0, false, 20), "FI40100014"},
        {cmd::consoleCvi(0, 0, 1, false, 255), "FI000000FF"},
        {cmd::colourModeRecord(10), "KRA"},
        {cmd::readDeviceText(10), "KL 0 0A"},
        {cmd::spectral(10000), "FS10000"},
        {cmd::spectral(1), "FS00001"},
        {cmd::adc(5, 1, 0, 20, 0, 5), "FA 5 1 0 014 000 0005"},
        // The console's ADC series: LED item, channel items, power, delay, count at their widest.
        {cmd::adc(6, 10, 15, 1024, 10, 100), "FA 6 A F 400 00A 0064"},
        {cmd::adc(0, 0, 0, 0xFFF, 0xFFF, 0xFFFF), "FA 0 0 0 FFF FFF FFFF"},
        {cmd::transmission(0), "FT0000000"},
        {cmd::transmission(14), "FT000E000"},
        {cmd::transmission(-1), "FT0FFF000"},
        {cmd::transmission(-16), "FT00FF000"},
        {cmd::eeGet(0x57F12), "EG 57F12"},
        {cmd::eePut(0x57F12, -2), "EP 57F12 FFFE"},
        {cmd::eeWriteBlock(0x57F00, {1, 2, 3}), "EW 57F00 3 0001 0002 0003 0000 0000 0000 0000 0000"},
        {cmd::eePutLong(0x72200, 0x05F5E100), "Ep 72200 05F5E100"},
        {cmd::eeConfigSlot(0x7FF00, 1, 1.0), "EC 7FF00 1 3FF0000000000000"},
        {cmd::eeDefaults(0x3F), "ED 3F"},
        {cmd::wavelengthCalibration(9), "EH9"},
        {cmd::writeFunctions(0x1FFFF), "KF 0001FFFF"},
        {cmd::record("100"), "KR 100"},
        {cmd::phosphorescence("01"), "FP1050A01"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(Commands, TranslateStringForTheDeviceDisplay) {
    // The literal is split because a hexadecimal escape takes in each hex digit that follows it,
    // and the e would become part of \x87.
    EXPECT_EQ(cmd::TranslateString(QStringLiteral("Café")), QByteArray("Caf\x87"
                                                                       "e"));
    EXPECT_EQ(cmd::TranslateString(QStringLiteral("Ölpreis ñ")), QByteArray("\x84"
                                                                            "Olpreis \x89n"));
    // A backslash followed by n or r, typed as two characters, becomes one control byte. Other
    // backslash pairs stay as they are.
    EXPECT_EQ(cmd::TranslateString(QStringLiteral("a\\nb\\rc\\x")), QByteArray("a\nb\rc\\x"));
}

TEST(Commands, TextIsPackedSixteenCharactersPerCommand) {
    // Offset 0x600 lands at address 7F600. Seventeen characters need a second command 16 bytes
    // further on, whose unused words are zero.
    const QList<QByteArray> c = cmd::SetEETextCommands(0x600, QByteArray(17, 'A'));
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0], QByteArray("Et 7F600 8 4141 4141 4141 4141 4141 4141 4141 4141"));
    // The first character of a pair is the high byte of its word, so a single A gives 4100.
    EXPECT_EQ(c[1], QByteArray("Et 7F610 8 4100 0000 0000 0000 0000 0000 0000 0000"));
    EXPECT_TRUE(cmd::SetEETextCommands(0, QByteArray()).isEmpty());
    // "StartStop" at offset 256 of space 0 and the offset table 0, 5, 9.
    EXPECT_EQ(cmd::SetEETextCommands(256, "StartStop")[0],
              QByteArray("Et 7F100 8 5374 6172 7453 746F 7000 0000 0000 0000"));
    // The length 6 is passed explicitly, since the array would otherwise end at its first zero
    // byte.
    EXPECT_EQ(cmd::SetEETextCommands(0, QByteArray("\x00\x00\x00\x05\x00\x09", 6))[0],
              QByteArray("Et 7F000 8 0000 0005 0009 0000 0000 0000 0000 0000"));
}

} // namespace
