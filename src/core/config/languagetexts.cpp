/*
 * Turns language text files into the byte image of one memory space, writes that image to the
 * instrument through the link, and generates C source for a built-in text table. A file is
 * decoded, split into lines and translated into joined texts plus an offset table, and the image
 * is checked against the limits before the first command goes out. An upload writes texts, then
 * table, then reads the table back entry by entry. Results keep a stop apart from a failure, so
 * callers can end at once. Choosing the space to show is a separate step and uploads nothing.
 */
#include "config/languagetexts.h"

#include "analysis/numeric.h"
#include "link/commands.h"
#include "link/devicelink.h"
#include "link/eeprommap.h"
#include "link/replies.h"
#include "records/devicerecords.h"
#include "settings/textdecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace orbane::config {

QStringList standardLanguageFiles() {
    return {QStringLiteral("English.txt"), QStringLiteral("Deutsch.txt"), QStringLiteral("Francais.txt"),
            QStringLiteral("Italiano.txt")};
}

namespace {

// Characters above 0x7F pass, so accented letters are kept; 0x1B or 0x7F makes the file count as
// binary.
bool isControl(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0x7F;
}

Result binaryRefused() {
    return Result::failure(QStringLiteral("not a language text file: it holds binary data (NUL bytes or control "
                                          "characters)"));
}

// Hand-saved UTF-16 without a mark shows as a NUL in every second byte, all on the same side.
bool looksLikeUtf16(const QByteArray &bytes) {
    // NULs are counted by byte position: "AB" as little-endian UTF-16 is 41 00 42 00, which gives
    // odd = 2, even = 0 and 2 pairs, so it is recognised.
    int even = 0, odd = 0;
    for (int i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0')
            ++(i % 2 ? odd : even);
    // Half of the pairs are enough, because characters outside Latin-1 have no NUL in their high
    // byte. With fewer than two bytes there is no pair and the answer is false.
    const int pairs = static_cast<int>(bytes.size() / 2);
    return pairs > 0 && ((even == 0 && 2 * odd >= pairs) || (odd == 0 && 2 * even >= pairs));
}

Result portLost(int apos) {
    return Result::failure(
        QStringLiteral("the connection to the instrument was lost during the upload: memory space %1 is incomplete, "
                       "upload it again")
            .arg(apos + 1));
}

Result noSpace(int apos) {
    return Result::failure(
        QStringLiteral("there is no memory space %1 (spaces 1 to %2)").arg(apos + 1).arg(kLanguageSpaces));
}

} // namespace

// *text is emptied first and filled only after the last check, so a failure leaves it empty.
Result decodeLanguageText(const QByteArray &bytes, QString *text) {
    text->clear();
    // A marked file skips the NUL tests on the raw bytes, since UTF-16 holds NULs for ordinary
    // letters.
    const bool marked =
        bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    QString decoded;
    if (marked) {
        decoded = settings::decodeText(bytes);
    } else {
        // This must come before the plain NUL test, which would report the same file as binary and
        // lose the advice on how to save it.
        if (looksLikeUtf16(bytes))
            return Result::failure(QStringLiteral("the file is UTF-16 text without a byte-order mark; save it as ANSI "
                                                  "(Windows-1252) or with a byte-order mark"));
        if (bytes.contains('\0'))
            return binaryRefused();
        decoded = settings::fromWindows1252(bytes);
    }
    // Runs on the decoded characters of both branches, so control characters in a marked file are
    // refused too.
    for (QChar c : decoded)
        if (isControl(c.unicode()))
            return binaryRefused();
    *text = decoded;
    return Result::success();
}

QStringList languageLines(const QString &text) {
    QString t = text;
    // CR LF goes first: replacing single CRs before it would turn each CR LF into two breaks and
    // add an empty line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // A text file's last line ends with a line break; that break does not open another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QStringList kept;
    // "a", "", "b", "" is kept as "a", "b", "": the gap in the middle goes, the empty last line
    // stays. buildLanguageImage skips that one later, so it takes no entry in the table.
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].isEmpty() || i == lines.size() - 1)
            kept << lines[i];
    return kept;
}

