// The calibration core against orbane-sim through a pseudo-terminal: identity written and read back,
// refused before anything is sent when it does not fit, the EEPROM defaults, the configuration bits,
// the read of the whole EEPROM image checked against the simulator's own image, a silent instrument,
// the stop, the white integration-time steps, the four standard languages, the sensor wavelength
// polynomial, and the same through orbane-cli calibrate.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "analysis/numeric.h"
#include "calibration/calibrationrun.h"
#include "calibration/eeaccess.h"
#include "calibration/eepromimage.h"
#include "calibration/identity.h"
#include "calibration/ittable.h"
#include "calibration/languages.h"
#include "calibration/polynomials.h"
#include "calibration/sensorpoly.h"
#include "config/languagetexts.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "simstate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

using namespace orbane;
using namespace orbane::calibration;
using orbane::analysis::GetVal;

namespace {

// Each test drives the calibration functions through the session's link and then checks the
// outcome from the simulator's side: the commands it logged, the EEPROM contents it reports on its
// control channel, and the check lists ticked in `run`. Asking for the log empties it, so a test
// calls received() once before the step under test to drop the commands of its own preparation.
// put() also goes through the link, so its writes land in that log, while peek() leaves it alone.
class Calibration : public SimSessionTest {
protected:
    // The commands the simulator received since it was last asked.
    QStringList received() { return sim.received(); }
    // What the simulator's EEPROM holds, asked on its control channel (not through the link).
    std::uint32_t peek(std::uint32_t address, int bytes) {
        // The address goes out in hex and the byte count in decimal. Whatever stands before "ok
        // peek" in the answer is cut off, which leaves four fields with the hex value last. With a
        // malformed answer, value(3) gives an empty field and so 0, and the size check above it
        // reports the cause.
        const QByteArray a = sim.control(QStringLiteral("peek %1 %2").arg(address, 0, 16).arg(bytes).toLatin1());
        const QList<QByteArray> f = a.mid(a.indexOf("ok peek")).trimmed().split(' ');
        EXPECT_EQ(f.size(), 4) << a.constData();
        return f.value(3).toUInt(nullptr, 16);
    }
    // The double in slot `slot` of the sensor polynomial, as the simulator holds its 64 bits.
    std::uint64_t sensorSlotBits(int slot) {
        // A slot is 8 bytes wide with the high long at the lower address. The cast to 64 bits
        // comes before the shift, because shifting a 32-bit value by 32 is undefined. For 1.0 the
        // two longs 3FF00000 and 00000000 join to 3FF0000000000000.
        const std::uint32_t a = kSensorPolyBlock + 8u * static_cast<std::uint32_t>(slot);
        return std::uint64_t(peek(a, 4)) << 32 | peek(a + 4, 4);
    }
    // Comparing bit patterns makes the check exact, with no tolerance, and memcpy is the defined
    // way to get at them.
    static std::uint64_t bitsOf(double v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    // Returns void because ASSERT_TRUE can only be used in such a function. A failed write ends
    // put() alone, and the calling test runs on with the failure recorded.
    void put(Access a, std::uint32_t address, std::uint32_t value) {
        ASSERT_TRUE(writeValue(link(), a, address, value, QStringLiteral("test")));
    }

    // Built together with the fixture object, hence before SetUp() runs, so session() has to be
    // usable by then.
    CalibrationRun run{session()};
};

// Covers the way out as raw commands and stored words, then the way back through readIdentity(),
// so that packing and unpacking are not merely checked against each other.
TEST_F(Calibration, IdentityIsWrittenToTheInstrumentAndReadBack) {
    received();
    ASSERT_TRUE(writeSerialAndId(run, QStringLiteral("11"), QStringLiteral("251")));
    ASSERT_TRUE(writeDate(run, DateItem::Production, QDate(2023, 3, 7)));
    ASSERT_TRUE(writeDate(run, DateItem::Calibration, QDate(2024, 11, 30)));
    // The unit id is sent ahead of the serial number although the call names the serial first. The
    // pair is closed by a single D, while each date gets its own.
    EXPECT_EQ(received(),
              (QStringList{"EP 70000 00FB", "EP 70002 000B", "D", "EP 70004 2E67", "D", "EP 70006 317E", "D"}));
    EXPECT_EQ(peek(kUnitIdAddress, 2), 251u);
    EXPECT_EQ(peek(kSerialAddress, 2), 11u);
    EXPECT_EQ(peek(kProductionDateAddress, 2), 0x2E67u);
    // A date is packed as (year - 2000) * 512 + month * 32 + day, which leaves 5 bits for the day
    // and 4 for the month. For 2024-11-30 that is 12288 + 352 + 30 = 12670, the 317E in the log
    // above; 2023-03-07 gives 11776 + 96 + 7 = 2E67.
    EXPECT_EQ(peek(kCalibrationDateAddress, 2), 24u * 512 + 11 * 32 + 30);
    for (int item : {StartSerialAndId, StartProductionDate, StartCalibrationDate})
        EXPECT_TRUE(run.checkLists().checked(CheckList::Start, item)) << item;
    // Writing the identity must not tick the neighbouring item of the same list, since no defaults
    // were restored.
    EXPECT_FALSE(run.checkLists().checked(CheckList::Start, StartDefaults));

    Identity id;
    ASSERT_TRUE(readIdentity(run, &id));
    EXPECT_EQ(id.serial, quint16(11));
    EXPECT_EQ(id.unitId, quint16(251));
    EXPECT_EQ(unpackDate(*id.productionDate), QDate(2023, 3, 7));
    EXPECT_EQ(unpackDate(*id.calibrationDate), QDate(2024, 11, 30));
}

// A word holds at most 65535, so 123456 and 70000 are too large, and "x" is no number at all. In
// the last two cases the serial number is valid, yet it must not go out either: both texts have to
// be checked before the first write.
TEST_F(Calibration, SerialNumberThatDoesNotFitItsWordIsRefusedBeforeAnythingIsSent) {
    const std::uint32_t serialBefore = peek(kSerialAddress, 2), idBefore = peek(kUnitIdAddress, 2);
    received();
    struct Case {
        const char *serial, *unitId, *item;
    };
    // Each refusal has to name the field at fault, not just fail, so the expected item is part of
    // the case.
    for (const Case &c :
         {Case{"123456", "250", "EE_SERIAL"}, Case{"11", "70000", "EE_UNIT_ID"}, Case{"11", "x", "EE_UNIT_ID"}}) {
        const Result r = writeSerialAndId(run, QLatin1String(c.serial), QLatin1String(c.unitId));
        EXPECT_FALSE(r.ok) << c.serial;
        EXPECT_EQ(r.failedItems, QStringList{QLatin1String(c.item)});
        EXPECT_FALSE(r.error.isEmpty());
    }
    // The log was last emptied before the loop, so this one check covers all three refused calls.
    EXPECT_EQ(received(), QStringList());
    EXPECT_EQ(peek(kSerialAddress, 2), serialBefore);
    EXPECT_EQ(peek(kUnitIdAddress, 2), idBefore);
    EXPECT_FALSE(run.checkLists().checked(CheckList::Start, StartSerialAndId));
}

// The first restore establishes the baseline. The test then changes several places, calls without
// the confirmation to show that nothing happens, and restores again with it.
TEST_F(Calibration, EepromDefaultsRestoreTablesAndPolynomialsAndNeedTheConfirmation) {
    // The defaults as the instrument restores them, then changes to a factory word, a user word, the
    // VIS table and the local polynomial that a second restore must undo.
    ASSERT_TRUE(restoreEepromDefaults(run, true));
    // The first restore ticked items too. Clearing them makes the checks at the end prove that the
    // second restore ticks them.
    run.checkLists().untickAll();
    // The numeric value of an Access is its width in bytes, which is why the loops below pass it
    // to peek() as the byte count. Entry 150 of the VIS table lies 4 * 150 bytes in, as its
    // entries are longs.
    const struct {
        Access access;
        std::uint32_t address;
        std::uint32_t changed;
    } places[] = {{Access::Word, 0x70012, 1234},
                  {Access::Word, 0x57F12, 0x0200},
                  {Access::Long, kVisTable, 0x12345678},
                  {Access::Long, kVisTable + 4 * 150, 7}};
    std::vector<std::uint32_t> defaults;
    for (const auto &p : places)
        defaults.push_back(peek(p.address, static_cast<int>(p.access)));
    for (const auto &p : places) {
        // If a changed value happened to equal the default, the comparison after the restore would
        // pass without anything having been restored. The index comes from the position of `p`
        // within the array.
        ASSERT_NE(p.changed, defaults[static_cast<size_t>(&p - places)]);
        put(p.access, p.address, p.changed);
    }
    // This is the high long of slot 1, at 7FF30 + 8. With the low long still zero from the first
    // restore, the slot holds 4000000000000000, which is 2.0.
    put(Access::Long, 0x7FF38, 0x40000000); // local polynomial x -> 2x
    ASSERT_TRUE(writeSerialAndId(run, QStringLiteral("77"), QStringLiteral("250")));
    received();

    // A call without confirmation counts as a success that does nothing, so the result alone does
    // not tell whether defaults were restored.
    ASSERT_TRUE(restoreEepromDefaults(run, false));
    EXPECT_EQ(received(), QStringList()) << "no confirmation, nothing sent";
    EXPECT_EQ(peek(0x70012, 2), 1234u);

    const Result r = restoreEepromDefaults(run, true);
    ASSERT_TRUE(r) << r.text().toStdString();
    const QStringList sent = received();
    ASSERT_GE(sent.size(), 3);
    // Only these three have a fixed place at the start of the sequence. The polynomial writes are
    // looked up anywhere in the log, so their position may change without breaking the test.
    EXPECT_EQ(sent.mid(0, 3), (QStringList{"MD", "ED 3F", "RD"}));
    // EC takes the base address of a block, the slot number and the 64 bits of the double. Slot 1
    // of 7FF30 is thus the address 7FF38, and slot 2 of 7FF48 is 7FF58, the two places peeked at
    // below.
    EXPECT_TRUE(sent.contains(QStringLiteral("EC 7FF30 1 3FF0000000000000"))) << sent.join(u'|').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("EC 7FF48 2 3FF0000000000000"))) << sent.join(u'|').toStdString();
    for (size_t i = 0; i < std::size(places); ++i)
        EXPECT_EQ(peek(places[i].address, static_cast<int>(places[i].access)), defaults[i])
            << std::hex << places[i].address;
    EXPECT_EQ(peek(kSerialAddress, 2), 77u) << "the identity survives the defaults";
    EXPECT_EQ(peek(0x7FF30, 4), 0u); // local polynomial 0, 1, 0
    EXPECT_EQ(peek(0x7FF38, 4), 0x3FF00000u);
    EXPECT_EQ(peek(0x7FF58, 4), 0x3FF00000u); // peak polynomial 0, 0, 1
    EXPECT_EQ(peek(0x57F00 + 2 * 33, 2), 1u); // EE_SUBSTRATE
    // One restore ticks items in three different lists, because it resets the peak polynomial and
    // the Lumilass data along with the tables.
    EXPECT_TRUE(run.checkLists().checked(CheckList::Start, StartDefaults));
    EXPECT_TRUE(run.checkLists().checked(CheckList::White, WhitePeakPolyReset));
    EXPECT_TRUE(run.checkLists().checked(CheckList::Lumilass, LumilassReset));
}

