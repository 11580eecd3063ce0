// The colour calibration against orbane-sim through a pseudo-terminal: the matrix written for a colour
// space is what the instrument converts with (negative elements included), and after the F365 and F256
// slope measurements the UV glass reports the target XYZ of the calibration INI (dE CIE76 < 1; before,
// far off). A stop or a measurement without its colour line leaves the slopes at 1.0; a lost instrument
// ends the run naming the step. The same loop through orbane-cli calibrate colour-space / colour-f365 /
// colour-f256.

#include "cliprocess.h"
#include "sessionfixture.h"

#include "analysis/colorimetry.h"
#include "calibration/calibrationrun.h"
#include "calibration/colour.h"
#include "calibration/protocolfiles.h"
#include "calibration/runsteps.h"
#include "settings/configfiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

using namespace orbane;
using namespace orbane::calibration;

namespace {

// The glass's colour scatters with the simulator's signal noise (0.15 % per pixel, averaged over the
// ~300 pixels of the colour integral): well below 0.1 dE. The word rounding of slopes and matrix
// (1/10000) adds less than 0.01. A calibrated glass within dE 1 of its target is the documented limit.
constexpr double kDeLimit = 1.0;

double dE(const std::array<double, 3> &a, const std::array<double, 3> &b) {
    double L1, a1, b1, L2, a2, b2;
    analysis::GetLabD65(a[0], a[1], a[2], L1, a1, b1);
    analysis::GetLabD65(b[0], b[1], b[2], L2, a2, b2);
    return analysis::GetDe(L1, a1, b1, L2, a2, b2);
}

class Colour : public SimSessionTest {
protected:
    void SetUp() override {
        SimSessionTest::SetUp();
        link().setTimeScale(0.05);
        sim.control("sample uv-glass");
        ASSERT_TRUE(run.connect());
    }

    int peek(std::uint32_t address) {
        const QByteArray a = sim.control(QStringLiteral("peek %1 2").arg(address, 0, 16).toLatin1());
        const QList<QByteArray> f = a.mid(a.indexOf("ok peek")).trimmed().split(' ');
        EXPECT_EQ(f.size(), 4) << a.constData();
        return static_cast<int>(f.value(3).toUInt(nullptr, 16));
    }
    std::array<int, 3> slopes(SlopeLight light) {
        const std::uint32_t base = light == SlopeLight::F365 ? kUv365SlopeAddress : kUv256SlopeAddress;
        return {peek(base), peek(base + 2), peek(base + 4)};
    }
    // The XYZ the instrument reports for the glass under one LED.
    std::array<double, 3> reportedXyz(SlopeLight light) {
        const acquisition::MeasureResult m = measure(light == SlopeLight::F365 ? "FS10000" : "FS00000");
        EXPECT_TRUE(m.ok) << m.text().toStdString();
        return {ORBANE.XYZ[0], ORBANE.XYZ[1], ORBANE.XYZ[2]};
    }
    std::array<double, 3> target(SlopeLight light) {
        std::array<double, 3> xyz{};
        EXPECT_TRUE(readColourTarget(settings::CalIniFile(port.home.filePath("ORBANECAL.INI")), light, &xyz));
        return xyz;
    }
    void stopAt(const QString &prefix) {
        QObject::connect(&run, &CalibrationRun::statusChanged, &run, [this, prefix](const QString &t) {
            if (t.startsWith(prefix))
                QTimer::singleShot(0, &run, [this] { run.stop(); });
        });
    }

