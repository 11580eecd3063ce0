#include "settings/inifile.h"

#include "files/atomicfile.h"
#include "settings/textdecoding.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

Q_LOGGING_CATEGORY(lcIni, "orbane.settings.ini")

namespace orbane::settings {

namespace {

// The file as lines of bytes. A UTF-16 file (with BOM) is handled as UTF-8 and turned back into
// UTF-16 when written; every other file keeps its bytes (UTF-8 or Windows-1252), so a write changes
// nothing but its own line.
struct IniText {
    QByteArray bytes;
    std::optional<QStringConverter::Encoding> utf16; // the file's UTF-16 flavour, if it is one
};

enum class LoadState { Missing, Loaded, Unreadable };

LoadState load(const QString &path, IniText &text, QString *error = nullptr) {
    QFile file(path);
    if (!file.exists())
        return LoadState::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcIni) << "cannot read" << path << file.errorString();
        if (error)
            *error = file.errorString();
        return LoadState::Unreadable;
    }
    text.bytes = file.readAll();
    if (text.bytes.startsWith("\xFF\xFE"))
        text.utf16 = QStringConverter::Utf16LE;
    else if (text.bytes.startsWith("\xFE\xFF"))
        text.utf16 = QStringConverter::Utf16BE;
    if (text.utf16)
        text.bytes = decodeText(text.bytes).toUtf8();
    return LoadState::Loaded;
}

QByteArray fileBytes(const IniText &text) {
    if (!text.utf16)
        return text.bytes;
    QStringEncoder encoder(*text.utf16, QStringEncoder::Flag::WriteBom);
    return encoder(QString::fromUtf8(text.bytes));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One line of the file: [begin, end) without its line end, which runs to next.
struct Line {
    int begin = 0, end = 0, next = 0;
};

// What a line holds, by the rules of Windows profile files: "[name]" starts a section, "name=value"
// is an entry (name and value trimmed), lines starting with ';' or '#' are comments; anything else
// (blank lines, text without '=') is kept but means nothing.
struct Parsed {
    enum Kind { Other, Section, Entry } kind = Other;
    QByteArray name;
    int valueBegin = 0; // Entry: the first character after '=' and the blanks that follow it
};

Parsed parse(const QByteArray &b, const Line &l) {
    int i = l.begin, e = l.end;
    if (i == 0 && b.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < e && isBlank(b[i]))
        ++i;
    while (e > i && isBlank(b[e - 1]))
        --e;
    Parsed p;
    if (i == e || b[i] == ';' || b[i] == '#')
        return p;
    if (b[i] == '[') {
        const int close = b.indexOf(']', i);
        p.kind = Parsed::Section;
        p.name = b.mid(i + 1, (close < 0 || close > e ? e : close) - i - 1).trimmed();
        return p;
    }
    const int eq = b.indexOf('=', i);
    if (eq < 0 || eq >= e)
        return p;
    p.kind = Parsed::Entry;
    p.name = b.mid(i, eq - i).trimmed();
    p.valueBegin = eq + 1;
    while (p.valueBegin < l.end && isBlank(b[p.valueBegin]))
        ++p.valueBegin;
    return p;
}

QList<Line> splitLines(const QByteArray &b) {
    QList<Line> lines;
    int at = 0;
    while (at < b.size()) {
        Line l;
        l.begin = at;
        const int lf = b.indexOf('\n', at);
        l.next = lf < 0 ? b.size() : lf + 1;
        l.end = lf < 0 ? b.size() : (lf > at && b[lf - 1] == '\r' ? lf - 1 : lf);
        lines << l;
        at = l.next;
    }
    return lines;
}

bool sameName(const QByteArray &a, const QString &b) {
    return a.compare(b.toUtf8(), Qt::CaseInsensitive) == 0;
}

// Where section/key sits: Windows looks at the first section of that name only, and takes the first
// entry of the name in it.
struct Place {
    int section = -1;   // line index of the section header
    int lastEntry = -1; // line index of the last entry of that section (or its header)
    int key = -1;       // line index of the entry
    Parsed entry;
};

Place find(const QByteArray &b, const QList<Line> &lines, const QString &section, const QString &key) {
    Place p;
    for (int n = 0; n < lines.size(); ++n) {
        const Parsed parsed = parse(b, lines[n]);
        if (parsed.kind == Parsed::Section) {
            if (p.section >= 0)
                break; // the end of the first section of that name
            if (sameName(parsed.name, section))
                p.section = p.lastEntry = n;
        } else if (parsed.kind == Parsed::Entry && p.section >= 0) {
            p.lastEntry = n;
            if (p.key < 0 && sameName(parsed.name, key)) {
                p.key = n;
                p.entry = parsed;
            }
        }
    }
    return p;
}

// The raw value of section/key (trimmed, one pair of surrounding double quotes removed).
std::optional<QByteArray> rawValue(const QString &path, const QString &section, const QString &key) {
    IniText text;
    if (load(path, text) != LoadState::Loaded)
        return std::nullopt;
    const QList<Line> lines = splitLines(text.bytes);
    const Place p = find(text.bytes, lines, section, key);
    if (p.key < 0)
        return std::nullopt;
    const Line &l = lines[p.key];
    QByteArray v = text.bytes.mid(p.entry.valueBegin, l.end - p.entry.valueBegin).trimmed();
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.mid(1, v.size() - 2);
    return v;
}

// Values written by this program are UTF-8; older files may hold Windows-1252 text.
QString decodeValue(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    return utf8.hasError() ? fromWindows1252(bytes) : s;
}

} // namespace