// A set option clears its bit: true gives FFFE and false gives FFFF. The word occupies the top 16
// bits of slot 1, so after the command for base 7FF60 it is found at 7FF60 + 8 = 7FF68, and a
// two-byte peek is enough.
TEST_F(Calibration, IrMeasurementBitGoesIntoTheSlotInverted) {
    received();
    ASSERT_TRUE(writeConfigurationBits(run, {true}));
    EXPECT_EQ(received(), (QStringList{"EC 7FF60 1 FFFE000000000000", "D"}));
    EXPECT_EQ(peek(0x7FF68, 2), 0xFFFEu);
    ASSERT_TRUE(writeConfigurationBits(run, {false}));
    EXPECT_EQ(peek(0x7FF68, 2), 0xFFFFu);
}

// The cell carries its own mode, and the mode decides both the permitted range and the command
// used. The three cells cover a byte (white step), a long (VIS table) and a word (calibration
// data).
TEST_F(Calibration, SpectralEditorWritesByItsModeAndRefusesValuesWiderThanIt) {
    EepromImage image;
    const SpectralCell pixel5 = *spectralCell(image, ImageArea::WhiteIT, 5);
    const SpectralCell vis10 = *spectralCell(image, ImageArea::VIS, 10);
    const SpectralCell spwitmx = *spectralCell(image, ImageArea::CalData, 4);
    const std::uint32_t before = peek(whiteITAddress(5), 1);
    received();
    // 256 and 65536 are the first values beyond a byte and a word, and -1 is below the range of
    // the unsigned long. All three have to be turned down before any traffic.
    EXPECT_FALSE(putSpectralValue(run, image, pixel5, 256));
    EXPECT_FALSE(putSpectralValue(run, image, spwitmx, 65536));
    EXPECT_FALSE(putSpectralValue(run, image, vis10, -1));
    EXPECT_EQ(received(), QStringList());
    EXPECT_EQ(peek(whiteITAddress(5), 1), before);

    ASSERT_TRUE(putSpectralValue(run, image, pixel5, 0x0C));
    ASSERT_TRUE(putSpectralValue(run, image, vis10, 98765432));
    ASSERT_TRUE(putSpectralValue(run, image, spwitmx, 0xBEEF));
    // Width selects the command and the number of digits: Eb with 2, Ep with 8, EP with 4. Pixel 5
    // sits at 726B6 because the pixels run backwards within each long. VIS entry 10 is 40 bytes
    // into its table, and 98765432 is 05E30A78 in hex.
    EXPECT_EQ(received(), (QStringList{"Eb 726B6 0C", "Ep 72228 05E30A78", "EP 730B8 BEEF"}));
    EXPECT_EQ(peek(whiteITAddress(5), 1), 0x0Cu);
    EXPECT_EQ(peek(kVisTable + 40, 4), 98765432u);
    EXPECT_EQ(peek(0x730B8, 2), 0xBEEFu);
    // Read back by mode into the rows at their addresses.
    image.clearValues();
    std::uint32_t v = 0;
    ASSERT_TRUE(getSpectralValue(run, image, pixel5, &v));
    EXPECT_EQ(image.rows(ImageArea::WhiteIT)[5].value, 0x0Cu);
    // This cell is built from a bare address instead of an area and a row. The value must still
    // reach row 10, since (address - kVisTable) / 4 = 10.
    ASSERT_TRUE(getSpectralValue(run, image, SpectralCell{EEGridAddress, kVisTable + 40}, &v));
    EXPECT_EQ(image.rows(ImageArea::VIS)[10].value, 98765432u);
}