    CalibrationRun run{session()};
    SlopeGrids grids;
};

TEST_F(Colour, SlopesBringTheGlassOntoItsTargetXyz) {
    // Targets of the factory's INI with decimal commas; the wide-gamut space the instrument is to use.
    QFile ini(port.home.filePath("ORBANECAL.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ORBANE]\r\nF365_X=31,5400\r\nF365_Y=32,9700\r\nF365_Z=59,0000\r\n"
              "F256_X=23,00\r\nF256_Y=22,54\r\nF256_Z=14,84\r\n");
    ini.close();
    const int space = analysis::WideGamutRGB;
    ASSERT_TRUE(grids.SetSlopeGridValues(settings::CalIniFile(ini.fileName()), space));
    ASSERT_TRUE(SetCSpace(run, rgbToXyzMatrix(space)));
    for (int j = 0; j < 9; ++j)
        EXPECT_EQ(peek(kRgbMatrixAddress + 2 * j), *matrixWord(rgbToXyzMatrix(space)[static_cast<size_t>(j)])) << j;

    for (SlopeLight light : {SlopeLight::F365, SlopeLight::F256}) {
        const char *name = light == SlopeLight::F365 ? "F365" : "F256";
        const double before = dE(reportedXyz(light), target(light));
        EXPECT_GT(before, 5.0) << name << ": the uncalibrated glass should be far off";
        const Result r = light == SlopeLight::F365 ? Mess365cal(run, grids) : Mess256cal(run, grids);
        ASSERT_TRUE(r) << r.text().toStdString();
        // The grid shows what was written.
        const std::array<int, 3> written = slopes(light);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(grids.cell(light, c + 1, 3), QString::number(written[static_cast<size_t>(c)])) << name << c;
            EXPECT_NE(written[static_cast<size_t>(c)], kSlopeOne) << name << c;
        }
        const double after = dE(reportedXyz(light), target(light));
        std::printf("[ colour ] %s glass dE to target: before %.2f, after %.3f (limit %.1f)\n", name, before, after,
                    kDeLimit);
        EXPECT_LT(after, kDeLimit) << name;
    }
    // The temperatures (hundredths of a degree): shown for both, stored for F256.
    EXPECT_EQ(grids.EETEMP0Edit, QStringLiteral("2450"));
    EXPECT_EQ(grids.EETemp1Edit, QStringLiteral("2450"));
    EXPECT_EQ(peek(kTempQm256Address), 2450);
    EXPECT_TRUE(run.checkLists().checked(CheckList::Spectral, kSpectralItemF365Slopes));
    EXPECT_TRUE(run.checkLists().checked(CheckList::Spectral, kSpectralItemF256Slopes));
    for (int index : {7, 8})
        EXPECT_TRUE(QFile::exists(memoPath(run, index))) << index;
}

TEST_F(Colour, NegativeMatrixElementReachesTheInstrumentAsTwosComplement) {
    analysis::T3x3Matrix m = rgbToXyzMatrix(analysis::WideGamutRGB);
    m[2] = -0.2743606;
    ASSERT_TRUE(SetCSpace(run, m));
    EXPECT_EQ(peek(kRgbMatrixAddress + 4), 0xF549);
    // A matrix the instrument cannot hold sends nothing.
    sim.control("received");
    m[4] = 3.5;
    const Result r = SetCSpace(run, m);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("EE_RGB11"))) << r.text().toStdString();
    EXPECT_FALSE(sim.control("received").contains("EP ")) << "nothing written";
}

TEST_F(Colour, StopOrMissingColourLineLeavesTheSlopesAtOne) {
    ASSERT_TRUE(grids.SetSlopeGridValues(settings::CalIniFile(port.home.filePath("ORBANECAL.INI")),
                                         analysis::WideGamutRGB));
    // Slopes of an earlier calibration.
    ASSERT_TRUE(Mess365cal(run, grids));
    ASSERT_NE(slopes(SlopeLight::F365)[0], kSlopeOne);

    stopAt(QStringLiteral("Read spectral curve"));
    Result r = Mess365cal(run, grids);
    EXPECT_TRUE(r.stopped) << r.text().toStdString();
    EXPECT_EQ(slopes(SlopeLight::F365), (std::array<int, 3>{kSlopeOne, kSlopeOne, kSlopeOne}));
    QObject::disconnect(&run, &CalibrationRun::statusChanged, nullptr, nullptr);

    // A spectrum without its colour line: nothing is taken from an earlier measurement.
    sim.control("fault omit rgb 1");
    const int temp = peek(kTempQm256Address);
    r = Mess256cal(run, grids);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("no colour line"))) << r.text().toStdString();
    EXPECT_EQ(slopes(SlopeLight::F256), (std::array<int, 3>{kSlopeOne, kSlopeOne, kSlopeOne}));
    EXPECT_EQ(peek(kTempQm256Address), temp);
    EXPECT_FALSE(run.checkLists().checked(CheckList::Spectral, kSpectralItemF256Slopes));

    // Regression: a colour line cut in half gave a part of a number as a channel's signal, and a slope
    // made from it was written.
    sim.control("fault cut rgb 1");
    r = Mess256cal(run, grids);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("no colour line"))) << r.text().toStdString();
    EXPECT_EQ(slopes(SlopeLight::F256), (std::array<int, 3>{kSlopeOne, kSlopeOne, kSlopeOne}));
}

TEST_F(Colour, GarbageTargetWritesNothing) {
    QFile ini(port.home.filePath("ORBANECAL.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ORBANE]\r\nF256_X=23;00\r\n");
    ini.close();
    const Result set = grids.SetSlopeGridValues(settings::CalIniFile(ini.fileName()), analysis::WideGamutRGB);
    EXPECT_TRUE(set.error.contains(QLatin1String("F256_X=\"23;00\""))) << set.text().toStdString();
    sim.control("received");
    const Result r = Mess256cal(run, grids);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("nothing was written"))) << r.text().toStdString();
    EXPECT_FALSE(sim.control("received").contains("EP ")) << "nothing written";
}

