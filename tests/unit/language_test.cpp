/*
 * Checks how a language file becomes texts on screen: splitting it into lines, decoding it,
 * finding a section marker and reading the text some lines below it. Most tests build a
 * LanguageTable in memory through table(); the encoding and loading tests write files into a
 * temporary folder first. The free functions share one loaded table, so CreateLanguage and
 * LoadLanguage come before their lookups. The last tests compare the window rows with the shipped
 * files in both directions: a row needs a text, and a text of the main window's sections needs a
 * row or a named exemption.
 */
#include "settings/language.h"
#include "settings/languagekeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace orbane::settings;

namespace {

// Goes through setText, so line splitting and lookup are tested without a file or its decoding.
LanguageTable table(const QString &text) {
    LanguageTable t;
    t.setText(text);
    return t;
}

TEST(Language, SectionsAreFoundIgnoringCaseAndOffsetsCountFromTheMarker) {
    // Lines count from 0: intro 0, mainmenu 1, Schnittstelle 2, Anzeige 3, MAINMENU 4, later 5.
    // The marker occurs twice in different case, so a case-sensitive search would stop at 4
    // instead of 1.
    const LanguageTable t = table(QStringLiteral("intro\r\nmainmenu\r\nSchnittstelle\r\nAnzeige\r\nMAINMENU\r\nlater"));
    EXPECT_EQ(t.IndexOf(QStringLiteral("MAINMENU")), 1); // the first match counts
    EXPECT_EQ(t.text(QStringLiteral("MAINMENU"), 1), QStringLiteral("Schnittstelle"));
    EXPECT_EQ(t.IndexOf(QStringLiteral("HINT")), -1);
    // A missing marker counts from the start of the file: offset 1 is the first line.
    EXPECT_EQ(t.text(QStringLiteral("HINT"), 1), QStringLiteral("intro"));
    // Past the end: the line index and " not found".
    EXPECT_EQ(t.text(QStringLiteral("MAINMENU"), 9), QStringLiteral("10 not found"));
    // A negative index is answered with the same text as one past the end, so a caller never gets
    // an exception or an empty string here.
    EXPECT_EQ(t.GetLanguageString(-1), QStringLiteral("-1 not found"));
}

TEST(Language, LinesAreKeptAsTheyAreWithAnyLineEnd) {
    // Mixes LF, CR LF and a lone CR. CR LF must count as one line end, or extra empty lines would
    // shift the offsets behind it; the two pairs in a row before "e" do make one empty line.
    const LanguageTable t = table(QStringLiteral("a\nb\r\n  c  \rd\r\n\r\ne"));
    ASSERT_EQ(t.lineCount(), 6);
    EXPECT_EQ(t.lines()[2], QStringLiteral("  c  "));
    EXPECT_EQ(t.lines()[4], QString());
    // A line end closes its line and opens no further one, and empty text has no line at all
    // rather than one empty line.
    EXPECT_EQ(table(QStringLiteral("a\r\n")).lineCount(), 1);
    EXPECT_EQ(table(QString()).lineCount(), 0);
}

TEST(Language, LineBreakMarkers) {
    const LanguageTable t = table(QStringLiteral("HINT\r\nsave\u00A7curve\r\nMESSAGES\r\nfile#exists\u00A7x"));
    EXPECT_EQ(t.text(QStringLiteral("HINT"), 1), QStringLiteral("save\ncurve"));
    EXPECT_EQ(t.GetMessageString(1), QStringLiteral("file\nexists\u00A7x"));
    // GetWarp replaces each mark, including one at the very end, which leaves a trailing line
    // break.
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

// Writes the same two lines in five encodings and expects identical strings back. The "X" in front
// shows whether a byte order mark was left in the first line, since it would then no longer equal
// "X".
TEST(Language, EncodingsAreDetected) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The euro sign tells Windows-1252 from Latin-1: byte 0x80 is the euro only in the former. A
    // lone 0xF6 before "s" is not valid UTF-8, so the unmarked file can be told from the UTF-8
    // one.
    const QString umlaut = QStringLiteral("L\u00F6schen \u20AC");
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The size is in bytes: 3 units for "X\r\n" plus 9 for the word, times 2, is 24. utf16()
    // yields units in the byte order of the machine, so this is little-endian only on a
    // little-endian host. QByteArray copies them before the temporary string is gone.
    const QByteArray utf16le =
        QByteArray("\xFF\xFE", 2) +
        QByteArray(reinterpret_cast<const char *>(QStringLiteral("X\r\n").append(umlaut).utf16()),
                   (3 + umlaut.size()) * 2);
    QByteArray utf16be;
    utf16be.append("\xFE\xFF", 2);
    // Splits each unit by hand, high byte first, so the result does not depend on the host: the
    // euro sign 0x20AC becomes 20 AC.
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
        // Closing flushes the buffered bytes; loadFile opens the path anew and could otherwise
        // read an empty file.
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
    // This file really exists one level above the language folder. So "../Secret" below can only
    // fail because the name is refused, not because nothing is there.
    QFile outside(dir.filePath(QStringLiteral("Secret.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("MAINMENU\r\nsecret\r\n");
    outside.close();

    const QString home = dir.path() + QLatin1Char('/');
    CreateLanguage();
    QString error;
    // The name is given without folder or extension: "Test" stands for Language/Test.txt under
    // home.
    ASSERT_TRUE(LoadLanguage(home, QStringLiteral("Test"), &error));
    EXPECT_EQ(GetLanguageString(IndexOf(QStringLiteral("MAINMENU")) + 1), QStringLiteral("Interface"));

    // A plain missing file, steps to the parent folder, an empty name, a subfolder and a drive
    // path all have to give the same kind of message, with no hint at which reason applied.
    for (const char *name : {"Missing", "../Secret", "..", "", "a/b", "C:\\x"}) {
        // Cleared in each round, so a message left from the previous name cannot satisfy the
        // checks.
        error.clear();
        EXPECT_FALSE(LoadLanguage(home, QString::fromLatin1(name), &error)) << name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Language file "))) << name;
        EXPECT_TRUE(error.endsWith(QStringLiteral(" not found!"))) << name;
    }
    // A failed load leaves the loaded texts in place.
    EXPECT_EQ(GetLanguageString(IndexOf(QStringLiteral("MAINMENU")) + 1), QStringLiteral("Interface"));
}

// Every row a window applies.
std::vector<WindowText> shownTexts() {
    // A table of rows for a further window has to be added here too. Otherwise its texts are not
    // checked against the shipped files and count as shown by no window.
    std::vector<WindowText> rows(std::begin(kMainWindowTexts), std::end(kMainWindowTexts));
    rows.insert(rows.end(), std::begin(kSmallWindowTexts), std::end(kSmallWindowTexts));
    rows.insert(rows.end(), std::begin(kDeviceFrmTexts), std::end(kDeviceFrmTexts));
    return rows;
}

// The section markers the program knows; a text equal to one has run into the next section.
QStringList sectionMarkers() {
    // Takes the union of both sources, because a marker missing from this list would pass for an
    // ordinary text in the checks below.
    QStringList markers;
    for (const WindowText &row : shownTexts())
        markers << QString::fromLatin1(row.section);
    for (const auto &use : kLanguageSections)
        markers << QString::fromLatin1(use.section);
    markers.removeDuplicates();
    return markers;
}

// The hints of the measurement and memory-record buttons name their LED around the common texts.
TEST(Language, MainWindowHintsAreComposedAroundTheirText) {
    const LanguageTable t = table(QStringLiteral("HINT\r\nwhite\r\nUV\r\nphos\r\nmeasure\r\nread\r\nsave\u00A7chart"));
    struct Case {
        const char *control;
        const char *expected;
    };
    const Case cases[] = {
        {"MessF256btn", "LED 256nm: measure"},  {"MessF365btn", "LED 365nm: measure"},
        {"MessWhitebtn", "LED white: measure"}, {"MessF365PHbtn", "LED 365nm (phos): measure"},
        {"MessTransbtn", "NO LED :measure"},    {"MKR256", "LED 256nm: read"},
        {"MKR365", "LED 365nm: read"},          {"MKRVIS", "LED white: read"},
        {"SaveChartbtn", "save\nchart"},
    };
    for (const Case &c : cases) {
        // Counted first, because the loop below would pass without a single comparison if the
        // control had no hint row. Two rows would mean that one hint overwrites the other.
        const auto hints =
            std::count_if(std::begin(kMainWindowTexts), std::end(kMainWindowTexts), [&](const WindowText &r) {
                // A control may also have rows for other targets, such as its caption, so the name
                // alone does not pick the hint.
                return qstrcmp(r.control, c.control) == 0 && r.target == TextTarget::Hint;
            });
        EXPECT_EQ(hints, 1) << c.control;
        for (const WindowText &row : kMainWindowTexts) {
            if (qstrcmp(row.control, c.control) == 0 && row.target == TextTarget::Hint) {
                // The overload taking a row adds the LED part around the text; looking up section
                // and offset alone would give just "measure" or "read".
                EXPECT_EQ(t.text(row), QString::fromLatin1(c.expected)) << c.control;
            }
        }
    }
}

// Every text a window shows (the rows its SetLanguage applies) and every section read as a range
// must resolve to a real text in every shipped language file, inside its own section (not running
// into the next marker).
TEST(Language, ShippedFilesHaveATextForEveryRowTheWindowsShow) {
    const QDir folder(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language"));
    const QStringList files = folder.entryList({QStringLiteral("*.txt")}, QDir::Files);
    // An empty or misplaced folder would let the loop over the files pass without checking
    // anything.
    ASSERT_GE(files.size(), 2);
    EXPECT_TRUE(files.contains(QStringLiteral("English.txt")));
    EXPECT_TRUE(files.contains(QStringLiteral("Deutsch.txt")));
    const std::vector<WindowText> rows = shownTexts();
    const QStringList markers = sectionMarkers();
    for (const QString &file : files) {
        LanguageTable t;
        ASSERT_TRUE(t.loadFile(folder.filePath(file)));
        const std::string name = file.toStdString();
        // An ASSERT inside a lambda leaves only the lambda, so a missing section is reported and
        // the remaining rows of the file are still checked.
        auto expectText = [&](const char *section, int offset) {
            const int k = t.IndexOf(QString::fromLatin1(section));
            ASSERT_GE(k, 0) << name << " lacks " << section;
            const QString text = t.GetLanguageString(k + offset);
            EXPECT_FALSE(text.endsWith(QStringLiteral(" not found"))) << name << " " << section << "+" << offset;
            EXPECT_FALSE(text.trimmed().isEmpty()) << name << " " << section << "+" << offset;
            // If a section has three texts, offset 4 lands on the next marker, which is neither
            // empty nor "not found"; only this comparison notices it. It ignores case as IndexOf
            // does.
            EXPECT_FALSE(markers.contains(text, Qt::CaseInsensitive))
                << name << " " << section << "+" << offset << " runs into " << text.toStdString();
        };
        // A nonzero part is the offset of a second text in the same section; 0 means there is
        // none.
        for (const WindowText &row : rows) {
            expectText(row.section, row.offset);
            if (row.part)
                expectText(row.section, row.part);
        }
        // Offset 0 is the marker itself, so the range runs from 1 up to and including lastOffset.
        for (const auto &use : kLanguageSections)
            for (int offset = 1; offset <= use.lastOffset; ++offset)
                expectText(use.section, offset);
        // The enum values serve directly as message numbers. A message added after MsgPortClosed
        // is only covered when this bound moves with it.
        for (int m = MsgNoIdentification; m <= MsgPortClosed; ++m)
            EXPECT_FALSE(t.GetMessageString(m).endsWith(QStringLiteral(" not found"))) << name << " message " << m;
    }
}

// Regression: most texts of the main window's sections were in the files and in a list of offsets,
// but no window showed them. Every text of those sections in the English file is shown by a row,
// except the ones named here.
TEST(Language, EveryMainWindowTextOfTheEnglishFileIsShownByARow) {
    LanguageTable t;
    ASSERT_TRUE(t.loadFile(QStringLiteral(ORBANE_SOURCE_DIR "/data/Language/English.txt")));
    struct Unshown {
        const char *section;
        int offset;
    };
    // Entries are offsets, not texts, so inserting a line into one of these sections of the
    // English file means adjusting them along with the rows.
    const Unshown unshown[] = {
        {"MAINMENU", 17}, // the "ALL" button of the verification window
        {"HINT", 2},      // "UV": no control
    };
    const std::vector<WindowText> rows = shownTexts();
    const QStringList markers = sectionMarkers();
    for (const char *section : {"MAINMENU", "HINT", "MAINPANEL"}) {
        const int k = t.IndexOf(QString::fromLatin1(section));
        ASSERT_GE(k, 0) << section;
        int offset = 1;
        // The section ends at the next known marker or at the end of the file, so a newly added
        // text is checked without a change here.
        for (; k + offset < t.lineCount() && !markers.contains(t.lines()[k + offset], Qt::CaseInsensitive); ++offset) {
            // Captures offset by reference and is built anew for each text, so rows and exemptions
            // are compared with the same position.
            const auto same = [&](const char *s, int o) { return qstrcmp(s, section) == 0 && o == offset; };
            const bool shown = std::any_of(rows.begin(), rows.end(), [&](const WindowText &r) {
                return same(r.section, r.offset) || (r.part && same(r.section, r.part));
            });
            const bool exempt = std::any_of(std::begin(unshown), std::end(unshown),
                                            [&](const Unshown &u) { return same(u.section, u.offset); });
            EXPECT_TRUE(shown || exempt) << section << "+" << offset << " \"" << t.lines()[k + offset].toStdString()
                                         << "\" is shown by no window";
        }
        // A marker followed at once by another one would leave offset at 1 and skip all checks;
        // with three texts it ends at 4.
        EXPECT_GT(offset, 1) << section;
    }
}

} // namespace