// Items in two lists are ticked beforehand, so that a connect which cleared just the first list
// would be noticed.
TEST_F(Calibration, ConnectUnticksEveryCheckListAndTakesTheTime) {
    run.checkLists().tick(CheckList::Start, StartDefaults);
    run.checkLists().tick(CheckList::Spectral, 7);
    ASSERT_TRUE(run.connect());
    EXPECT_FALSE(run.checkLists().checked(CheckList::Start, StartDefaults));
    EXPECT_FALSE(run.checkLists().checked(CheckList::Spectral, 7));
    // The five seconds leave room for a slow test machine, and the absolute value accepts a
    // difference in either direction.
    EXPECT_LE(std::abs(run.connectTime().secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(Calibration, ReadingEverythingFillsEveryRowWithTheInstrumentsImage) {
    // Distinct values where the defaults repeat themselves.
    put(Access::Long, kUV365HTable + 4 * 569, 0x01020304);
    // A table entry that shares its value with its neighbours would hide a read from the wrong
    // address. Here and in the lines around it, single entries get values of their own, which the
    // spot checks below look for.
    put(Access::Long, kUV365LTable + 4 * 101, 0xA0B0C0D0);
    put(Access::Long, kVisTable + 4 * 299, 99000000);
    put(Access::Byte, whiteITAddress(5), 0x0B);
    put(Access::Word, 0x730B8, 0x1234);
    put(Access::Word, kBase365Address, 0xFFFE);
    EepromImage image;
    QList<int> progress;
    QObject::connect(&run, &CalibrationRun::progressChanged, [&](int v, int) { progress << v; });
    const Result r = readEverything(run, image);
    ASSERT_TRUE(r) << r.text().toStdString();
    // Every row of every area must hold a value. ASSERT ends the test at the first gap, because
    // the checks further down dereference these values.
    for (int a = 0; a < kImageAreaCount; ++a)
        for (const ImageRow &row : image.rows(static_cast<ImageArea>(a)))
            ASSERT_TRUE(row.value) << EepromImage::areaName(static_cast<ImageArea>(a)).toStdString() << " "
                                   << row.name.toStdString();
    ASSERT_FALSE(progress.isEmpty());
    // Progress may repeat a value but must not go backwards, even where the read passes from one
    // area to the next.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Spot checks against the simulator's own image, and the rows that decode theirs.
    struct Spot {
        ImageArea area;
        int row;
    };
    for (const Spot &s : {Spot{ImageArea::User, 18}, Spot{ImageArea::Factory, 1}, Spot{ImageArea::Factory, 58},
                          Spot{ImageArea::CalData, 0}, Spot{ImageArea::CalData, 4}, Spot{ImageArea::UV365H, 569},
                          Spot{ImageArea::UV365L, 101}, Spot{ImageArea::VIS, 299}}) {
        const ImageRow &row = image.rows(s.area)[static_cast<size_t>(s.row)];
        // Address and width are taken from the row itself, so a row with a wrong address in the
        // image would be compared with the simulator at that same address; the fixed values
        // elsewhere in the test are the independent check.
        EXPECT_EQ(*row.value, peek(row.address, row.size)) << row.name.toStdString();
    }
    // A white step takes up the low four bits of its byte, so the simulator's byte is masked
    // before the comparison.
    for (int pixel : {0, 5, 287})
        EXPECT_EQ(*image.rows(ImageArea::WhiteIT)[static_cast<size_t>(pixel)].value,
                  peek(whiteITAddress(pixel), 1) & 0x0F)
            << pixel;
    EXPECT_EQ(*image.rows(ImageArea::WhiteIT)[5].value, 0x0Bu);
    // The word FFFE written above is read as a signed 16-bit number: 65534 - 65536 = -2.
    EXPECT_EQ(image.f365Offset, -2);
    EXPECT_EQ(image.sensorPolynomial.size(), 6);
    EXPECT_TRUE(run.checkLists().checked(CheckList::Sensor, SensorRead));
    // The UV rows are labelled with the sensor's wavelengths: row 0 is c0.
    EXPECT_EQ(image.rows(ImageArea::UV365H)[0].name.toDouble(),
              std::round(image.sensorPolynomial[0].toDouble() * 100) / 100);
}

// A complete read comes first, on purpose: only an image already full of values can show that a
// later failed read removes them instead of leaving them to pass for fresh ones.
TEST_F(Calibration, ValuesOfAnInstrumentThatFellSilentAreMarkedUnreadNotKept) {
    // Shortens the program's waiting times to a tenth, since this test runs into several
    // time-outs.
    link().setTimeScale(0.1);
    EepromImage image;
    ASSERT_TRUE(readEverything(run, image));
    // One read that times out marks its cell, the next one reads again.
    std::uint32_t v = 0;
    // The fault applies to one command, so the same read succeeds when repeated straight
    // afterwards.
    sim.control("fault noreply 1");
    EXPECT_FALSE(getTableWord(run, image, ImageArea::Factory, 1, &v));
    EXPECT_FALSE(image.rows(ImageArea::Factory)[1].value);
    ASSERT_TRUE(getTableWord(run, image, ImageArea::Factory, 1, &v));
    EXPECT_EQ(image.rows(ImageArea::Factory)[1].value, peek(kSerialAddress, 2));
    // A reply cut short confirms the read but lacks the digits: no value either.
    sim.control("fault truncate 1");
    const Result cut = getTableWord(run, image, ImageArea::Factory, 1, &v);
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.error.contains(QLatin1String("unreadable"))) << cut.error.toStdString();
    EXPECT_FALSE(image.rows(ImageArea::Factory)[1].value);

    // The instrument falls silent among the user words: what came stays, nothing after it shows the
    // values of the read before, and a few time-outs end the read instead of one per value.
    const QMetaObject::Connection c = QObject::connect(&run, &CalibrationRun::progressChanged, [&](int value, int) {
        // The handler runs in the middle of readEverything(). It only writes the fault line to the
        // simulator's input and does not wait for an answer there. At a progress of 10 the read
        // has done the polynomial and some of the 35 user words.
        if (value == 10)
            sim.process.write("fault noreply 100000\n");
    });
    QElapsedTimer t;
    t.start();
    Result r = readEverything(run, image);
    // Without this the handler would stay connected for the second silent read below.
    QObject::disconnect(c);
    EXPECT_FALSE(r.ok);
    // Silence is reported as an error and not as a stop; callers can tell a dead instrument from a
    // user's request.
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(r.error.contains(QLatin1String("does not answer"))) << r.error.toStdString();
    // The image has hundreds of values, so one time-out for each would go far beyond this limit
    // even with shortened waits.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_TRUE(image.rows(ImageArea::User)[0].value);
    for (ImageArea area :
         {ImageArea::Factory, ImageArea::CalData, ImageArea::UV365H, ImageArea::VIS, ImageArea::WhiteIT})
        for (const ImageRow &row : image.rows(area))
            ASSERT_FALSE(row.value) << row.name.toStdString();
    EXPECT_FALSE(image.f365Offset);

    // Silent from the start: the connect finds no instrument and every value stays unread.
    r = readEverything(run, image);
    EXPECT_FALSE(r.ok);
    // Unlike the check before, this one includes the user words: those that had arrived in the
    // interrupted read have to be gone as well.
    for (int a = 0; a < kImageAreaCount; ++a)
        for (const ImageRow &row : image.rows(static_cast<ImageArea>(a)))
            ASSERT_FALSE(row.value) << row.name.toStdString();
}

// The stop is requested from inside the read, through its own progress signal, so it takes effect
// at a known value: 1 + 35 + 4 = 40.
TEST_F(Calibration, StopEndsTheReadAtOnceAndSendsNothingMore) {
    EepromImage image;
    const int stopAt = 40; // the polynomial, the 35 user words and four factory words
    QElapsedTimer sinceStop;
    QObject::connect(&run, &CalibrationRun::progressChanged, [&](int v, int) {
        if (v == stopAt) {
            run.stop();
            sinceStop.start();
        }
    });
    received();
    const Result r = readEverything(run, image);
    EXPECT_TRUE(r.stopped) << r.text().toStdString();
    // The clock starts at the stop request, so this limits the time from the request to the return
    // of readEverything().
    EXPECT_LT(sinceStop.elapsed(), 500);
    const auto &factory = image.rows(ImageArea::Factory);
    // The fourth factory word (row 3) was complete when the stop came and is kept, while row 4 was
    // never asked for.
    EXPECT_TRUE(factory[3].value);
    EXPECT_FALSE(factory[4].value);
    const QStringList sent = received();
    // User words lie at 57F00 and up, so the prefix 70 counts factory reads alone, and there must
    // be exactly four.
    EXPECT_EQ(sent.filter(QRegularExpression(QStringLiteral("^EG 70"))).size(), 4) << sent.join(u'|').toStdString();
    EXPECT_TRUE(sent.filter(QRegularExpression(QStringLiteral("^Er "))).isEmpty());
}

// Four pixels share one long, so changing a step means reading the long, replacing one byte and
// writing it back. The three neighbours must come through unchanged.
TEST_F(Calibration, WriteITChangesOnlyItsPixelsStepAndReadsTheWholeTableBack) {
    put(Access::Long, itLongAddress(6), 0x0A0B0C0D);
    EepromImage image;
    received();
    ASSERT_TRUE(writeITStep(run, image, 6, 5));
    EXPECT_EQ(received(), (QStringList{"Eg 726B4", "Ep 726B4 0A050C0D"}));
    // Within a long the lowest pixel is the last byte: in 0A0B0C0D pixel 4 is 0D, 5 is 0C, 6 is 0B
    // and 7 is 0A. Setting pixel 6 to 5 therefore turns 0B into 05.
    EXPECT_EQ(peek(itLongAddress(6), 4), 0x0A050C0Du);
    EXPECT_EQ(peek(whiteITAddress(6), 1), 5u);
    EXPECT_EQ(image.rows(ImageArea::WhiteIT)[6].value, 5u);
    // Starts at a value no step can have, so a read that succeeds without filling it in would
    // show.
    int step = -1;
    ASSERT_TRUE(readITStep(run, image, 6, &step));
    EXPECT_EQ(step, 5);

    // "CheckIT": every pixel from its long, and the integration-time curve of the link chart.
    put(Access::Long, itLongAddress(8), 0x0F0A0503);
    ASSERT_TRUE(readITTable(run, image));
    const auto &rows = image.rows(ImageArea::WhiteIT);
    for (int p = 0; p < kWhiteITPixels; ++p)
        ASSERT_EQ(rows[static_cast<size_t>(p)].value, peek(whiteITAddress(p), 1) & 0x0F) << p;
    // The long 0F0A0503 holds pixels 8 to 11 from its last byte to its first: 3, 5, 10, 15.
    EXPECT_EQ(rows[8].value, 3u);
    EXPECT_EQ(rows[11].value, 15u);
    // The curve is looked up from the end of the series list, as the last but one. Adding another
    // series to this chart after it would make this line pick the wrong one.
    const ChartSeries &curve = session().RSChart.series(session().RSChart.seriesCount() - 2);
    ASSERT_EQ(curve.points.size(), kWhiteITPixels);
    // Each point has the pixel as x and the step as y, so pixel 9 of the long above gives (9, 5).
    EXPECT_EQ(curve.points[9], QPointF(9, 5));
}

// Regression: a long whose read timed out was written back with the stale reply's bytes.
TEST_F(Calibration, WriteITWhoseLongIsNotReadWritesNothing) {
    // Keeps the one deliberate time-out below short.
    link().setTimeScale(0.1);
    put(Access::Long, itLongAddress(6), 0x0A0B0C0D);
    EepromImage image;
    received();
    sim.control("fault noreply 1");
    const Result r = writeITStep(run, image, 6, 5);
    EXPECT_FALSE(r.ok);
    // The read went out and got no answer, and no Ep follows it. Without the old long the three
    // neighbouring bytes are unknown, so there is nothing correct to write.
    EXPECT_EQ(received(), QStringList{"Eg 726B4"});
    EXPECT_EQ(peek(itLongAddress(6), 4), 0x0A0B0C0Du);
    EXPECT_FALSE(image.rows(ImageArea::WhiteIT)[6].value);
    // A step wider than its nibble is refused before anything is sent.
    EXPECT_FALSE(writeITStep(run, image, 6, 16));
    // The check on the log above emptied it, so this sees the refused step of 16 alone.
    EXPECT_TRUE(received().isEmpty());
}

// Regression: the late reply of a read that timed out was taken for the next read's reply, so WriteIT
// wrote pixel 0..3's bytes into pixel 4..7's long and a read-out showed the neighbour's value.
TEST_F(Calibration, LateReplyOfATimedOutReadIsNeverTakenForTheNextRead) {
    // The two longs have no byte in common, so a reply used for the wrong one shows up in the
    // result: taking 01020304 for the second long would write 01050304 to it.
    put(Access::Long, itLongAddress(0), 0x01020304);
    put(Access::Long, itLongAddress(6), 0x0A0B0C0D);
    EepromImage image;
    int step = -1;
    sim.control("fault stall 1300"); // the reply for 726B0 comes after its read gave up
    EXPECT_FALSE(readITStep(run, image, 0, &step).ok);
    // Sent while the reply to the earlier read is still outstanding. The write is built on a read
    // of its own, so it succeeds only if that late reply is discarded.
    ASSERT_TRUE(writeITStep(run, image, 6, 5));
    EXPECT_EQ(peek(itLongAddress(6), 4), 0x0A050C0Du);
    EXPECT_EQ(peek(itLongAddress(0), 4), 0x01020304u);

    std::uint32_t v = 0;
    sim.control("fault stall 1300");
    // The same situation for words: the late unit id must not be returned as the serial number.
    EXPECT_FALSE(readValue(link(), Access::Word, 0x70000, &v, QStringLiteral("EE_UNIT_ID")).ok);
    ASSERT_TRUE(readValue(link(), Access::Word, 0x70002, &v, QStringLiteral("EE_SERIAL")).ok);
    EXPECT_EQ(v, peek(0x70002, 2));
}

// A fixture of its own because the simulator needs extra arguments here, which the base class
// takes in its constructor. It has none of the EEPROM helpers of the other fixture.
class CalibrationLanguages : public SimSessionTest {
protected:
    CalibrationLanguages() : SimSessionTest({QStringLiteral("--reconnect-ms"), QStringLiteral("300")}) {}
    // The shipped standard files in the session's program folder.
    bool copyStandardFiles() {
        // homedir() must end with a separator, as the folder name is appended directly.
        const QString folder = session().homedir() + QStringLiteral("Sprachen/");
        if (!QDir().mkpath(folder))
            return false;
        // QFile::copy() does not overwrite, so a file already present in the target folder makes
        // this return false, just as a missing source does.
        for (const QString &name : config::standardLanguageFiles())
            if (!QFile::copy(QStringLiteral(ORBANE_SOURCE_DIR "/data/Sprachen/") + name, folder + name))
                return false;
        return true;
    }
    CalibrationRun run{session()};
};

TEST_F(CalibrationLanguages, FourFilesGoIntoTheirSpacesAndSpaceOneIsShown) {
    ASSERT_TRUE(copyStandardFiles());
    QStringList steps;
    QObject::connect(&run, &CalibrationRun::statusChanged, [&](const QString &s) { steps << s; });
    const Result r = loadLanguages(run);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    // Fixes the order as well as the names, since the position of a file decides which space it
    // goes into.
    EXPECT_EQ(steps.filter(QStringLiteral("Speicherbereich")),
              (QStringList{"English in Speicherbereich 1...", "Deutsch in Speicherbereich 2...",
                           "Francais in Speicherbereich 3...", "Italiano in Speicherbereich 4..."}));
    EXPECT_TRUE(steps.filter(QRegularExpression(QStringLiteral("^Sprachen geladen in \\d+\\.\\d{3}sec\\.$"))).size() ==
                1)
        << steps.join(u'|').toStdString();
    for (int space = 1; space <= 4; ++space) {
        const QByteArray text = sim.control("text " + QByteArray::number(space));
        EXPECT_TRUE(text.contains("ok text " + QByteArray::number(space) + " table 0,")) << text.constData();
    }
    const QStringList sent = sim.received();
    EXPECT_TRUE(sent.contains(QStringLiteral("EP 57F06 0001"))) << sent.join(u'|').toStdString();
    // Everything from this write to the end of the log is compared, so selecting space 1 has to be
    // the last thing done, after all four texts have been loaded.
    EXPECT_EQ(sent.mid(sent.indexOf(QStringLiteral("EP 57F06 0001"))), (QStringList{"EP 57F06 0001", "ER", "D"}));
    const QByteArray language = sim.control("peek 57f06 2");
    EXPECT_EQ(language.mid(language.indexOf("ok peek")).trimmed().split(' ').value(3).toUInt(nullptr, 16), 1u)
        << language.constData();
    EXPECT_TRUE(run.checkLists().checked(CheckList::Start, StartLanguages));
}

// The missing file is the one for the last space. An empty log therefore shows that all files are
// looked at before the first is sent, and the instrument never ends up with part of the languages.
TEST_F(CalibrationLanguages, MissingFileSendsNothing) {
    ASSERT_TRUE(copyStandardFiles());
    ASSERT_TRUE(QFile::remove(session().homedir() + QStringLiteral("Sprachen/Italiano.txt")));
    sim.received();
    const Result r = loadLanguages(run);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QLatin1String("Italiano.txt"))) << r.error.toStdString();
    EXPECT_TRUE(sim.received().isEmpty());
    EXPECT_FALSE(run.checkLists().checked(CheckList::Start, StartLanguages));
}