QString IniFile::readString(const QString &section, const QString &key, const QString &def, int bufferSize) const {
    const std::optional<QByteArray> v = rawValue(m_path, section, key);
    QString s = v ? decodeValue(*v).trimmed() : def;
    const int limit = bufferSize > 0 ? bufferSize - 1 : 0;
    if (s.size() > limit)
        s.truncate(limit);
    return s;
}

int IniFile::readInt(const QString &section, const QString &key, int def) const {
    const std::optional<QByteArray> v = rawValue(m_path, section, key);
    if (!v)
        return def;
    const QByteArray t = v->trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    long long value = 0;
    // Reading stops before a digit that would leave the 32-bit range.
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        const long long next = value * 10 + (t[i] - '0');
        if (next > 0x7FFFFFFFLL)
            break;
        value = next;
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

bool IniFile::contains(const QString &section, const QString &key) const {
    return rawValue(m_path, section, key).has_value();
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value, QString *error) const {
    IniText text;
    if (load(m_path, text, error) == LoadState::Unreadable)
        return false;
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    QByteArray &b = text.bytes;
    const QList<Line> lines = splitLines(b);
    // New lines end like the file's first line; profile files use CR LF.
    const QByteArray eol = !lines.isEmpty() && lines[0].next > lines[0].end
                               ? b.mid(lines[0].end, lines[0].next - lines[0].end)
                               : QByteArray("\r\n");
    const Place p = find(b, lines, section, key);
    if (p.key >= 0) {
        // Only the value changes; the name as spelled in the file and the line end stay.
        const Line &l = lines[p.key];
        b.replace(p.entry.valueBegin, l.end - p.entry.valueBegin, clean.toUtf8());
    } else {
        const QByteArray entry = key.toUtf8() + '=' + clean.toUtf8() + eol;
        if (p.section >= 0) {
            const Line &after = lines[p.lastEntry];
            if (after.next == after.end) // the last line of the file, without a line end
                b.insert(after.next, eol + entry);
            else
                b.insert(after.next, entry);
        } else {
            // A blank line before the new section, unless the file ends with one.
            const bool endsBlank = lines.isEmpty() || b.mid(lines.last().begin).trimmed().isEmpty();
            if (!b.isEmpty() && !b.endsWith('\n'))
                b += eol;
            if (!endsBlank)
                b += eol;
            b += '[' + section.toUtf8() + ']' + eol + entry;
        }
    }
    const files::WriteResult r = files::writeFile(m_path, fileBytes(text));
    if (!r) {
        qCWarning(lcIni) << "cannot write" << m_path << r.error;
        if (error)
            *error = r.error;
    }
    return r.ok;
}

} // namespace orbane::settings