TEST_F(Colour, LostInstrumentEndsTheRunNamingTheStep) {
    ASSERT_TRUE(grids.SetSlopeGridValues(settings::CalIniFile(port.home.filePath("ORBANECAL.INI")),
                                         analysis::WideGamutRGB));
    sim.control("fault disconnect 4");
    const Result r = Mess365cal(run, grids);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(steps::isPortLoss(r)) << r.text().toStdString();
    EXPECT_FALSE(run.checkLists().checked(CheckList::Spectral, kSpectralItemF365Slopes));
}

// orbane-cli calibrate colour-space, colour-f365 and colour-f256 on the same simulator; the glass is then
// measured by this session.
TEST_F(Colour, CommandLineClosesTheLoop) {
    link().closePort();
    const QString home = port.home.path();
    QFile ini(home + QStringLiteral("ORBANEConnect.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ORBANE]\r\nCSPACE=2\r\n");
    ini.close();
    auto cli = [&](const QStringList &args, QString *out) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORBANE_TIME_SCALE"), QStringLiteral("0.05"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBANE_CLI_EXE),
                QStringList{QStringLiteral("--home"), home, QStringLiteral("--port"), sim.link,
                            QStringLiteral("calibrate")} +
                    args);
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (p.exitCode() != 0)
            *out += err;
        return p.exitCode();
    };
    QString out;
    ASSERT_EQ(cli({QStringLiteral("colour-space")}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("space=2 WideGamutRGB"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("EE_RGB00=0.7161046 1BFA"))) << out.toStdString();
    ASSERT_EQ(cli({QStringLiteral("colour-f365")}, &out), 0) << out.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("R target=[0-9.]+ signal=[0-9.]+ slope=\\d+")).match(out).hasMatch())
        << out.toStdString();
    ASSERT_EQ(cli({QStringLiteral("colour-f256")}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("temperature=2450"))) << out.toStdString();

    ASSERT_TRUE(link().openPort());
    for (SlopeLight light : {SlopeLight::F365, SlopeLight::F256})
        EXPECT_LT(dE(reportedXyz(light), target(light)), kDeLimit);

    // Bad input is refused before the port is opened.
    EXPECT_EQ(cli({QStringLiteral("colour-space"), QStringLiteral("NoSuchSpace")}, &out), 2) << out.toStdString();
}

// orbane-cli calibrate cfiles: the tables from the program folder, no instrument needed; a line with wrong
// columns and an unknown column are named.
TEST(ColourCli, CfilesWritesTheTablesAndNamesBadInput) {
    ProgramFolder home;
    auto cli = [&](const QStringList &args, QString *out) {
        QProcess p;
        p.start(QStringLiteral(ORBANE_CLI_EXE),
                QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("calibrate"), QStringLiteral("cfiles")} +
                    args);
        EXPECT_TRUE(p.waitForFinished(30000));
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    QFile cie(home.filePath(QStringLiteral("CIE Kurven.txt")));
    ASSERT_TRUE(cie.open(QIODevice::WriteOnly));
    cie.write("nm\tA\tD65\tVM\tV\tx2\ty2\tz2\tx10\ty10\tz10\r\n"
              "380\t9.8\t49.9755\t0\t0\t0.001\t0\t0.01\t0.002\t0\t0.02\r\n");
    cie.close();
    QString out;
    ASSERT_EQ(cli({QStringLiteral("xyz"), QStringLiteral("nm,CIE D65")}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.startsWith(QLatin1String("// nm  CIE D65  \r\nconst double CIESpectrum[1][2] = {\r\n"
                                             "{380.00000000, 49.97550000}\r\n};\r\n")))
        << out.toStdString();
    EXPECT_EQ(cli({QStringLiteral("xyz"), QStringLiteral("nm,D65")}, &out), 2) << out.toStdString();

    QFile rgb(home.filePath(QStringLiteral("ORBANEHamamatsuRGB.txt")));
    EXPECT_EQ(cli({QStringLiteral("rgb")}, &out), 3) << "missing file";
    ASSERT_TRUE(rgb.open(QIODevice::WriteOnly));
    rgb.write("S11059\r\n380\t0.1\t0.2\t0.3\r\n381 0.1 0.2 0.3\r\n");
    rgb.close();
    EXPECT_EQ(cli({QStringLiteral("rgb")}, &out), 3);
    EXPECT_TRUE(out.contains(QLatin1String("ORBANEHamamatsuRGB.txt, line 3"))) << out.toStdString();
}

} // namespace
