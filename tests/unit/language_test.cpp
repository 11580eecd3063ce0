#include "settings/language.h"
#include "settings/languagekeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane::settings;

namespace {

LanguageTable table(const QString &text) {
    LanguageTable t;
    t.setText(text);
    return t;
}

TEST(Language, SectionsAreFoundIgnoringCaseAndOffsetsCountFromTheMarker) {
    const LanguageTable t = table(QStringLiteral("intro\r\nmainmenu\r\nSchnittstelle\r\nAnzeige\r\nMAINMENU\r\nlater"));
    EXPECT_EQ(t.IndexOf(QStringLiteral("MAINMENU")), 1); // the first match counts
    EXPECT_EQ(t.text(QStringLiteral("MAINMENU"), 1), QStringLiteral("Schnittstelle"));
    EXPECT_EQ(t.IndexOf(QStringLiteral("HINT")), -1);
    // A missing marker counts from the start of the file: offset 1 is the first line.
    EXPECT_EQ(t.text(QStringLiteral("HINT"), 1), QStringLiteral("intro"));
    // Past the end: the line index and " not found".
    EXPECT_EQ(t.text(QStringLiteral("MAINMENU"), 9), QStringLiteral("10 not found"));
    EXPECT_EQ(t.GetLanguageString(-1), QStringLiteral("-1 not found"));
}

TEST(Language, LinesAreKeptAsTheyAreWithAnyLineEnd) {
    const LanguageTable t = table(QStringLiteral("a\nb\r\n  c  \rd\r\n\r\ne"));
    ASSERT_EQ(t.lineCount(), 6);
    EXPECT_EQ(t.lines()[2], QStringLiteral("  c  "));
    EXPECT_EQ(t.lines()[4], QString());
    EXPECT_EQ(table(QStringLiteral("a\r\n")).lineCount(), 1);
    EXPECT_EQ(table(QString()).lineCount(), 0);
}

TEST(Language, LineBreakMarkers) {
    const LanguageTable t = table(QStringLiteral("HINT\r\nsave\u00A7curve\r\nMESSAGES\r\nfile#exists\u00A7x"));
    EXPECT_EQ(t.text(QStringLiteral("HINT"), 1), QStringLiteral("save\ncurve"));
    EXPECT_EQ(t.GetMessageString(1), QStringLiteral("file\nexists\u00A7x"));
    EXPECT_EQ(GetWarp(QStringLiteral("a\u00A7b\u00A7")), QStringLiteral("a\nb\n"));
}

TEST(Language, MessagesOutOfReachSayNotFound) {
    EXPECT_EQ(table(QStringLiteral("x\r\ny")).GetMessageString(3), QStringLiteral("3 not found"));
    // Regression: a message number past the end of the file gave a range error that aborted the action.
    const LanguageTable t = table(QStringLiteral("MESSAGES\r\none\r\ntwo"));
    EXPECT_EQ(t.GetMessageString(2), QStringLiteral("two"));
    EXPECT_EQ(t.GetMessageString(3), QStringLiteral("3 not found"));
    EXPECT_EQ(t.GetMessageString(-5), QStringLiteral("-5 not found"));
    EXPECT_EQ(t.GetMessageString(2147483647), QStringLiteral("2147483647 not found"));
}

TEST(Language, EncodingsAreDetected) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString umlaut = QStringLiteral("L\u00F6schen \u20AC");
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const QByteArray utf16le =
        QByteArray("\xFF\xFE", 2) +
        QByteArray(reinterpret_cast<const char *>(QStringLiteral("X\r\n").append(umlaut).utf16()),
                   (3 + umlaut.size()) * 2);
    QByteArray utf16be;
    utf16be.append("\xFE\xFF", 2);
    for (QChar c : QStringLiteral("X\r\n") + umlaut) {
        utf16be.append(static_cast<char>(c.unicode() >> 8));
        utf16be.append(static_cast<char>(c.unicode() & 0xFF));
    }
    const Case cases[] = {
        {"utf8bom", QByteArray("\xEF\xBB\xBF") + QByteArray("X\r\n") + umlaut.toUtf8()},
        {"utf8", QByteArray("X\r\n") + umlaut.toUtf8()},
        {"cp1252", QByteArray("X\r\nL\xF6schen \x80")},
        {"utf16le", utf16le},
        {"utf16be", utf16be},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        LanguageTable t;
        ASSERT_TRUE(t.loadFile(path)) << c.name;
        ASSERT_EQ(t.lineCount(), 2) << c.name;
        EXPECT_EQ(t.lines()[0], QStringLiteral("X")) << c.name;
        EXPECT_EQ(t.lines()[1], umlaut) << c.name;
    }
}