TEST_F(Calibration, SensorPolynomialIsWrittenSlotBySlotAndReadBackThroughTheListing) {
    // Taken in advance because the rows left empty below must keep exactly these bits.
    std::uint64_t before[kSensorPolyRows];
    for (int r = 0; r < kSensorPolyRows; ++r)
        before[r] = sensorSlotBits(r);
    const double values[kSensorPolyRows] = {1.0, 0, -0.0012, 2.5e-7, 0, 301.75};
    // The cells are text as a user types it: a decimal comma is accepted like a point, and an
    // empty cell or one with just a blank means "leave this slot alone". The zeros at 1 and 4 in
    // `values` are placeholders and are not expected in the instrument.
    link().polynomials().sensor = {"1.0", "", "-0,0012", "2.5e-7", " ", "301.75"};
    QStringList status;
    QObject::connect(&run, &CalibrationRun::statusChanged, [&](const QString &t) { status << t; });
    received();
    const Result w = writeSensorPolynomial(run);
    ASSERT_TRUE(w) << w.text().toStdString();
    // Empty rows are not sent; 1.0 goes as its IEEE 754 bit pattern.
    const QStringList sent = received();
    ASSERT_EQ(sent.size(), 4) << sent.join(u'|').toStdString();
    EXPECT_EQ(sent[0], QStringLiteral("EC 7FF00 0 3FF0000000000000"));
    for (int r : {0, 2, 3, 5}) {
        EXPECT_EQ(sensorSlotBits(r), bitsOf(values[r])) << r;
        EXPECT_TRUE(status.contains(QStringLiteral("Hamamatsu Wellenlängenpolynom %1: %2...")
                                        .arg(r)
                                        .arg(QString::number(values[r], 'g', QLocale::FloatingPointShortest))))
            << status.join(u'|').toStdString();
    }
    EXPECT_EQ(sensorSlotBits(1), before[1]);
    EXPECT_EQ(sensorSlotBits(4), before[4]);
    EXPECT_EQ(status.last(), QStringLiteral("Hamamatsu Wellenlängenpolynom fertig beschrieben."));
    EXPECT_TRUE(run.checkLists().checked(CheckList::Sensor, SensorWritten));

    // Read back: every row shows what the instrument holds, the rows not written included.
    link().polynomials().sensor = QStringList(QList<QString>(kSensorPolyRows, QStringLiteral("stale")));
    ASSERT_TRUE(readSensorPolynomial(run));
    EXPECT_TRUE(run.checkLists().checked(CheckList::Sensor, SensorRead));
    for (int r = 0; r < kSensorPolyRows; ++r) {
        // Rows 1 and 4 were not written, so their expected value is rebuilt from the bits saved at
        // the start.
        double expected = 0;
        if (r == 1 || r == 4)
            std::memcpy(&expected, &before[r], sizeof expected);
        else
            expected = values[r];
        // The listing carries decimal text, so an exact comparison is not possible. The tolerance
        // is relative for large values and has a floor for small ones: about 3e-9 for 301.75, but
        // 1e-11 for 2.5e-7.
        EXPECT_NEAR(GetVal(link().polynomials().sensor[r]), expected, 1e-11 * std::max(1.0, std::abs(expected))) << r;
    }

    // A listing that does not come leaves the rows empty, never the values of the read before.
    link().setTimeScale(0.1);
    sim.control("fault noreply 1");
    EXPECT_FALSE(readSensorPolynomial(run).ok);
    EXPECT_EQ(link().polynomials().sensor, QStringList(QList<QString>(kSensorPolyRows)));
}

