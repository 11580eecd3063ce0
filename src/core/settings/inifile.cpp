#include "settings/inifile.h"

#include "settings/textdecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>

// Values are kept as bytes; this file decodes them itself, so no wide-character converter is needed.
#define SI_NO_CONVERSION
// Debian's packaging keeps the template definitions behind this switch; this is the only user.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <string>

Q_LOGGING_CATEGORY(lcIni, "orbane.settings.ini")

namespace orbane::settings {

namespace {

enum class LoadState { Missing, Loaded, Unreadable };

// Reads the file into ini. UTF-16 files (with BOM) are turned into UTF-8 first; a UTF-8 BOM is dropped.
LoadState loadIni(const QString &path, CSimpleIniA &ini) {
    ini.SetUnicode(false);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    ini.SetQuotes(true);
    ini.SetSpaces(false);
    QFile file(path);
    if (!file.exists())
        return LoadState::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcIni) << "cannot read" << path << file.errorString();
        return LoadState::Unreadable;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        bytes = decodeText(bytes).toUtf8();
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (ini.LoadData(bytes.constData(), static_cast<size_t>(bytes.size())) < 0)
        return LoadState::Unreadable;
    return LoadState::Loaded;
}

// Values written by this program are UTF-8; older files may hold Windows-1252 text.
QString decodeValue(const char *v) {
    const QByteArray bytes(v);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    return utf8.hasError() ? fromWindows1252(bytes) : s;
}

} // namespace

QString IniFile::readString(const QString &section, const QString &key, const QString &def, int bufferSize) const {
    CSimpleIniA ini;
    const char *v = nullptr;
    if (loadIni(m_path, ini) == LoadState::Loaded)
        v = ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    QString s = v ? decodeValue(v).trimmed() : def;
    const int limit = bufferSize > 0 ? bufferSize - 1 : 0;
    if (s.size() > limit)
        s.truncate(limit);
    return s;
}

int IniFile::readInt(const QString &section, const QString &key, int def) const {
    CSimpleIniA ini;
    if (loadIni(m_path, ini) != LoadState::Loaded)
        return def;
    const char *v = ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    if (!v)
        return def;
    const QByteArray t = QByteArray(v).trimmed();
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
    CSimpleIniA ini;
    return loadIni(m_path, ini) == LoadState::Loaded &&
           ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr) != nullptr;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value) const {
    CSimpleIniA ini;
    if (loadIni(m_path, ini) == LoadState::Unreadable)
        return false;
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    if (ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), clean.toUtf8().constData()) < 0)
        return false;
    std::string out;
    if (ini.Save(out, false) < 0)
        return false;
    // Profile files use CR LF line ends.
    QByteArray bytes;
    bytes.reserve(static_cast<int>(out.size() + out.size() / 16));
    for (char c : out) {
        if (c == '\n' && (bytes.isEmpty() || bytes.back() != '\r'))
            bytes.append('\r');
        bytes.append(c);
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcIni) << "cannot write" << m_path << file.errorString();
        return false;
    }
    return true;
}

} // namespace orbane::settings