Result loadLanguageFile(const QString &path, QStringList *lines) {
    lines->clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("cannot read %1: %2").arg(QFileInfo(path).fileName(), f.errorString()));
    QString text;
    // An empty file decodes without error and yields no lines; it is checkLanguageImage that
    // refuses it.
    Result r = decodeLanguageText(f.readAll(), &text);
    if (!r) {
        // The decoder knows only bytes, so the file name is put in front of its message here.
        r.error = QFileInfo(path).fileName() + QStringLiteral(": ") + r.error;
        return r;
    }
    *lines = languageLines(text);
    return Result::success();
}

// Offsets count translated bytes, not characters of the line, because the instrument finds each
// text by its byte position. Texts of 5 and 3 bytes give the offsets 0, 5, 8 and the table 00 00
// 00 05 00 08.
LanguageImage buildLanguageImage(const QStringList &lines) {
    LanguageImage image;
    int k = 0;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QByteArray t = link::cmd::TranslateString(line);
        image.offsets << k;
        image.block += t;
        k += static_cast<int>(t.size());
        ++image.count;
    }
    // The closing total marks where the last text ends, as there are no separators. It is added
    // even without texts, so offsets then holds a single 0.
    image.offsets << k;
    for (int offset : image.offsets) {
        // High byte first: offset 300 is 0x012C and goes out as 01 2C. Two bytes are enough
        // because checkLanguageImage limits the texts to 512 bytes.
        image.table += static_cast<char>((offset >> 8) & 0xFF);
        image.table += static_cast<char>(offset & 0xFF);
    }
    return image;
}

// An image is built without limits and judged here, so the messages can name the real count and
// size. The texts are checked before the bytes, and a file breaking both limits reports the count.
Result checkLanguageImage(const LanguageImage &image) {
    if (image.count == 0)
        return Result::failure(QStringLiteral("the file holds no texts"));
    if (image.count > kMaxLanguageTexts)
        return Result::failure(QStringLiteral("the file holds %1 texts; a memory space takes at most %2, nothing was "
                                              "sent")
                                   .arg(image.count)
                                   .arg(kMaxLanguageTexts));
    if (image.block.size() > kMaxLanguageBytes)
        return Result::failure(QStringLiteral("the texts take %1 bytes on the instrument; a memory space takes at most "
                                              "%2, nothing was sent")
                                   .arg(image.block.size())
                                   .arg(kMaxLanguageBytes));
    return Result::success();
}

