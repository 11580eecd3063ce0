/*
 * Splits a language file into lines and hands out texts by position: a marker line is searched, an
 * offset is added, and the line at that sum is returned with its placeholder character turned into
 * a line break. Marker positions are not stored, so a reload takes effect at the next lookup. The
 * free functions share one table; while it is empty, lookups by number give "not found" texts.
 */
#include "settings/language.h"

#include "settings/languagekeys.h"
#include "settings/safepath.h"
#include "settings/textdecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orbane::settings {

namespace {
const QChar kSection(0x00A7); // §
} // namespace

// Blank lines are kept as entries because offsets count them: "A", CR LF, CR LF, "B" gives "A",
// "", "B", so "B" is at offset 2 from "A".
void LanguageTable::setText(const QString &text) {
    m_lines.clear();
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            m_lines << text.mid(start, i - start);
            // CR LF is one line end; counting it twice would add an empty line and shift the
            // offsets below it.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // A final line without a line end still counts; a final line end does not start a new line.
    if (start < n)
        m_lines << text.mid(start);
}

bool LanguageTable::loadFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    setText(decodeText(file.readAll()));
    return true;
}

int LanguageTable::IndexOf(const QString &s) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].compare(s, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString LanguageTable::GetLanguageString(int j) const {
    if (j < 0 || j >= m_lines.size())
        return QString::number(j) + QLatin1String(" not found");
    return GetWarp(m_lines[j]);
}

QString LanguageTable::text(const WindowText &t) const {
    const QString section = QString::fromLatin1(t.section);
    const QString format = QString::fromLatin1(t.format);
    return t.part ? format.arg(text(section, t.offset), text(section, t.part)) : format.arg(text(section, t.offset));
}

// Unlike text(), a missing marker is an error here and does not count from the start of the file.
// The sum is formed in 64 bits so that a large j cannot overflow before the range check.
QString LanguageTable::GetMessageString(int j) const {
    const int k = IndexOf(QStringLiteral("MESSAGES"));
    const long long line = static_cast<long long>(k) + j;
    if (k < 0 || j < 0 || line >= m_lines.size())
        return QString::number(j) + QLatin1String(" not found");
    QString s = m_lines[static_cast<int>(line)];
    s.replace(u'#', u'\n');
    return s;
}

QString GetWarp(const QString &s) {
    QString r = s;
    r.replace(kSection, u'\n');
    return r;
}

LanguageTable &langStrings() {
    static LanguageTable table;
    return table;
}

void CreateLanguage() {
    langStrings().setText(QString());
}

QString languageFilePath(const QString &homedir, const QString &alang) {
    const auto folder = childPath(homedir, QStringLiteral("Language"));
    if (!folder || !isPlainFileName(alang + QLatin1String(".txt")) || !isPlainFileName(alang))
        return QString();
    return *childPath(*folder, alang + QLatin1String(".txt"));
}

bool LoadLanguage(const QString &homedir, const QString &alang, QString *error) {
    QString path = languageFilePath(homedir, alang);
    // loadFile comes last because it replaces the table; the earlier checks fail without touching
    // it.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !langStrings().loadFile(path)) {
        if (path.isEmpty())
            path = homedir + QLatin1String("Language/") + alang + QLatin1String(".txt");
        if (error)
            *error = QLatin1String("Language file ") + QDir::toNativeSeparators(path) + QLatin1String(" not found!");
        return false;
    }
    return true;
}

int IndexOf(const QString &s) {
    return langStrings().IndexOf(s);
}
QString GetLanguageString(int j) {
    return langStrings().GetLanguageString(j);
}
QString GetMessageString(int j) {
    return langStrings().GetMessageString(j);
}
QString messageText(int j, const QString &fallback) {
    const QString t = GetMessageString(j);
    return t.trimmed().isEmpty() ? fallback : t;
}
QString windowText(const WindowText &t) {
    return langStrings().text(t);
}

} // namespace orbane::settings
