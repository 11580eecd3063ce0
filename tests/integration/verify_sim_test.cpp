// Verification against orbane-sim: a target recorded on one simulated instrument passes on it and fails
// on one whose wavelength scale is off; the instrument's own peak search and spectral settings come
// back exactly; the target file holds what was measured; the command line's verdict and exit status.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "config/userprocedures.h"
#include "link/commands.h"
#include "link/eeprommap.h"
#include "verify/historystore.h"
#include "verify/verifyprocedures.h"

#include <QDir>
#include <QElapsedTimer>

using namespace orbane;
using namespace orbane::link;
using namespace orbane::verify;

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class VerifySim : public SimSessionTest {
protected:
    VerifySim() : SimSessionTest({QStringLiteral("--sample"), QStringLiteral("target")}) {}

    void SetUp() override {
        SimSessionTest::SetUp();
        // The instrument's pauses (battery, LED, between measurements) shortened alike.
        link().setTimeScale(0.2);
    }

    // Connects, reads the target (if given) and measures F256, F365 and VIS into v.
    void verifyAll(Verification &v, const QString &target = QString()) {
        const Result c = connectForVerification(session(), v);
        ASSERT_TRUE(c.ok) << c.text().toStdString();
        if (!target.isEmpty()) {
            ASSERT_TRUE(v.ReadVerifyXML(target).ok);
        }
        session::Procedure p(QStringLiteral("all"));
        const Result m = measureAllVerification(session(), v, p);
        ASSERT_TRUE(m.ok) << m.text().toStdString();
    }

    // The words and the calibration the simulator holds, read back with fresh reads.
    struct DeviceSettings {
        std::array<std::int16_t, kPeakConfigWords> peaks{};
        std::int16_t resolution = 0, substrate = 0;
        int reference = -1, fitting = -1;
        bool operator==(const DeviceSettings &o) const {
            return peaks == o.peaks && resolution == o.resolution && substrate == o.substrate &&
                   reference == o.reference && fitting == o.fitting;
        }
    };
    DeviceSettings deviceSettings() {
        DeviceSettings d;
        session().run(QStringLiteral("read back"), [&](session::Procedure &) {
            for (int i = EE_FIRSTPEAK; i <= EE_WLRES + 2; ++i)
                ORBANE.USEREE.set(i, std::int16_t(-4321));
            Result r = link().GetPeakValues();
            config::SpectralState s;
            r.add(config::readSpectral(link(), &s));
            EXPECT_TRUE(r.ok) << r.text().toStdString();
            for (int k = 0; k < kPeakConfigWords; ++k)
                d.peaks[size_t(k)] = ORBANE.USEREE[EE_FIRSTPEAK + k];
            d.resolution = ORBANE.USEREE[EE_WLRES];
            d.substrate = ORBANE.USEREE[EE_SUBSTRATE];
            if (s.calibration) {
                d.reference = s.calibration->reference;
                d.fitting = s.calibration->fitting;
            }
            return r;
        });
        return d;
    }
};

TEST_F(VerifySim, ATargetPassesOnItsInstrumentAndFailsWhereTheWavelengthScaleIsOff) {
    const QString fn = targetFilePath(port.home.path(), targetSerial(QStringLiteral("123")));
    {
        Verification reference;
        verifyAll(reference);
        // Two peaks of the target in wavelength order, colour values of all three modes.
        EXPECT_NEAR(reference.PeakGrid365.cell(2, 1).toInt(), 470, 3);
        EXPECT_NEAR(reference.PeakGrid365.cell(2, 3).toInt(), 560, 3);
        EXPECT_NEAR(reference.PeakGrid256.cell(2, 1).toInt(), 470, 3);
        for (int led = 0; led < 3; ++led)
            EXPECT_FALSE(reference.grid(led).cell(2, led == 2 ? 1 : 5).isEmpty()) << "no colour record for " << led;
        EXPECT_EQ(reference.ResChart.series(0).title, QStringLiteral("UV256")) << "the chart keeps its series titles";
        EXPECT_EQ(reference.ResChart.series(2).title, QStringLiteral("VIS"));
        ASSERT_TRUE(reference.WriteVerifyXML(fn, reference.CurrentDeviceLabel).ok);
        EXPECT_TRUE(restorePeakConfig(session(), reference).ok);
        EXPECT_TRUE(restoreSpectralSettings(session(), reference).ok);

        // The file reads back as what was measured.
        Verification back;
        ASSERT_TRUE(back.ReadVerifyXML(fn).ok);
        for (int led = 0; led < 3; ++led)
            for (int row = 1; row < back.grid(led).rows(); ++row)
                EXPECT_EQ(back.grid(led).cell(1, row), reference.grid(led).cell(2, row));
        for (int s = 0; s < 3; ++s) {
            ASSERT_EQ(back.ResChart.series(s + 3).points.size(), reference.ResChart.series(s).points.size());
            EXPECT_FALSE(back.ResChart.series(s + 3).points.isEmpty());
        }
        EXPECT_EQ(back.DeviceLabel, QStringLiteral("ORBANE ") + ORBANE.ID + ORBANE.sn);
    }

    Verification same;
    verifyAll(same, fn);
    const Verdict pass = same.verdict();
    EXPECT_TRUE(pass.pass) << pass.failures.join(QStringLiteral("; ")).toStdString();
    for (int led = 0; led < 3; ++led)
        EXPECT_LT(same.dE(led).toDouble(), kMaxDeltaE);

    sim.control("shift 3");
    Verification shifted;
    verifyAll(shifted, fn);
    const Verdict fail = shifted.verdict();
    EXPECT_FALSE(fail.pass);
    for (int led = 0; led < 2; ++led)
        for (int row : {1, 3}) {
            EXPECT_TRUE(shifted.highlighted(led, row)) << led << "/" << row;
            EXPECT_NEAR(shifted.grid(led).cell(2, row).toInt() - shifted.grid(led).cell(1, row).toInt(), 3, 1);
        }
}

