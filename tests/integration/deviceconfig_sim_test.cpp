// The configuration window's device sequences against orbane-sim: read-all, grids written with the
// window's clamps, the spectral settings behind the service password, word-by-word re-reads and an
// instrument pulled out in the middle.

#include "sessionfixture.h"

#include "config/userprocedures.h"
#include "link/commands.h"
#include "link/eeprommap.h"

#include <QElapsedTimer>

using namespace orbane;
using namespace orbane::link;
using orbane::config::GridItem;

namespace {

class DeviceConfig : public SimSessionTest {
protected:
    // The word the simulator holds, read with a fresh "EG" into a cleared image place.
    std::optional<int> simWord(int item) {
        ORBANE.USEREE.set(item, std::int16_t(-12345));
        if (!link().readUserWord(item))
            return std::nullopt;
        return ORBANE.USEREE[item];
    }
    std::optional<config::WavelengthCalibration> simCalibration() {
        config::SpectralState s;
        config::readSpectral(link(), &s);
        return s.calibration;
    }
    Result run(const std::function<Result()> &body) {
        return session().run(QStringLiteral("test"), [&](session::Procedure &) { return body(); });
    }
};

TEST_F(DeviceConfig, ReadAllFillsEveryElementAndTheCalibrationFromTheSimulator) {
    // A distinct word in every place the window shows, and a known wavelength calibration.
    for (int i = 0; i <= EE_SUBSTRATE; ++i) {
        ORBANE.USEREE.set(i, std::int16_t(0x0100 + i));
        ASSERT_TRUE(link().writeUserWord(i)) << SUSEREEPROM[size_t(i)];
    }
    ASSERT_TRUE(link().RSSendWaitStr(cmd::frame("EH2"), QStringLiteral("Wavelength calibration"), 2000));
    resetDeviceState();
    config::SpectralState s;
    const Result r = run([&] { return config::readAll(link(), &s); });
    ASSERT_TRUE(r) << r.text().toStdString();
    for (int i = 0; i <= EE_SUBSTRATE; ++i)
        EXPECT_EQ(ORBANE.USEREE[i], 0x0100 + i) << SUSEREEPROM[size_t(i)];
    ASSERT_TRUE(s.calibration);
    EXPECT_EQ(s.calibration->reference, 0);
    EXPECT_EQ(s.calibration->fitting, 1);
}

TEST_F(DeviceConfig, PeakGridWrittenArrivesWithTheClamps) {
    const char *cells[] = {"200", "950nm", "9", "350nm", "351,4", "2.5nm", "2", "0", "0.01", "1,25", "0.004", "20nm"};
    const int stored[] = {310, 880, 5, 350, 351, 2, 5, 5, 5, 12, 4, 20};
    const QList<GridItem> rows = config::gridRows(config::Grid::Peak);
    ASSERT_EQ(rows.size(), 12);
    for (int r = 0; r < 12; ++r)
        ORBANE.USEREE.set(rows[r].item, config::storedValue(rows[r], QString::fromLatin1(cells[r])));
    ASSERT_TRUE(run([&] { return link().WritePeakValues(); }));
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(simWord(rows[r].item), stored[r]) << SUSEREEPROM[size_t(rows[r].item)] << " " << cells[r];
}

TEST_F(DeviceConfig, WrongPasswordWritesNothingButReadsTheSpectralPageBack) {
    const auto before = simCalibration();
    ASSERT_TRUE(before);
    const auto wlres = simWord(EE_WLRES), substrate = simWord(EE_SUBSTRATE);
    ASSERT_TRUE(wlres && substrate);
    ORBANE.USEREE.set(EE_WLRES, std::int16_t(1 - *wlres));
    ORBANE.USEREE.set(EE_SUBSTRATE, std::int16_t(1 - *substrate));
    const int other = config::spectralCode(1 - before->reference, 1 - before->fitting);
    config::SpectralState s;
    const Result refused = run([&] { return config::writeSpectralSettings(link(), other, false, &s); });
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("password")));
    // Read back: the image and the groups show the instrument's values again.
    EXPECT_EQ(ORBANE.USEREE[EE_WLRES], *wlres);
    EXPECT_EQ(ORBANE.USEREE[EE_SUBSTRATE], *substrate);
    ASSERT_TRUE(s.calibration);
    EXPECT_EQ(s.calibration->reference, before->reference);
    EXPECT_EQ(simWord(EE_WLRES), wlres);

    // With the password the same settings arrive.
    ORBANE.USEREE.set(EE_WLRES, std::int16_t(1 - *wlres));
    ORBANE.USEREE.set(EE_SUBSTRATE, std::int16_t(1 - *substrate));
    const Result written = run([&] { return config::writeSpectralSettings(link(), other, true, &s); });
    ASSERT_TRUE(written) << written.text().toStdString();
    EXPECT_EQ(simWord(EE_WLRES), 1 - *wlres);
    EXPECT_EQ(simWord(EE_SUBSTRATE), 1 - *substrate);
    ASSERT_TRUE(s.calibration);
    EXPECT_EQ(config::spectralCode(s.calibration->reference, s.calibration->fitting), other);
}

TEST_F(DeviceConfig, ReadUDefaultsStoresNoWordFromAReplyThatIsNotOne) {
    for (int i = EE_PEAKMINDISTANCE; i <= EE_SUBSTRATE; ++i)
        ORBANE.USEREE.set(i, std::int16_t(-7));
    sim.control("fault truncate 1"); // the first "EE_GET" reply arrives cut before its word
    const Result r = run([&] { return config::ReadUDefaults(link()); });
    EXPECT_FALSE(r);
    EXPECT_EQ(r.failedItems, QStringList{QStringLiteral("EE_PEAKMINDISTANCE")});
    EXPECT_EQ(ORBANE.USEREE[EE_PEAKMINDISTANCE], -7);
    for (int i = EE_PEAKMINWIDTH; i <= EE_SUBSTRATE; ++i)
        EXPECT_NE(ORBANE.USEREE[i], -7) << SUSEREEPROM[size_t(i)];
}

TEST_F(DeviceConfig, InstrumentPulledOutDuringReadAllIsAClearFailure) {
    sim.control("fault disconnect 3"); // three FCON lines, then the cable is gone
    config::SpectralState s;
    QElapsedTimer t;
    t.start();
    const Result r = run([&] { return config::readAll(link(), &s); });
    EXPECT_LT(t.elapsed(), 4000); // the loss ends the wait at once
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.failedItems.isEmpty());
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(link().isOpen());
    EXPECT_FALSE(s.calibration);
}

} // namespace
