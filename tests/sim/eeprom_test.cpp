// EEPROM commands act on one consistent state: what is written is read back by every access width.

#include "harness.h"

#include "../common/fulldisk.h"

#include "files/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

using namespace simtest;
using namespace orbane::sim;

namespace {

// Gives an empty array when nothing came back, because QList::last() must not be called on an
// empty list. A missing reply then fails the caller's comparison instead of stopping the run.
QByteArray last(const QList<QByteArray> &lines) {
    return lines.isEmpty() ? QByteArray() : lines.last();
}

// Writes through one width and reads through another, so a width with its own storage or the wrong
// byte order shows up as a mismatch.
TEST(SimEeprom, WordWritesAreReadBackAndUserWritesSayEE_PUTU) {
    Harness h;
    EXPECT_TRUE(last(h.ask("EP 57F12 0190")).startsWith("EE_PUTU"));
    EXPECT_EQ(cols(last(h.ask("EG 57F12")), 17, 20), QByteArray("0190"));
    // The space after EE_PUT matters: without it the prefix would also match EE_PUTU, the answer
    // for user addresses such as 57F12.
    EXPECT_TRUE(last(h.ask("EP 70002 1234")).startsWith("EE_PUT "));
    EXPECT_EQ(h.sim.state().factoryWord(ee::SERIAL), 0x1234);
    // Bytes and longs see the same memory, most significant byte first.
    EXPECT_EQ(cols(last(h.ask("EB 70002")), 17, 18), QByteArray("12"));
    // The long at 70000 joins two words: 00FA, which this test did not write, and 1234, written
    // above at 70002.
    EXPECT_EQ(cols(last(h.ask("Eg 70000")), 17, 24), QByteArray("00FA1234"));
    // The long is stored as bytes 05 F5 E1 00 at 72200 to 72203. The word at 72202 therefore reads
    // E100, and writing 7F to 72203 turns the long into 05F5E17F.
    EXPECT_TRUE(last(h.ask("Ep 72200 05F5E100")).startsWith("EE_PUL"));
    EXPECT_EQ(cols(last(h.ask("EG 72202")), 17, 20), QByteArray("E100"));
    EXPECT_TRUE(last(h.ask("Eb 72203 7F")).startsWith("EE_PUB"));
    const QByteArray four = last(h.ask("Er 72200"));
    EXPECT_TRUE(four.startsWith("EE_R4L"));
    EXPECT_EQ(cols(four, 17, 24), QByteArray("05F5E17F"));
    // This test did not write the longs after the first, so here their width is checked and not
    // their value.
    EXPECT_EQ(cols(four, 25, 32).size(), 8);
    EXPECT_EQ(cols(four, 41, 48).size(), 8);
}

TEST(SimEeprom, BlockWritesStoreOnlyTheirCount) {
    Harness h;
    // Taken before the write, since this word must come through unchanged whatever its default is.
    const int before = h.sim.state().userWord(ee::PEAKMINHEIGHT);
    // The command carries eight words whatever the count is. With count 4, the words at 57F12,
    // 57F14, 57F16 and 57F18 are stored; the zeros after them are padding and must not reach 57F1A
    // and beyond.
    EXPECT_TRUE(last(h.ask("EW 57F12 4 0190 02BC 0004 0195 0000 0000 0000 0000")).startsWith("EE_PUT Block"));
    EXPECT_EQ(h.sim.state().userWord(ee::FIRSTPEAK), 0x190);
    EXPECT_EQ(h.sim.state().userWord(ee::LASTPEAK), 0x2BC);
    EXPECT_EQ(h.sim.state().userWord(ee::MAXPEAKNUM), 4);
    EXPECT_EQ(h.sim.state().userWord(ee::PEAK1), 0x195);
    EXPECT_EQ(h.sim.state().userWord(ee::PEAK2), 540); // the fifth word lies outside the count
    EXPECT_EQ(h.sim.state().userWord(ee::PEAKMINHEIGHT), before);
    // KA lists the user area as FCON lines: index in 6-7, words every 5 columns from 9.
    const QList<QByteArray> ka = h.ask("KA");
    EXPECT_EQ(ka.last(), QByteArray("FCONEND"));
    const QByteArray second = ka[1];
    // The second line starts at item 8, so item n begins at column 9 + 5 * (n - 8), which gives 14
    // for item 9 and 19 for item 10. Items are two bytes apart: item 9 is address 57F12, hence
    // item 0 is 57F00.
    EXPECT_EQ(decv(cols(second, 6, 7)), 8);
    EXPECT_EQ(cols(second, 14, 17), QByteArray("0190")); // item 9
    EXPECT_EQ(cols(second, 19, 22), QByteArray("02BC")); // item 10
}

TEST(SimEeprom, TextWritesPackTwoCharactersPerWord) {
    Harness h;
    // 5374 6172 7400 holds the characters of "Start" followed by a zero byte, high byte first. The
    // odd length leaves the last character in the high half of the third word, at 7F104.
    EXPECT_TRUE(last(h.ask("Et 7F100 8 5374 6172 7400 0000 0000 0000 0000 0000")).startsWith("EE_PUT"));
    EXPECT_EQ(h.sim.state().byteAt(0x7F100), 'S');
    EXPECT_EQ(h.sim.state().byteAt(0x7F104), 't');
    EXPECT_EQ(h.sim.state().byteAt(0x7F105), 0);
    // A language space: the control channel lists it, "KL 0" shows its texts once EE_SPRACHE selects it.
    h.ask("Et 7F600 8 0000 0005 0009 0000 0000 0000 0000 0000");
    // The offsets 0, 5, 9 written to 7F600 cut this block into texts: bytes 0 to 4 are "Start" and
    // bytes 5 to 8 are "Stop". The last offset marks the end, so three offsets describe two texts.
    h.ask("Et 7F700 8 5374 6172 7453 746F 7000 0000 0000 0000");
    EXPECT_EQ(h.sim.control(QStringLiteral("text 3")),
              QStringLiteral("ok text 3 table 0,5,9 block 537461727453746F70"));
    EXPECT_EQ(h.sim.control(QStringLiteral("text 4")), QStringLiteral("ok text 4 table 0 block "));
    EXPECT_TRUE(h.sim.control(QStringLiteral("text 5")).startsWith(QLatin1String("error")));
    // Must come before KL 0, which reads the selected language. Text 01 then runs from offset 5 up
    // to offset 9, giving 53746F70.
    h.ask("EP 57F06 0003");
    EXPECT_EQ(last(h.ask("KL 0 01")), QByteArray("TEXT 01 53746F70"));
}

TEST(SimEeprom, PolynomialSlotsAndTheSensorListing) {
    Harness h;
    // 1.0 is 3FF0000000000000; writing the sensor block answers with the SENSOR line.
    const QList<QByteArray> w = h.ask("EC 7FF00 1 3FF0000000000000");
    EXPECT_TRUE(w.first().startsWith("EE_CONF"));
    EXPECT_TRUE(w.last().startsWith("SENSOR 1"));
    // The sensor slots 0 to 5 take eight bytes each from 7FF00, which puts LUMILASS slot 0 at
    // 7FF30. The argument is the bit pattern of a double in hex, most significant byte first.
    EXPECT_TRUE(last(h.ask("EC 7FF30 0 3F50624DD2F1A9FC")).startsWith("EE_CONF")); // 0.001
    const QList<QByteArray> list = h.ask("Ec");
    EXPECT_TRUE(list.last().startsWith("SENSOR 5"));
    const QByteArray lum = Harness::find(list, "LUMILASS 0");
    EXPECT_EQ(cols(lum, 10, 10), QByteArray("0"));
    // LUMILASS is two letters longer than SENSOR, so its index and value sit two columns further
    // right than in the SENSOR lines below.
    EXPECT_DOUBLE_EQ(decv(cols(lum, 29, 48)), 0.001);
    const QByteArray s1 = Harness::find(list, "SENSOR 1");
    EXPECT_EQ(cols(s1, 8, 8), QByteArray("1"));
    EXPECT_DOUBLE_EQ(decv(cols(s1, 27, 46)), 1.0);
    // Slot 0 still holds its default, which shows that the write to slot 1 did not spill into its
    // neighbour.
    EXPECT_NEAR(decv(cols(Harness::find(list, "SENSOR 0"), 27, 46)), 306, 1e-9);
}

TEST(SimEeprom, DefaultMasksRestoreTheirGroupsWithOneConfirmationEach) {
    Harness h;
    // Puts a non-default value into four different places first, so that each later check can tell
    // a restored group from an untouched one.
    h.ask("EP 57F12 0001");
    h.ask("Ep 72200 00000001");
    h.ask("Ep 71000 00000001");
    h.ask("EP 70002 0999");
    // Mask 08 selects the VIS group alone: 72200 changes back while 71000 and the user word keep
    // their 1. Comparing the whole list also rules out extra reply lines.
    const QList<QByteArray> one = h.ask("ED 08");
    EXPECT_EQ(one, QList<QByteArray>{"VIS Calib Default Saved to EEPROM"});
    EXPECT_NE(h.sim.state().read(0x72200, 4), 1u);
    EXPECT_EQ(h.sim.state().read(0x71000, 4), 1u);
    EXPECT_EQ(h.sim.state().userWord(ee::FIRSTPEAK), 1);
    // 3F sets the six low bits and gives six confirmations. Their order is not the bit order: bit
    // 02 is UV 365H, yet its line comes third. The sensor wavelengths have bit 40, outside this
    // mask.
    const QList<QByteArray> all = h.ask("ED 3F");
    const QList<QByteArray> expected = {"Factory Default Saved to EEPROM",
                                        "User Default Saved to EEPROM",
                                        "UV 365H Calib Data Default Saved to EEPROM",
                                        "UV 365L Calib Data Default Saved to EEPROM",
                                        "VIS Calib Default Saved to EEPROM",
                                        "UV 256 Calib Data Default Saved to EEPROM"};
    EXPECT_EQ(all, expected);
    EXPECT_NE(h.sim.state().read(0x71000, 4), 1u);
    EXPECT_EQ(h.sim.state().userWord(ee::FIRSTPEAK), 380);
    EXPECT_EQ(h.sim.state().factoryWord(ee::SERIAL), 0x999); // the identity survives factory defaults
    EXPECT_EQ(h.ask("ED 40"), QList<QByteArray>{"Sensor Wavelengths Default Saved"});
    EXPECT_EQ(h.ask("ED 02"), QList<QByteArray>{"UV 365H Calib Data Default Saved to EEPROM"});
}

TEST(SimEeprom, WavelengthCalibrationSelection) {
    Harness h;
    EXPECT_EQ(last(h.ask("EH0")), QByteArray("Wavelength calibration Hamamatsu fitting WL"));
    // Digit 9 selects the same calibration as 0, whereas 5 is refused, so accepted digits do not
    // form one continuous range.
    EXPECT_EQ(last(h.ask("EH9")), QByteArray("Wavelength calibration Hamamatsu fitting WL"));
    EXPECT_EQ(last(h.ask("EH3")), QByteArray("Wavelength calibration Lumilass fitting PH"));
    EXPECT_EQ(last(h.ask("EH1")), QByteArray("Wavelength calibration Lumilass fitting WL"));
    EXPECT_TRUE(last(h.ask("EH5")).startsWith("EE_ERR"));
}

TEST(SimEeprom, BadArgumentsAreRefusedWithoutTouchingTheState) {
    Harness h;
    const QByteArray before = QByteArray::number(h.sim.state().userWord(ee::FIRSTPEAK));
    // Covers missing, short and non-hex addresses, addresses outside the EEPROM, values of the
    // wrong length, a count above eight, a count larger than the words given, a slot beyond the
    // end, an empty mask, and an argument where none belongs.
    for (const char *bad : {"EG", "EG 57F1", "EG 57F1G", "EG 00000", "EG 80000", "EP 57F12", "EP 57F12 12345",
                            "EP 57F12 XYZW", "EW 57F12 9 0000 0000 0000 0000 0000 0000 0000 0000", "EW 57F12 2 0001",
                            "Et 7F000 7 0000 0000 0000 0000 0000 0000 0000 0000", "Ep 72200 123", "EC 7FF00 1 3FF0",
                            "EC 7FFF8 1 3FF0000000000000", "ED 00", "ED ZZ", "Ec 1"})
        EXPECT_TRUE(last(h.ask(bad)).startsWith("EE_ERR")) << bad;
    EXPECT_EQ(QByteArray::number(h.sim.state().userWord(ee::FIRSTPEAK)), before);
}

TEST(SimEeprom, StateFileKeepsEverything) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    Harness a;
    a.ask("EP 57F12 0123");
    a.ask("KR 100");
    a.ask("EH0");
    ASSERT_TRUE(a.sim.state().save(path));
    // A second instrument, so what it reports can have come from the file alone and not from
    // values left in memory.
    Harness b;
    ASSERT_TRUE(b.sim.state().load(path));
    EXPECT_EQ(b.sim.state().userWord(ee::FIRSTPEAK), 0x123);
    EXPECT_EQ(b.sim.state().memory.size(), a.sim.state().memory.size());
    // Needs a non-empty memory on both sides, since last() has no answer for an empty list; the KR
    // 100 above supplies the records.
    EXPECT_EQ(b.sim.state().memory.last().spectrum, a.sim.state().memory.last().spectrum);
    EXPECT_EQ(b.sim.state().wlCal, 0);
    EXPECT_EQ(b.ask("MR"), a.ask("MR"));
    // A file that is not a state file is refused and leaves the state alone.
    QFile junk(dir.filePath(QStringLiteral("junk.json")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // This is well-formed JSON, so the refusal has to come from checking the content and not from
    // a parse error.
    junk.write("{\"format\": \"something else\"}");
    junk.close();
    EXPECT_FALSE(b.sim.state().load(junk.fileName()));
    EXPECT_EQ(b.sim.state().userWord(ee::FIRSTPEAK), 0x123);
}

// The state file on a full disk (a small tmpfs where one can be mounted, else an injected failure):
// the save fails with the system's reason and the last good state stays loadable.
TEST(SimEeprom, RegressionAStateSaveOnAFullDiskKeepsTheOldStateFile) {
    Harness a;
    a.ask("EP 57F12 0123");
    // Saves once with room, changes the state, calls fill to make writing fail, then saves again.
    // The failed save must leave the file's bytes and the folder listing as they were.
    const auto check = [&a](const QString &folder, const std::function<void()> &fill) {
        const QString path = QDir(folder).filePath(QStringLiteral("DEMOINSTRUMENT.json"));
        ASSERT_TRUE(a.sim.state().save(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray old = f.readAll();
        f.close();
        // Makes the state differ from the file, so a partial or completed second save would show
        // in the comparison and in the reloaded word.
        a.ask("EP 57F12 0456");
        fill();
        // Listed after fill so that anything fill creates is counted, and with hidden files so
        // that a leftover temporary file is noticed.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QString error;
        EXPECT_FALSE(a.sim.state().save(path, &error));
        EXPECT_EQ(error, qt_error_string(ENOSPC));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        Harness b;
        ASSERT_TRUE(b.sim.state().load(path));
        EXPECT_EQ(b.sim.state().userWord(ee::FIRSTPEAK), 0x123);
        // The check can run twice on the same instrument, and its final comparison expects 0123
        // from the first save.
        a.ask("EP 57F12 0123");
    };
    {
        QTemporaryDir dir;
        // Declared outside the callback so the failure outlives it and is still in place for the
        // second save. Being built inside fill keeps it away from the first save, and leaving the
        // block removes it before the real disk is tried.
        std::optional<orbane::files::testing::InjectedFailure> failure;
        check(dir.path(), [&failure]() { failure.emplace(orbane::files::testing::Step::Write, ENOSPC); });
    }
    FullDisk disk(2048); // the state file holds the whole EEPROM image
    if (!disk.reason().isEmpty())
        GTEST_SKIP() << "injected failure passed; no full disk to test on: " << disk.reason().toStdString();
    check(disk.path(), [&disk]() { ASSERT_TRUE(disk.fill()); });
}

} // namespace