TEST_F(Calibration, SensorDefaultRestoresTheSensorMakersPolynomial) {
    link().polynomials().sensor = {"290", "2.5", "0.001", "1e-9", "-1e-12", "3e-15"};
    ASSERT_TRUE(writeSensorPolynomial(run));
    // Confirms that each slot differs from its default first, otherwise the comparison after the
    // restore could pass with nothing done.
    for (int r = 0; r < kSensorPolyRows; ++r)
        ASSERT_NE(sensorSlotBits(r), bitsOf(sim::kDefaultSensorPoly[static_cast<size_t>(r)])) << r;
    received();
    const Result d = restoreSensorPolynomialDefault(run);
    ASSERT_TRUE(d) << d.text().toStdString();
    // The instrument restores the six coefficients itself on a single command; no slot is written
    // from here.
    EXPECT_EQ(received(), QStringList{QStringLiteral("ED 40")});
    for (int r = 0; r < kSensorPolyRows; ++r)
        EXPECT_EQ(sensorSlotBits(r), bitsOf(sim::kDefaultSensorPoly[static_cast<size_t>(r)])) << r;
}

TEST_F(Calibration, StopDuringTheSensorWriteLeavesExactlyTheSlotsWrittenSoFar) {
    std::uint64_t before[kSensorPolyRows];
    for (int r = 0; r < kSensorPolyRows; ++r)
        before[r] = sensorSlotBits(r);
    // All six cells are filled, so a write that ignored the stop would change slots 3 to 5 and be
    // caught below.
    const QStringList cells{"280.5", "2.25", "-0.5", "0.125", "-1e-10", "7e-14"};
    link().polynomials().sensor = cells;
    // Stopped while slot 2 waits for its confirmation or pauses after it.
    QObject::connect(&run, &CalibrationRun::statusChanged, [&](const QString &t) {
        // The zero timer puts the stop off until the event loop runs again, which happens while
        // the write waits. Calling stop() directly would act inside the status signal, before the
        // write had gone on with slot 2.
        if (t.startsWith(QStringLiteral("Hamamatsu Wellenlängenpolynom 2:")))
            QTimer::singleShot(0, &run, [&] { run.stop(); });
    });
    received();
    QElapsedTimer t;
    t.start();
    const Result r = writeSensorPolynomial(run);
    EXPECT_TRUE(r.stopped) << r.text().toStdString();
    EXPECT_LT(t.elapsed(), 2000);
    // Slot 2 was sent before the stop; its command may still be on its way to the simulator.
    QStringList sent;
    // Each call to received() empties the log, so the pieces are collected. The result of the wait
    // is not checked here, as the exact count after it fails for too few commands and for too
    // many.
    spinUntil([&] {
        sent += received();
        return sent.size() >= 3;
    });
    ASSERT_EQ(sent.size(), 3) << sent.join(u'|').toStdString();
    // Slots 0 to 2 hold the new values and 3 to 5 their old bits: a stop neither undoes nor
    // completes the polynomial.
    for (int s = 0; s < kSensorPolyRows; ++s)
        EXPECT_EQ(sensorSlotBits(s), s <= 2 ? bitsOf(GetVal(cells[s])) : before[s]) << s;
    EXPECT_FALSE(run.checkLists().checked(CheckList::Sensor, SensorWritten));
}

