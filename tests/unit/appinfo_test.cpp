/*
 * Checks the version text, the integration times shown for transmission positions and the service
 * password kept in an INI file. The password test works on one entry in sequence: it is created on
 * first use, replaced by set() and finally damaged, and each step relies on the one before.
 */
#include "settings/appinfo.h"
#include "settings/inifile.h"
#include "settings/servicepassword.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane::settings;

namespace {

TEST(AppInfo, VersionHasThreeTwoDigitFields) {
    EXPECT_EQ(GetVersionInfos(1, 12, 0), QStringLiteral("01.12.00"));
    EXPECT_EQ(GetVersionInfos(10, 2, 3), QStringLiteral("10.02.03"));
    // Values of 100 or more are not cut; only positions 1, 4 and 7 are filled, as the title always did.
    EXPECT_EQ(GetVersionInfos(123, 4, 5), QStringLiteral("123. 4. 5"));
    EXPECT_EQ(programVersion().size(), 8);
}

TEST(AppInfo, TransmissionIntegrationTimes) {
    struct Case {
        int position;
        const char *text;
    };
    for (const Case &c : {Case{-16, "0.0188ms "}, Case{-1, "0.0241ms "}, Case{0, "0.0245ms "}, Case{14, "92.8624ms "}})
        EXPECT_EQ(transmissionIntegrationText(c.position), QString::fromLatin1(c.text)) << c.position;
}

TEST(ServicePasswordTest, DefaultPasswordWorksAndOnlyASaltedHashIsStored) {
    QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("ORBANEConnect.INI")));
    const ServicePassword pw(&ini);
    EXPECT_TRUE(pw.verify(QStringLiteral("QUENDA")));
    EXPECT_FALSE(pw.verify(QStringLiteral("quenda")));
    EXPECT_FALSE(pw.verify(QString()));
    QFile f(ini.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The directory is new and set() has not been called yet, so the checks above must have
    // created this entry.
    EXPECT_TRUE(text.contains("SERVICEPW="));
    EXPECT_FALSE(text.contains("QUENDA"));
    // Two installations do not share a hash (random salt).
    QTemporaryDir other;
    const IniFile ini2(other.filePath(QStringLiteral("x.INI")));
    // Even a wrong password makes the second file get its entry, which the comparison below needs.
    ServicePassword(&ini2).verify(QStringLiteral("x"));
    EXPECT_NE(ini.readString(QStringLiteral("SECURITY"), QStringLiteral("SERVICEPW"), QString(), 256),
              ini2.readString(QStringLiteral("SECURITY"), QStringLiteral("SERVICEPW"), QString(), 256));
    ASSERT_TRUE(pw.set(QStringLiteral("n3w")));
    EXPECT_TRUE(pw.verify(QStringLiteral("n3w")));
    EXPECT_FALSE(pw.verify(QStringLiteral("QUENDA")));
    // A damaged entry never lets anything through.
    ini.writeString(QStringLiteral("SECURITY"), QStringLiteral("SERVICEPW"), QStringLiteral("zz:abc:"));
    // The file was changed behind the back of pw, so this also shows that verify() reads the entry
    // anew and keeps no earlier hash.
    EXPECT_FALSE(pw.verify(QStringLiteral("n3w")));
    EXPECT_FALSE(pw.verify(QString()));
}

} // namespace