// The space number, the image and the port are checked in this order, all before the first
// command. A file that does not fit is therefore reported as such even when the port is closed.
Result uploadLanguageImage(link::TRSFrm &link, const LanguageImage &image, int apos, const LanguageProgress &progress) {
    if (apos < 0 || apos >= kLanguageSpaces)
        return noSpace(apos);
    if (Result fits = checkLanguageImage(image); !fits)
        return fits;
    if (!link.isOpen())
        return Result::failure(QStringLiteral("the port is not open: the texts were loaded, nothing was sent"));
    // Relative to the start of the device text area: apos 2 gives 1536, with its texts from 1792.
    // The writes use this offset as it is, the read-back adds kDeviceTextBase.
    const int space = kLanguageSpaceSize * apos;
    const auto chunks = [](const QByteArray &b) { return static_cast<int>((b.size() + 15) / 16); };
    // Each write command and each table entry read back is one step. 40 bytes of texts in 5 lines
    // make 3 chunks, a 12-byte table makes 1 and its 6 entries make 6, so total is 10.
    const int total = chunks(image.block) + chunks(image.table) + image.offsets.size();
    int done = 0;
    const auto step = [&]() {
        if (progress)
            progress(++done, total);
    };
    if (progress)
        progress(0, total);

    // The texts first, then the table that points into them; one 16-byte command at a time, so a lost
    // port ends the upload after the command that was on the line. The first chunk the instrument
    // refuses or does not confirm ends it too: the table is never written over texts that are not there.
    const std::pair<int, const QByteArray *> parts[] = {{space + kLanguageBlockOffset, &image.block},
                                                        {space, &image.table}};
    for (const auto &[add, bytes] : parts) {
        // mid() returns what is left at the end, so the last chunk may be shorter than 16 bytes.
        for (int at = 0; at < bytes->size(); at += 16) {
            Result r = link.SetEEText(add + at, bytes->mid(at, 16));
            // A stop is passed on unchanged, before the port and the reply are looked at, so that
            // it is not reported as a failure.
            if (r.stopped)
                return r;
            // Tested even when the write succeeded, and before its error is used, so a lost port
            // gets its own message instead of a missing confirmation.
            if (!link.isOpen())
                return portLost(apos);
            if (!r) {
                r.error = QStringLiteral("memory space %1 is incomplete, nothing more was sent: %2")
                              .arg(apos + 1)
                              .arg(r.error);
                return r;
            }
            step();
        }
    }

    // Read the table back, as the instrument now holds it. An entry without reply is told apart from one
    // that differs; after the first without reply the instrument is taken as silent.
    QStringList differing, unanswered;
    for (int i = 0; i < image.offsets.size(); ++i) {
        const std::uint32_t address = link::kDeviceTextBase + static_cast<std::uint32_t>(space + 2 * i);
        link::WaitEnd end = link::WaitEnd::Done;
        const bool replied = link.RSSendWaitStr(link::cmd::frame(link::cmd::eeGet(address)) + "\r\n",
                                                QStringLiteral("EE_GET"), 10000, &end);
        // The reason the wait ended is looked at before the missing reply: a stop or a lost port
        // ends the upload here, and only a silent instrument on an open port counts as unanswered.
        if (end == link::WaitEnd::Aborted)
            return Result::stop();
        if (end == link::WaitEnd::PortLost || !link.isOpen())
            return portLost(apos);
        if (!replied) {
            unanswered << QStringLiteral("entry %1").arg(i);
            break;
        }
        // The value is taken as hex digits from columns 17 to 20 of the reply. Text that does not
        // parse counts as a differing entry, and reading goes on with the next.
        const auto word = analysis::HexStrToWord(link::columns(link.WaitString, 17, 20).trimmed());
        if (!word || static_cast<int>(*word) != image.offsets[i])
            differing << QStringLiteral("entry %1").arg(i);
        step();
    }
    // Sent after a differing or unanswered table too; a stop or a lost port has already returned
    // above.
    link.RSSendString(link::cmd::display());
    if (differing.isEmpty() && unanswered.isEmpty())
        return Result::success();
    // The entries are named after the message: those that differ, then the one that got no reply.
    QStringList problems;
    if (!differing.isEmpty())
        problems << QStringLiteral("the offset table read back differs");
    if (!unanswered.isEmpty())
        problems << QStringLiteral("no \"EE_GET\" reply reading the offset table back (the rest was not checked)");
    return Result::failure(QStringLiteral("memory space %1: ").arg(apos + 1) + problems.join(QStringLiteral(", then ")),
                           differing + unanswered);
}

Result UploadLanguage(link::TRSFrm &link, const QString &fn, int apos, QStringList *memo,
                      const LanguageProgress &progress) {
    // Checked before the file is read, so a wrong space leaves *memo untouched.
    if (apos < 0 || apos >= kLanguageSpaces)
        return noSpace(apos);
    QStringList lines;
    const Result loaded = loadLanguageFile(fn, &lines);
    // Filled before the load result is looked at: after a failed load the memo is empty rather
    // than showing the previous file.
    if (memo)
        *memo = lines;
    if (!loaded)
        return loaded;
    return uploadLanguageImage(link, buildLanguageImage(lines), apos, progress);
}

// The first loop only loads and checks, so one bad file means that no space is changed. The second
// loop uploads image n into space n, which ties the order of standardLanguageFiles() to the
// spaces.
Result uploadStandardLanguages(link::TRSFrm &link, const QString &folder, QStringList *memo,
                               const LanguageProgress &progress) {
    const QStringList names = standardLanguageFiles();
    QList<LanguageImage> images;
    QList<QStringList> memos;
    for (const QString &name : names) {
        QStringList lines;
        Result r = loadLanguageFile(folder + name, &lines);
        const LanguageImage image = buildLanguageImage(lines);
        if (r)
            r = checkLanguageImage(image);
        if (!r) {
            // A decoding error already begins with the file name; the others get it here, without
            // doubling it.
            if (!r.error.startsWith(name))
                r.error = name + QStringLiteral(": ") + r.error;
            return r;
        }
        images << image;
        memos << lines;
    }
    Result all;
    for (int apos = 0; apos < images.size(); ++apos) {
        if (memo)
            *memo = memos[apos];
        const Result r = uploadLanguageImage(link, images[apos], apos, [&](int done, int total) {
            if (progress)
                progress(apos * total + done, static_cast<int>(images.size()) * total);
        });
        // Only a stop or a closed port ends the series. Other failures are collected in the
        // result, and the next space is still written.
        if (!r && (r.stopped || !link.isOpen()))
            return r;
        all.add(r);
    }
    return all;
}

