#pragma once

// Configuration files with the semantics of Windows profile files: section and key names are
// case-insensitive, values are trimmed and may be quoted, a missing file or key gives the caller's
// default, text reads are cut to the read buffer (buffer size - 1 characters), and a write creates the
// file and the section. Of duplicate keys the first counts, and of duplicate sections the first. A
// write changes only the line of its key (or adds one): comments, blank lines, other duplicates and
// the order stay byte for byte. Nothing is cached: every call reads the file again, so a value
// written in one window is seen by the next read anywhere. Writes go through files::writeFile, so a
// full disk or a crash never leaves a half-written or empty configuration.

#include <QString>

namespace orbane::settings {

class IniFile {
public:
    static constexpr int kDefaultBuffer = 100;

    explicit IniFile(QString path) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }

    // The value of section/key, at most bufferSize - 1 characters; def when file or key is missing.
    QString readString(const QString &section, const QString &key, const QString &def,
                       int bufferSize = kDefaultBuffer) const;
    // The leading decimal integer of the value (optional sign; 0 when it starts with no digit);
    // def when file or key is missing.
    int readInt(const QString &section, const QString &key, int def) const;
    // True when section/key is present.
    bool contains(const QString &section, const QString &key) const;
    // Writes section/key = value, creating file and section as needed. Line breaks in value are
    // replaced by blanks (they would split the entry). False (and the reason in *error) when the file
    // exists but cannot be read, or cannot be written; the file is then left untouched.
    bool writeString(const QString &section, const QString &key, const QString &value, QString *error = nullptr) const;

private:
    QString m_path;
};

} // namespace orbane::settings