TEST_F(VerifySim, TheInstrumentsOwnSettingsComeBackExactly) {
    // Settings of the instrument's own that differ from the verification's everywhere.
    session().run(QStringLiteral("own settings"), [&](session::Procedure &) {
        const std::int16_t own[kPeakConfigWords] = {380, 690, 4, 405, 540, 610, 7, 9, 11, 13, 1500, 15};
        for (int k = 0; k < kPeakConfigWords; ++k)
            ORBANE.USEREE.set(EE_FIRSTPEAK + k, own[k]);
        Result r = link().WritePeakValues();
        ORBANE.USEREE.set(EE_WLRES, 3);
        ORBANE.USEREE.set(EE_SUBSTRATE, 1);
        r.add(config::writeSpectralSettings(link(), config::spectralCode(0, 1), true));
        EXPECT_TRUE(r.ok) << r.text().toStdString();
        return r;
    });
    const DeviceSettings before = deviceSettings();
    ASSERT_EQ(before.peaks[0], 380);
    ASSERT_EQ(before.reference, 0);
    ASSERT_EQ(before.fitting, 1);

    Verification v;
    ASSERT_TRUE(connectForVerification(session(), v).ok);
    const DeviceSettings during = deviceSettings();
    for (const PeakSetting &s : verificationPeakSettings())
        EXPECT_EQ(during.peaks[size_t(s.item - EE_FIRSTPEAK)], s.value) << SUSEREEPROM[size_t(s.item)];
    EXPECT_EQ(during.peaks[EE_PEAK1 - EE_FIRSTPEAK], 405) << "the fixed peaks keep the instrument's values";
    EXPECT_EQ(during.resolution, 0);
    EXPECT_EQ(during.substrate, 0);
    EXPECT_EQ(during.reference, 1);
    EXPECT_EQ(during.fitting, 0);

    // Closing puts the spectral settings back, "Re-Config" the peak search.
    ASSERT_TRUE(restoreSpectralSettings(session(), v).ok);
    DeviceSettings afterClose = deviceSettings();
    EXPECT_EQ(afterClose.resolution, before.resolution);
    EXPECT_EQ(afterClose.substrate, before.substrate);
    EXPECT_EQ(afterClose.reference, before.reference);
    EXPECT_EQ(afterClose.fitting, before.fitting);
    ASSERT_TRUE(restorePeakConfig(session(), v).ok);
    EXPECT_TRUE(deviceSettings() == before);
}

TEST_F(VerifySim, ASilentInstrumentChangesNothingItCouldNotSave) {
    // The peak search cannot be read: nothing is written, and nothing could be put back later.
    sim.control("fault noreply 40");
    Verification v;
    const Result r = connectForVerification(session(), v);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(v.peaksSaved);
    EXPECT_FALSE(v.spectralSaved);
    EXPECT_FALSE(restorePeakConfig(session(), v).ok);
    EXPECT_TRUE(restoreSpectralSettings(session(), v).ok) << "nothing to put back is no failure";
}

TEST_F(VerifySim, AMeasurementWithoutItsColourRecordOrItsEndFailsAtOnce) {
    Verification v;
    ASSERT_TRUE(connectForVerification(session(), v).ok);
    VerifyPauses quick;
    quick.ledMs = 50;
    quick.betweenMs = 400;

    // No colour record: not a pass with the initial dE of 0.0, but a failed measurement.
    sim.control("fault omit MKR 1");
    Result r = measureVerification(session(), v, 2, quick);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("colour record"))) << r.text().toStdString();
    EXPECT_FALSE(v.measured(2));
    EXPECT_TRUE(v.verdict().failures.contains(QStringLiteral("VIS not measured")));

    // No end of measurement: the peaks it brings are missing.
    sim.control("fault omit FSFINISH 1");
    r = measureVerification(session(), v, 1, quick);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("FSFINISH"))) << r.text().toStdString();

    // A block that lost its end line ends with the instrument's end of the measurement, not after
    // the spectral wait's 160 s.
    sim.control("fault omit ENDSPC 1");
    QElapsedTimer t;
    t.start();
    r = measureVerification(session(), v, 0, quick);
    EXPECT_FALSE(r.ok);
    EXPECT_LT(t.elapsed(), 10000);

    // The next measurement is whole again, and nothing of the failed ones stayed in the grid.
    r = measureVerification(session(), v, 0, quick);
    EXPECT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_TRUE(v.measured(0));
}

