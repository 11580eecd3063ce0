// The names and texts of the reference-glass check that need no instrument: the file names in the
// "FACTORYCALIBRATION" folder built from a serial number, and the target heights from ORBANECAL.INI.

#include "verify/referenceglass.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane::verify;

namespace {

// A refused serial has to give an empty result from paddedSerial, certificateFile and
// calibrationPictureFile alike, so each case runs through all three and no path can slip past the
// check of the serial.
TEST(ReferenceGlassFiles, SerialIsPaddedToFiveAndOnlyLettersAndDigitsReachAPath) {
    const QString home = QStringLiteral("/opt/orbane/");
    const QString folder = home + QStringLiteral("FACTORYCALIBRATION/");
    struct Case {
        const char *sn;
        const char *padded; // nullptr: refused
    };
    // Zeros are added and nothing is cut: "11" becomes "00011", while "123456" stays six long. The
    // refused serials are empty or hold a separator, a dot, a blank or a letter beyond ASCII. That
    // last literal is split after \xA9 because the hex escape would otherwise take in the digit 1.
    const Case cases[] = {
        {"123", "00123"}, {"11", "00011"}, {"12345", "12345"}, {"123456", "123456"}, {"AB1", "00AB1"},
        {"", nullptr},    {"../1", nullptr}, {"1/2", nullptr}, {"1\\2", nullptr},   {"C:1", nullptr},
        {"12 3", nullptr}, {"1.2", nullptr}, {"\xC3\xA9" "1", nullptr},
    };
    for (const Case &c : cases) {
        const QString sn = QString::fromUtf8(c.sn);
        const auto cert = certificateFile(home, sn);
        const auto picture = calibrationPictureFile(home, sn, 6);
        // An empty result must not be dereferenced, so refused serials leave the loop body here.
        if (!c.padded) {
            EXPECT_FALSE(paddedSerial(sn)) << c.sn;
            EXPECT_FALSE(cert) << c.sn;
            EXPECT_FALSE(picture) << c.sn;
            continue;
        }
        const QString padded = QString::fromLatin1(c.padded);
        ASSERT_TRUE(cert) << c.sn;
        EXPECT_EQ(*paddedSerial(sn), padded);
        EXPECT_EQ(*cert, folder + padded + QStringLiteral("_ORBANE Factory Certificate.pdf"));
        ASSERT_TRUE(picture) << c.sn;
        EXPECT_EQ(*picture, folder + padded + QStringLiteral("_ORBANE_LumilassB.bmp"));
    }
}

TEST(ReferenceGlassFiles, PictureSuffixesOfTheGlassesAndNoneOutsideTheTable) {
    // The glasses' pictures by their table index, and the ends of the table.
    EXPECT_EQ(calibrationPictureSuffix(0), QStringLiteral("_ORBANE_F365H.bmp"));
    for (const GlassInfo &g : referenceGlasses())
        EXPECT_EQ(calibrationPictureSuffix(g.pictureIndex),
                  QStringLiteral("_ORBANE_Lumilass") + QLatin1String(g.name) + QStringLiteral(".bmp"));
    EXPECT_EQ(calibrationPictureSuffix(kD65PictureIndex), QStringLiteral("_ORBANE_D65G10.bmp"));
    EXPECT_EQ(calibrationPictureSuffix(11), QStringLiteral("_ORBANE_LBL.bmp"));
    // -1 and 12 lie just outside the table's 0 to 11. The serial "1" is acceptable, so only the
    // index can cause the refusal.
    for (int bad : {-1, 12})
        EXPECT_FALSE(calibrationPictureFile(QStringLiteral("/x/"), QStringLiteral("1"), bad)) << bad;
}

TEST(ReferenceGlassTargets, DefaultsWithoutEntriesAndTheFileValuesWhenPresent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ORBANECAL.INI"));
    const QString tol = QStringLiteral(" \u00B115AU");
    // Reads the file anew on each call, so the same path first gives the defaults and later the
    // written value.
    auto expect = [&](const char *b, const char *g9, const char *r7) {
        const auto t = targetHeightTexts(path);
        EXPECT_EQ(t[0], QLatin1String(b) + tol);
        EXPECT_EQ(t[1], QLatin1String(g9) + tol);
        EXPECT_EQ(t[2], QLatin1String(r7) + tol);
    };
    expect("1335", "1145", "360"); // no file
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[ORBANE]\r\nF365X=31,54\r\n[LUMILASS]\r\nLUMIG9=1200\r\n");
    // Closing flushes the buffered text; the check below opens the file by its path and could
    // otherwise find it empty.
    f.close();
    expect("1335", "1200", "360"); // only G9 given
}

} // namespace