TEST(Language, LoadLanguageReportsMissingFilesAndRefusesPathsOutsideTheFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Language")));
    QFile f(dir.filePath(QStringLiteral("Language/Test.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MAINMENU\r\nInterface\r\n");
    f.close();
    QFile outside(dir.filePath(QStringLiteral("Secret.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("MAINMENU\r\nsecret\r\n");
    outside.close();

    const QString home = dir.path() + QLatin1Char('/');
    CreateLanguage();
    QString error;
    ASSERT_TRUE(LoadLanguage(home, QStringLiteral("Test"), &error));
    EXPECT_EQ(GetLanguageString(IndexOf(QStringLiteral("MAINMENU")) + 1), QStringLiteral("Interface"));

    for (const char *name : {"Missing", "../Secret", "..", "", "a/b", "C:\\x"}) {
        error.clear();
        EXPECT_FALSE(LoadLanguage(home, QString::fromLatin1(name), &error)) << name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Language file "))) << name;
        EXPECT_TRUE(error.endsWith(QStringLiteral(" not found!"))) << name;
    }
    // A failed load leaves the loaded texts in place.
    EXPECT_EQ(GetLanguageString(IndexOf(QStringLiteral("MAINMENU")) + 1), QStringLiteral("Interface"));
}

// Every offset the program reads must resolve to a real text in every shipped language file, inside
// its own section (not running into the next marker).
TEST(Language, ShippedFilesHaveATextForEveryOffsetTheProgramUses) {
    const QDir folder(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language"));
    const QStringList files = folder.entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_GE(files.size(), 2);
    EXPECT_TRUE(files.contains(QStringLiteral("English.txt")));
    EXPECT_TRUE(files.contains(QStringLiteral("Deutsch.txt")));
    QStringList markers;
    for (const auto &use : kLanguageSections)
        markers << QString::fromLatin1(use.section);
    for (const QString &file : files) {
        LanguageTable t;
        ASSERT_TRUE(t.loadFile(folder.filePath(file)));
        for (const auto &use : kLanguageSections) {
            const QString section = QString::fromLatin1(use.section);
            const int k = t.IndexOf(section);
            ASSERT_GE(k, 0) << file.toStdString() << " lacks " << use.section;
            for (int offset = 1; offset <= use.lastOffset; ++offset) {
                const QString text = t.GetLanguageString(k + offset);
                EXPECT_FALSE(text.endsWith(QStringLiteral(" not found")))
                    << file.toStdString() << " " << use.section << "+" << offset;
                EXPECT_FALSE(text.trimmed().isEmpty()) << file.toStdString() << " " << use.section << "+" << offset;
                EXPECT_FALSE(markers.contains(text, Qt::CaseInsensitive))
                    << file.toStdString() << " " << use.section << "+" << offset << " runs into " << text.toStdString();
            }
        }
        for (int m = MsgNoIdentification; m <= MsgPortClosed; ++m)
            EXPECT_FALSE(t.GetMessageString(m).endsWith(QStringLiteral(" not found")))
                << file.toStdString() << " message " << m;
    }
}

} // namespace
