#pragma once

// Interface texts come from one plain text file per language ("Language/<name>.txt"). A window finds
// the line holding a section name and takes the lines below it by fixed offsets. The loaded file is
// one program-wide list (langStrings); the free functions below act on it.
//
// Line breaks inside a text: "§" in texts fetched by offset and "#" in messages become a line break.
// Qt widgets break lines at '\n', so that is the character handed out.

#include <QString>
#include <QStringList>

namespace orbane::settings {

struct WindowText;

class LanguageTable {
public:
    // Replaces the contents with the lines of text (CR LF, LF or CR line ends; lines kept as they are).
    void setText(const QString &text);
    // Reads and decodes a language file (see decodeText); false when it cannot be read.
    bool loadFile(const QString &path);

    int lineCount() const { return static_cast<int>(m_lines.size()); }
    const QStringList &lines() const { return m_lines; }

    // Index of the first line equal to s ignoring case, -1 when there is none.
    int IndexOf(const QString &s) const;
    // Line j with "§" turned into line breaks, or j + " not found" when there is no line j.
    QString GetLanguageString(int j) const;
    // Line `offset` below the marker of `section`. A missing marker counts from the start of the file
    // (offset 1 is the first line), as windows expect.
    QString text(const QString &section, int offset) const { return GetLanguageString(IndexOf(section) + offset); }
    // The text of a window's row (languagekeys.h), put into the row's format.
    QString text(const WindowText &t) const;
    // Message j: the line j below "MESSAGES" with "#" turned into line breaks; j + " not found" when
    // there is no "MESSAGES" line or the file ends before it.
    QString GetMessageString(int j) const;

private:
    QStringList m_lines;
};

// s with every "§" turned into a line break.
QString GetWarp(const QString &s);

// The program-wide table.
LanguageTable &langStrings();

// Creates the empty program-wide table.
void CreateLanguage();

// Path of a language file: homedir + "Language/" + alang + ".txt". Empty when alang is not a plain
// file name (a name from the configuration file must not reach outside the folder).
QString languageFilePath(const QString &homedir, const QString &alang);

// Loads "Language/<alang>.txt" below homedir into the program-wide table. When the file is missing
// (or alang is unusable) the table is left as it was, *error gets "Language file <path> not found!"
// and the result is false; the caller ends the program with exit code 1.
bool LoadLanguage(const QString &homedir, const QString &alang, QString *error = nullptr);

// Convenience for the program-wide table.
int IndexOf(const QString &s);
QString GetLanguageString(int j);
QString GetMessageString(int j);
// Message j of the table, or fallback when the loaded language has none (status lines).
QString messageText(int j, const QString &fallback);
QString windowText(const WindowText &t);

} // namespace orbane::settings