TEST_F(VerifySim, APeakSearchWrittenBeforeAFailureIsStillPutBack) {
    const DeviceSettings before = deviceSettings();
    // The spectral settings cannot be read: connect fails after the peak search was written.
    sim.control("fault omit Wavelength 1");
    Verification v;
    const Result r = connectForVerification(session(), v);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(v.peaksSaved);
    EXPECT_FALSE(v.spectralSaved);
    EXPECT_EQ(deviceSettings().peaks[0], 400) << "the verification's peak search is in the instrument";
    ASSERT_TRUE(restorePeakConfig(session(), v).ok);
    EXPECT_TRUE(deviceSettings() == before);
    EXPECT_FALSE(v.peaksSaved);

    // A second connect does not take the verification's settings for the instrument's own.
    Verification w;
    ASSERT_TRUE(connectForVerification(session(), w).ok);
    ASSERT_TRUE(connectForVerification(session(), w).ok);
    ASSERT_TRUE(restorePeakConfig(session(), w).ok);
    ASSERT_TRUE(restoreSpectralSettings(session(), w).ok);
    EXPECT_TRUE(deviceSettings() == before);
}

TEST(VerifyCli, VerdictExitStatusCertificateAndHistoryRow) {
    SimProcess sim({QStringLiteral("--sample"), QStringLiteral("target")});
    ASSERT_TRUE(sim.started);
    ProgramFolder home;
    const QStringList base{QStringLiteral("--port"), sim.link};
    auto runCli = [&](const QStringList &args) { return cli(args, home.path()); };
    const CliRun created = runCli(base + QStringList{QStringLiteral("verify"), QStringLiteral("--target"),
                                                     QStringLiteral("77"), QStringLiteral("--create")});
    ASSERT_EQ(created.code, 0) << created.err.toStdString();
    ASSERT_TRUE(QFile::exists(home.filePath(QStringLiteral("ORBANETARGET_000077.xml"))));

    const CliRun pass = runCli(base + QStringList{QStringLiteral("verify"), QStringLiteral("--target"), QStringLiteral("77")});
    EXPECT_TRUE(pass.out.startsWith("PASS dE256=")) << pass.out.toStdString();
    sim.control("shift -4");
    const CliRun fail = runCli(base + QStringList{QStringLiteral("verify"), QStringLiteral("--target"), QStringLiteral("77")});
    EXPECT_TRUE(fail.out.startsWith("FAIL dE256=")) << fail.out.toStdString();
    EXPECT_TRUE(fail.out.contains("F365 peak 1")) << fail.out.toStdString();

    // Both verifications are in the history, in order, each with its certificate.
    HistoryConfig where;
    where.sqlitePath = home.filePath(QLatin1String(kHistoryFile));
    HistoryStore store(where);
    ASSERT_TRUE(store.open().ok);
    QList<HistoryRow> rows;
    ASSERT_TRUE(store.read(&rows).ok);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].cells[2].toString(), QStringLiteral("ORBANETARGET sn000077"));
    EXPECT_FALSE(rows[1].targetXml.isEmpty());
    EXPECT_EQ(pass.code, 0) << pass.err.toStdString();
    EXPECT_EQ(fail.code, 1) << fail.err.toStdString();
    for (const HistoryRow &row : rows)
        EXPECT_TRUE(QFile::exists(row.cells.last().toString())) << "the certificate of each row is written";

    // A certificate name that is not a PDF (it could name any file, the history among them).
    EXPECT_EQ(runCli(base + QStringList{QStringLiteral("verify"), QStringLiteral("--target"), QStringLiteral("77"),
                                        QStringLiteral("--report"), home.filePath(QLatin1String(kHistoryFile))})
                  .code,
              2);
    // Listing the history changes nothing in it.
    const QByteArray db = readFile(home.filePath(QLatin1String(kHistoryFile)));
    EXPECT_EQ(runCli({QStringLiteral("history")}).code, 0);
    EXPECT_EQ(readFile(home.filePath(QLatin1String(kHistoryFile))), db);

    // Usage: no target, a target with path characters, a target that does not exist.
    EXPECT_EQ(runCli(base + QStringList{QStringLiteral("verify")}).code, 2);
    EXPECT_EQ(runCli(base + QStringList{QStringLiteral("verify"), QStringLiteral("--target"), QStringLiteral("../x")}).code, 2);
    EXPECT_EQ(runCli(base + QStringList{QStringLiteral("verify"), QStringLiteral("--target"), QStringLiteral("4242")}).code, 3);
}

} // namespace
