/*
 * Tests ConnectIni and CalIniFile, and the IniFile they read through, on real files in a temporary
 * folder. Tests put bytes on disk, call the getters and setters, and compare the values or the
 * exact bytes left behind. Getters go back to the file on every call, so an object built early
 * sees whatever was written since. Reading falls back to defaults and accepts several encodings,
 * while writing must keep the rest of the text, its encoding and its line ends.
 */
#include "settings/configfiles.h"
#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane::settings;

namespace {

// Each test gets its own folder, which starts empty. The helpers use ORBANEConnect.INI unless
// given another name, so the calibration tests must pass theirs to both write and path.
class Ini : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name = "ORBANEConnect.INI") const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Replaces the whole file, since WriteOnly alone truncates. ASSERT_TRUE needs a void function
    // and leaves only this one, so the test body goes on after a failed open.
    void write(const QByteArray &bytes, const char *name = "ORBANEConnect.INI") const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const char *name = "ORBANEConnect.INI") const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
};

TEST_F(Ini, MissingFileGivesEveryDefault) {
    const ConnectIni ini(path());
    EXPECT_EQ(ini.sprache(), QStringLiteral("English"));
    EXPECT_EQ(ini.brand(), 0);
    // -1 means there is no entry; an entry that is present but holds no number reads as 0 instead.
    EXPECT_EQ(ini.com(), -1);
    EXPECT_EQ(ini.fullFunc(), 0);
    EXPECT_FALSE(ini.factoryMode());
    EXPECT_EQ(ini.labUeFOUVDullness(), 0);
    EXPECT_EQ(ini.transIt(), 0);
    EXPECT_EQ(ini.cspace(), 3);
    EXPECT_EQ(ini.testDestination(), QString());
    EXPECT_EQ(ini.lastOrbane(), QString());
    EXPECT_EQ(ini.reportsDestDir(), QString());
    EXPECT_FALSE(QFile::exists(path())); // reading never creates the file

    const CalIniFile cal(path("ORBANECAL.INI"));
    EXPECT_EQ(cal.lumiB(), QStringLiteral("1335"));
    EXPECT_EQ(cal.lumiG9(), QStringLiteral("1145"));
    EXPECT_EQ(cal.lumiR7(), QStringLiteral("360"));
    EXPECT_DOUBLE_EQ(cal.f365X(), 31.54);
    EXPECT_DOUBLE_EQ(cal.f365Y(), 32.97);
    EXPECT_DOUBLE_EQ(cal.f365Z(), 59.0);
    EXPECT_DOUBLE_EQ(cal.f255to365(), 0.30279673);
    EXPECT_DOUBLE_EQ(cal.f256X(), 23.0);
    EXPECT_DOUBLE_EQ(cal.f256Y(), 22.54);
    EXPECT_DOUBLE_EQ(cal.f256Z(), 14.84);
}

TEST_F(Ini, NamesAreCaseInsensitiveAndValuesTrimmedAndUnquoted) {
    write("; comment\r\n[orbane]\r\nsprache = Deutsch  \r\nfullfunc=6629\r\nCom=2\r\n");
    write("[Orbane]\r\n  F365_X = 30,25\r\nF256_Y=\"21.5\"\r\n", "ORBANECAL.INI");
    const ConnectIni ini(path());
    EXPECT_EQ(ini.sprache(), QStringLiteral("Deutsch"));
    EXPECT_TRUE(ini.factoryMode());
    EXPECT_EQ(ini.com(), 2);
    const CalIniFile cal(path("ORBANECAL.INI"));
    // The comma in 30,25 is taken as a decimal separator; stopping at it would give 30.
    EXPECT_DOUBLE_EQ(cal.f365X(), 30.25);
    EXPECT_DOUBLE_EQ(cal.f256Y(), 21.5);
}

TEST_F(Ini, TextReadsAreCutToTheirBuffer) {
    const QByteArray longValue(300, 'x');
    write("[ORBANE]\r\nSPRACHE=" + longValue + "\r\nTRANSIT=12345678901\r\n[TESTORBANE]\r\nDESTINATION=" + longValue +
          "\r\n");
    const ConnectIni ini(path());
    // A read returns at most one character less than its buffer, which leaves room for a closing
    // zero: 300 characters are cut to 99 here, and a buffer of 1 gives empty text.
    EXPECT_EQ(ini.sprache().size(), 99);
    EXPECT_EQ(ini.transItText(), QStringLiteral("123456789"));
    EXPECT_EQ(ini.testDestination().size(), 254);
    EXPECT_EQ(ini.file().readString(QStringLiteral("ORBANE"), QStringLiteral("SPRACHE"), QString(), 1), QString());
}