// orbane-cli calibrate against the same simulator.
class CalibrateCli : public Calibration {
protected:
    // The base class has to open the session first, and then the port is released. peek() and
    // received() still work because they use the control channel, but put() needs the link that is
    // closed here.
    void SetUp() override {
        Calibration::SetUp();
        link().closePort(); // the command line opens the port itself
    }
    CliRun calibrate(const QStringList &args) {
        return cli(QStringList{QStringLiteral("--port"), sim.link, QStringLiteral("calibrate")} + args,
                   port.home.path());
    }
};

TEST_F(CalibrateCli, IdentityWritesWhatIsGivenAndPrintsWhatTheInstrumentHolds) {
    // The unit id is deliberately left out, to show that it is read from the instrument and not
    // overwritten.
    CliRun r = calibrate({"identity", "--serial", "11", "--production-date", "2023-03-07"});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("serial=00011\n")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("unit-id=250\n")) << r.out.constData(); // kept as the instrument had it
    EXPECT_TRUE(r.out.contains("production-date=2023-03-07\n")) << r.out.constData();
    // Progress goes to standard error and the values to standard output, so a script can read the
    // values without filtering. The serial number is padded to five digits there, 11 becoming
    // 00011.
    EXPECT_TRUE(r.err.contains("SET SN+ID")) << r.err.constData();
    EXPECT_EQ(peek(kSerialAddress, 2), 11u);
    received();
    r = calibrate({"identity", "--serial", "123456"});
    // Status 2 stands for a refused call, as opposed to 3 for a failure or a stop during the work.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("123456"));
    EXPECT_EQ(received(), QStringList());
    EXPECT_EQ(calibrate({"defaults"}).code, 2) << "no confirmation";
    EXPECT_EQ(received(), QStringList());
}