// Unlike the uploads, this opens the port itself through openPort().
Result selectLanguageSpace(link::TRSFrm &link, int apos) {
    if (apos < 0 || apos >= kLanguageSpaces)
        return noSpace(apos);
    if (!link.openPort())
        return Result::failure(QStringLiteral("the port is not open"));
    // writeUserWord is given only the item's index, so the value has to be in ORBANE.USEREE before
    // the call.
    ORBANE.USEREE.set(link::EE_SPRACHE, static_cast<std::int16_t>(apos + 1));
    // A write that fails without a stop or lost port does not end the procedure: the reload still
    // follows, and r carries the failure to the end, joined by a missing "ER" reply.
    Result r = link.writeUserWord(link::EE_SPRACHE);
    if (r.stopped)
        return r;
    if (!link.isOpen())
        return Result::failure(QStringLiteral("the connection to the instrument was lost"));
    link.pause(100);
    // The instrument reloads its EEPROM and shows the new texts from now on.
    link::WaitEnd end = link::WaitEnd::Done;
    if (!link.RSSendWaitStr(link::cmd::frame(link::cmd::eeReload()), QStringLiteral("ER"), 1000, &end)) {
        if (end == link::WaitEnd::Aborted)
            return Result::stop();
        if (end == link::WaitEnd::PortLost || !link.isOpen())
            return Result::failure(QStringLiteral("the connection to the instrument was lost"));
        r.add(Result::failure(QStringLiteral("no \"ER\" reply"), {QStringLiteral("ER")}));
    }
    link.RSSendString(link::cmd::display());
    return r;
}

QByteArray firmwareText(const QString &s) {
    QByteArray out;
    // Going character by character lets "°" and "±" get their own codes, while a backslash passes
    // through as a single character.
    for (QChar c : s) {
        if (c == QChar(0x00B0))
            out += '$';
        else if (c == QChar(0x00B1))
            out += '#';
        else
            out += link::cmd::TranslateString(QString(c)); // one character never forms a backslash sequence
    }
    return out;
}

QString firmwareIdentifier(const QString &s) {
    QString id = QStringLiteral("t_");
    // Works on the translated bytes, so "°" arrives as "$" and becomes "_".
    for (char b : firmwareText(s)) {
        const bool keep = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '\\';
        id += keep ? QLatin1Char(b) : QLatin1Char('_');
    }
    return id;
}

// Texts, identifiers and offsets grow together in one loop, so the enumeration value of a text is
// also its index in Text and Textoffset.
QStringList firmwareTextTable(const QStringList &lines) {
    QStringList texts, ids, offsets;
    int k = 0;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QByteArray t = firmwareText(line);
        offsets << QString::number(k);
        k += static_cast<int>(t.size());
        texts << QStringLiteral("  \"") + QString::fromLatin1(t) + QStringLiteral("\",");
        ids << firmwareIdentifier(line);
    }
    QStringList out{QStringLiteral("#define TEXTSIZE %1").arg(k),
                    QStringLiteral("#define TEXTCOUNT %1").arg(texts.size()),
                    QString(),
                    QString(),
                    QStringLiteral("const unsigned int Textoffset[TEXTCOUNT+2] = "),
                    QStringLiteral("{") + offsets.join(QLatin1Char(',')) + QStringLiteral(",%1};").arg(k),
                    QString(),
                    QString(),
                    QStringLiteral("const char *Text[TEXTCOUNT+1] = {")};
    out << texts << QStringLiteral("};") << QString() << QStringLiteral("typedef enum {");
    // The comma is left out after the last name, as older C does not allow it at the end of an
    // enumeration.
    for (int i = 0; i < ids.size(); ++i)
        out << ids[i] + (i + 1 < ids.size() ? QStringLiteral(",") : QString());
    out << QStringLiteral("} t_Text;");
    return out;
}

} // namespace orbane::config