TEST_F(Ini, IntegerReadsTakeTheLeadingNumber) {
    struct Case {
        const char *text;
        int expected;
    };
    // Reading stops at the first character that does not belong to the number, so 12abc gives 12
    // and 6629.0 gives 6629. Eleven nines come back as nine, a value that still fits an int.
    const Case cases[] = {{"7", 7},        {"-1", -1}, {" 42 ", 42}, {"12abc", 12},
                          {"abc", 0},      {"", 0},    {"+3", 3},    {"99999999999", 999999999},
                          {"6629.0", 6629}};
    for (const Case &c : cases) {
        write(QByteArray("[ORBANE]\r\nCOM=") + c.text + "\r\n");
        EXPECT_EQ(ConnectIni(path()).com(), c.expected) << c.text;
    }
}

TEST_F(Ini, TransitThatIsNotAnIntegerIsReportedNotGuessed) {
    write("[ORBANE]\r\nTRANSIT=-16\r\n");
    EXPECT_EQ(ConnectIni(path()).transIt(), -16);
    write("[ORBANE]\r\nTRANSIT=fast\r\n");
    // Unlike com, which reads text without a number as 0, this returns an optional that is empty
    // here, so callers must check it before use. A missing entry still gives 0.
    EXPECT_FALSE(ConnectIni(path()).transIt().has_value());
}