TEST_F(CalibrateCli, EepromReadWritesEveryRowAndCtrlCStopsIt) {
    const QString out = port.home.filePath(QStringLiteral("image.txt"));
    CliRun r = calibrate({"eeprom-read", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Trimming removes the final line break, which would otherwise count as one more, empty, row.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    EXPECT_EQ(lines.size(), EepromImage().rowCount());
    EXPECT_FALSE(lines.join('\n').contains("not read"));
    const QByteArray serial = QByteArray::number(peek(kSerialAddress, 2));
    // The fields are separated by tabs: area, name, address in hex, width in bytes, then the value
    // in decimal and again as four upper-case hex digits.
    EXPECT_TRUE(lines.contains("EEPROM\tEE_SERIAL\t70002\t2\t" + serial + "\t" +
                               QByteArray::number(peek(kSerialAddress, 2), 16).rightJustified(4, '0').toUpper()));
    EXPECT_GE(r.err.count('\n'), 5) << "a line per step";

    // Ctrl+C while it reads: the command ends at once with status 3 and says it stopped.
    QProcess p;
    p.setProgram(QStringLiteral(ORBANE_CLI_EXE));
    p.setArguments({QStringLiteral("--home"), port.home.path(), QStringLiteral("--port"), sim.link,
                    QStringLiteral("calibrate"), QStringLiteral("eeprom-read")});
    p.start();
    QByteArray err;
    // The signal must arrive while the read is under way. The area name on standard error is the
    // sign of that; signalling right after the start could hit the program before it is ready for
    // it.
    ASSERT_TRUE(spinUntil([&] {
        err += p.readAllStandardError();
        return err.contains("UEEPROM");
    }));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_LT(t.elapsed(), 1500);
    // A normal exit shows that the program handled the signal itself; the default action of SIGINT
    // would count as a crash here.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 3);
    err += p.readAllStandardError();
    EXPECT_TRUE(err.contains("stopped")) << err.constData();
}

TEST_F(CalibrateCli, SensorPolyWritesTheGivenCoefficientsAndPrintsWhatTheInstrumentHolds) {
    // The "--" ends the options, so that "-0.0012" is taken as a coefficient. "300,5" checks that
    // the decimal comma works on the command line too.
    CliRun r = calibrate({"sensor-poly", "write", "--", "300,5", "2.125", "-0.0012", "0", "0", "1e-15"});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const double values[] = {300.5, 2.125, -0.0012, 0, 0, 1e-15};
    for (int k = 0; k < kSensorPolyRows; ++k) {
        // A given 0 is a value and is written, in contrast to an empty cell, which leaves its slot
        // untouched.
        EXPECT_EQ(sensorSlotBits(k), bitsOf(values[k])) << k;
        EXPECT_TRUE(r.out.contains(QStringLiteral("c%1=").arg(k).toLatin1())) << r.out.constData();
    }
    EXPECT_TRUE(r.out.contains("c0=300.5\n")) << r.out.constData();
    EXPECT_TRUE(r.err.contains("Hamamatsu Wellenlängenpolynom fertig beschrieben.")) << r.err.constData();

    // A coefficient that is not a number sends nothing; the default needs its confirmation.
    received();
    EXPECT_EQ(calibrate({"sensor-poly", "write", "1", "2", "x3", "4", "5", "6"}).code, 2);
    EXPECT_EQ(calibrate({"sensor-poly", "default"}).code, 2);
    EXPECT_EQ(received(), QStringList());
}

TEST_F(CalibrateCli, SensorPolyRefusesInfiniteCoefficientsAndFailsOnRowsNotRead) {
    // "1e999" has the form of a number but would be written as +inf.
    QFile paste(port.home.path() + QStringLiteral("/cells.txt"));
    ASSERT_TRUE(paste.open(QIODevice::WriteOnly));
    paste.write("290\t2,5\t1e999\n");
    paste.close();
    received();
    // The largest double is about 1.8e308, so 1e999 overflows although it is well formed. Checking
    // the form alone would let it through.
    EXPECT_EQ(calibrate({"sensor-poly", "write", "1", "2", "1e999", "4", "5", "6"}).code, 2);
    EXPECT_EQ(calibrate({"sensor-poly", "paste", paste.fileName()}).code, 2);
    EXPECT_EQ(received(), QStringList());

    // A listing row with garbage in its value, or cut short, is not read and is not shown as a value.
    for (const char *fault : {"fault spoil SENSOR 1", "fault cut SENSOR 1"}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(sim.control(fault).contains("ok"));
        const CliRun r = calibrate({"sensor-poly", "read"});
        // One bad row makes the command fail, but the rows that were read are still printed, which
        // the c5 checks below confirm.
        EXPECT_EQ(r.code, 3) << r.err.constData();
        EXPECT_TRUE(r.out.contains("c0=not read\n")) << r.out.constData();
        EXPECT_TRUE(r.out.contains("c5=")) << r.out.constData();
        EXPECT_FALSE(r.out.contains("c5=not read")) << r.out.constData();
        EXPECT_TRUE(r.err.contains("row 0 not read")) << r.err.constData();
    }
    // Each fault was good for one listing, so a read without one must succeed again.
    EXPECT_EQ(calibrate({"sensor-poly", "read"}).code, 0);
}

} // namespace
