#pragma once

// The service password that guards writing the spectral settings. It is a setting, not a constant
// in the code: "SECURITY"/"SERVICEPW" of ORBANEConnect.INI holds "salt:iterations:hash" (SHA-256,
// iterated), never the password itself. When the key is missing, the documented default password
// applies and its salted hash is stored on first use.

#include <QString>

namespace orbane::settings {

class IniFile;

class ServicePassword {
public:
    explicit ServicePassword(const IniFile *ini) : m_ini(ini) {}

    // True when text is the service password.
    bool verify(const QString &text) const;
    // Stores a new password (as a salted hash).
    bool set(const QString &password) const;

    static QString hashEntry(const QString &password, const QByteArray &salt, int iterations);

private:
    QString storedEntry() const;
    const IniFile *m_ini;
};

} // namespace orbane::settings