TEST_F(Ini, WritesCreateFileAndSectionAndKeepEverythingElse) {
    const ConnectIni ini(path());
    // The file does not exist yet, so this call has to create it along with its section.
    ASSERT_TRUE(ini.setCom(2));
    EXPECT_EQ(ini.com(), 2);
    // Adds a comment and a foreign section behind the object's back, as an editor would; the
    // setters that follow must carry both along. The semicolon inside the value does not start a
    // comment.
    write(read() + "; keep me\r\n[OTHER]\r\nkey=value with spaces and ; semicolon\r\n");
    ASSERT_TRUE(ini.setSprache(QStringLiteral("Deutsch")));
    ASSERT_TRUE(ini.setTestDestination(QStringLiteral("C:\\Tests\\Out")));
    ASSERT_TRUE(ini.setLastOrbane(QStringLiteral("12345")));
    // A second object (another window) sees the values at once: nothing is cached.
    const ConnectIni other(path());
    EXPECT_EQ(other.com(), 2);
    EXPECT_EQ(other.sprache(), QStringLiteral("Deutsch"));
    EXPECT_EQ(other.testDestination(), QStringLiteral("C:\\Tests\\Out"));
    EXPECT_EQ(other.lastOrbane(), QStringLiteral("12345"));
    EXPECT_EQ(other.file().readString(QStringLiteral("other"), QStringLiteral("KEY"), QString()),
              QStringLiteral("value with spaces and ; semicolon"));
    const QByteArray text = read();
    EXPECT_TRUE(text.contains("; keep me"));
    EXPECT_TRUE(text.contains("COM=2\r\n"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(Ini, WrittenValuesCannotSplitAnEntry) {
    const ConnectIni ini(path());
    // If the line breaks reached the file, the rest of this text would become an ORBANE section of
    // its own, and its FULLFUNC entry would turn factory mode on. Only the beginning of the stored
    // value is fixed by this test.
    ASSERT_TRUE(ini.setTestDestination(QStringLiteral("/tmp/a\r\n[ORBANE]\r\nFULLFUNC=6629")));
    EXPECT_FALSE(ini.factoryMode());
    EXPECT_TRUE(ini.testDestination().startsWith(QStringLiteral("/tmp/a")));
}

TEST_F(Ini, NonAsciiValuesRoundTripAndLegacyBytesAreRead) {
    const ConnectIni ini(path());
    ASSERT_TRUE(ini.setTestDestination(QStringLiteral("/daten/Prüfung €")));
    EXPECT_EQ(ini.testDestination(), QStringLiteral("/daten/Prüfung €"));
    // The byte FC is ü in Windows-1252 but not valid UTF-8, so the reader has to fall back. The
    // literal is split because the f of "fung" would otherwise count as another hex digit of the
    // escape.
    write("[TESTORBANE]\r\nDESTINATION=C:\\Pr\xFC"
          "fung\r\n");
    EXPECT_EQ(ini.testDestination(), QStringLiteral("C:\\Prüfung"));
    // The byte-order mark must not become part of the first line, or the section [ORBANE] would
    // not be found.
    write("\xEF\xBB\xBF[ORBANE]\r\nCOM=4\r\n");
    EXPECT_EQ(ini.com(), 4);
}

// An operator's file with duplicate keys, a duplicate section, comments, blank lines, a tab, a line
// ending in LF only and a Windows-1252 byte.
QByteArray duplicatesFixture() {
    // The path is fixed at build time. A fixture that cannot be opened gives an empty array, which
    // the tests below reject before using it.
    QFile f(QStringLiteral(ORBANE_SOURCE_DIR "/tests/unit/fixtures/duplicates.INI"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(Ini, RegressionDuplicateKeysReadTheFirstAsWindowsDoes) {
    const QByteArray fixture = duplicatesFixture();
    ASSERT_FALSE(fixture.isEmpty());
    write(fixture);
    const ConnectIni ini(path());
    EXPECT_EQ(ini.sprache(), QStringLiteral("Deutsch"));
    EXPECT_EQ(ini.com(), 3);
    EXPECT_EQ(ini.transIt(), 12);
    EXPECT_EQ(ini.testDestination(), QStringLiteral("C:\\Prüfung"));
    // Only the first section of a name counts.
    EXPECT_EQ(ini.lastOrbane(), QString());
    EXPECT_FALSE(ini.file().contains(QStringLiteral("ORBANE"), QStringLiteral("LASTORBANE")));
}

TEST_F(Ini, RegressionAWriteChangesOnlyItsOwnLine) {
    const QByteArray fixture = duplicatesFixture();
    ASSERT_FALSE(fixture.isEmpty());
    // Builds the expected file by changing one place in the fixture. If the searched text is not
    // there, the result is empty and the comparison fails, so an edited fixture cannot go
    // unnoticed.
    auto replaced = [&fixture](const QByteArray &from, const QByteArray &to) {
        QByteArray b = fixture;
        const int at = b.indexOf(from);
        return at < 0 ? QByteArray() : b.replace(at, from.size(), to);
    };
    // Blanks after the old value go with it, so "COM = 3   " becomes "COM = 4", while the TRANSIT
    // line keeps its leading tab and its bare LF. The ç is stored as UTF-8 even though the file
    // also holds a Windows-1252 byte, which must stay as it is.
    const struct {
        const char *section, *key, *value;
        QByteArray expected;
    } cases[] = {
        // The first of the duplicates; its spelling and blanks before the value stay.
        {"orbane", "sprache", "Fran\u00E7ais", replaced("SPRACHE=Deutsch\r\n", "SPRACHE=Fran\u00E7ais\r\n")},
        {"ORBANE", "COM", "4", replaced("COM = 3   \r\n", "COM = 4\r\n")},
        {"ORBANE", "TRANSIT", "-16", replaced("\tTRANSIT=12\n", "\tTRANSIT=-16\n")},
        // A new key goes after the last entry of the first section of that name.
        {"ORBANE", "LASTORBANE", "12345", replaced("com=5\r\n", "com=5\r\nLASTORBANE=12345\r\n")},
        // A new section goes at the end.
        {"REPORTS", "DESTDIR", "/data", fixture + "\r\n[REPORTS]\r\nDESTDIR=/data\r\n"},
    };
    for (const auto &c : cases) {
        // Starts each case from the untouched fixture, as every expected result differs from it by
        // one change only.
        write(fixture);
        ASSERT_TRUE(IniFile(path()).writeString(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                                QString::fromUtf8(c.value)));
        EXPECT_EQ(read(), c.expected) << c.key;
        EXPECT_EQ(IniFile(path()).readString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QString()),
                  QString::fromUtf8(c.value));
    }
}

TEST_F(Ini, WritesKeepTheEncodingAndLineEndsOfTheFile) {
    // Builds little-endian UTF-16 with its mark FF FE: the low byte comes first, so "[" becomes 5B
    // 00.
    auto utf16 = [](const QString &s) {
        QByteArray b("\xFF\xFE");
        for (const QChar c : s)
            b += char(c.unicode() & 0xFF), b += char(c.unicode() >> 8);
        return b;
    };
    struct Case {
        QByteArray before, after;
    };
    // Where COM exists, only its digit changes and the encoding stays. A new line takes the file's
    // own line end, LF in the third case. A last line without an end gets one first, or COM=2
    // would be joined to English. An empty file gets CR LF.
    const Case cases[] = {
        {utf16(QStringLiteral("[ORBANE]\r\nCOM=1\r\n; Prüfstand\r\n")),
         utf16(QStringLiteral("[ORBANE]\r\nCOM=2\r\n; Prüfstand\r\n"))},
        {"\xEF\xBB\xBF[ORBANE]\r\nCOM=1\r\n", "\xEF\xBB\xBF[ORBANE]\r\nCOM=2\r\n"},
        {"[ORBANE]\nSPRACHE=English\n", "[ORBANE]\nSPRACHE=English\nCOM=2\n"},
        {"[ORBANE]\r\nSPRACHE=English", "[ORBANE]\r\nSPRACHE=English\r\nCOM=2\r\n"},
        {"", "[ORBANE]\r\nCOM=2\r\n"},
    };
    for (const Case &c : cases) {
        write(c.before);
        ASSERT_TRUE(ConnectIni(path()).setCom(2));
        EXPECT_EQ(read(), c.after) << c.before.toStdString();
    }
}

TEST_F(Ini, AFileThatCannotBeReadIsNeverOverwritten) {
    // A folder cannot be opened as a file, yet something exists at the path. Treating this like a
    // missing file would let the write replace it, so the setter must return false while the
    // getter still gives its default.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("ORBANEConnect.INI"))); // a folder in its place
    const ConnectIni ini(path());
    EXPECT_FALSE(ini.setCom(1));
    EXPECT_EQ(ini.com(), -1);
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

} // namespace
