#pragma once

// The instrument's own display texts: language text files (one display text a line), the four
// language memory spaces of the device text area, uploading a file into a space, choosing the space
// the instrument shows, and the firmware's built-in text table generated from a file.
//
// A memory space m (0..3, shown to the operator as 1..4) is 768 bytes at 0x7F000 + 768 * m: the
// offset table at 0 (one big-endian word per text, then the total length), the texts at 256, joined
// without separators. Both must stay inside their part of the space, or the next area is overwritten.

#include "result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orbane::link {
class TRSFrm;
}

namespace orbane::config {

constexpr int kLanguageSpaces = 4;
constexpr int kLanguageSpaceSize = 768;
constexpr int kLanguageBlockOffset = 256;
constexpr int kMaxLanguageTexts = 127; // 128 table entries with the total fill the 256 table bytes
constexpr int kMaxLanguageBytes = 512; // the texts end where the next space begins
// The folder of the program folder that holds the standard language files.
inline QString languageFolderName() {
    return QStringLiteral("Sprachen");
}
// The standard files in the order of their memory spaces (English in space 1, ...).
QStringList standardLanguageFiles();

// Decodes a language file: a byte-order mark selects UTF-8 or UTF-16, without one the bytes are the
// ANSI code page (Windows-1252, Latin-1 for the letters). Binary files (NUL bytes, control characters
// other than tab, CR and LF) and UTF-16 without a byte-order mark are refused.
Result decodeLanguageText(const QByteArray &bytes, QString *text);

// The lines of a language text as the page's memo keeps them: empty lines are dropped, except the
// last line of the file. A line break at the very end does not make another line.
QStringList languageLines(const QString &text);

// Reads and decodes a language file into *lines (memo lines); on failure *lines is left empty.
Result loadLanguageFile(const QString &path, QStringList *lines);

// What one file puts into a memory space.
struct LanguageImage {
    int count = 0;      // number of texts n
    QList<int> offsets; // n start offsets, then the total length (n + 1 entries)
    QByteArray block;   // the translated texts joined
    QByteArray table;   // the offsets as 2 bytes each, high byte first
};

// Translates every non-empty memo line for the instrument's display (link::cmd::TranslateString).
LanguageImage buildLanguageImage(const QStringList &lines);

// Refuses what would not fit a memory space (more than 127 texts, more than 512 bytes of texts) and a
// file without any text.
Result checkLanguageImage(const LanguageImage &image);

// Progress of an upload: steps done of steps in all.
using LanguageProgress = std::function<void(int done, int total)>;

// Writes image into memory space apos (0..3) of an open port: the texts at 256, then the offset table,
// 16 bytes a command with a 100 ms pause each; reads the n + 1 table entries back (10000 ms each) and
// sends the display command. Nothing is sent when the image does not fit or apos is not a space. A lost
// port ends it at once; a table that reads back differently is reported with its entries.
Result uploadLanguageImage(link::TRSFrm &link, const LanguageImage &image, int apos,
                           const LanguageProgress &progress = LanguageProgress());

// UploadLanguage: loads fn into *memo, checks it and, when the port is open, uploads it into apos.
// A space outside 0..3 does nothing. With the port closed the memo is filled and the result says
// that nothing was sent.
Result UploadLanguage(link::TRSFrm &link, const QString &fn, int apos, QStringList *memo,
                      const LanguageProgress &progress = LanguageProgress());

// The four standard files of folder (ending with '/') into spaces 0..3. All four are loaded and checked
// before the first is sent; *memo receives the last file uploaded.
Result uploadStandardLanguages(link::TRSFrm &link, const QString &folder, QStringList *memo,
                               const LanguageProgress &progress = LanguageProgress());

// Makes the instrument show memory space apos (0..3): EE_SPRACHE := apos + 1 written with "EP" (1000 ms
// for "EE_PUT"), a 100 ms pause, "ER" (the instrument reloads its EEPROM, 1000 ms) and "D".
Result selectLanguageSpace(link::TRSFrm &link, int apos);

// The firmware's own translation of a display text: the accent codes of the device texts, "°" as "$",
// "±" as "#"; backslash sequences stay as they are (they are C escapes in the generated source).
QByteArray firmwareText(const QString &s);
// The enumeration name of a text: "t_" + its firmware text with every character other than a digit,
// an ASCII letter or a backslash replaced by "_".
QString firmwareIdentifier(const QString &s);
// The firmware's text table (sizes, offsets, texts and their enumeration) for the texts of memo lines.
QStringList firmwareTextTable(const QStringList &lines);

} // namespace orbane::config
