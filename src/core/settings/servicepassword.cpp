/*
 * Checks and replaces a password that is kept in the ini file as a salted, iterated hash. verify
 * gets the entry from storedEntry, which makes and stores one for the default password when there
 * is none, then repeats the hashing with the salt and count found in the entry and compares the
 * results. set writes a new entry with a fresh salt. Because each entry carries its own count,
 * entries made with another count can still be verified.
 */
#include "settings/servicepassword.h"

#include "settings/inifile.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace orbane::settings {

namespace {
const QString kSection = QStringLiteral("SECURITY");
const QString kKey = QStringLiteral("SERVICEPW");
constexpr int kIterations = 20000;

// The password the instrument's service documents name; used until another one is set.
QString defaultPassword() { return QStringLiteral("QUENDA"); }

QByteArray digest(const QString &password, const QByteArray &salt, int iterations) {
    // The salt goes in at the start and again in every round. With fewer than one round the
    // unhashed input would come back, which is why verify rejects such counts.
    QByteArray h = salt + password.toUtf8();
    for (int i = 0; i < iterations; ++i)
        h = QCryptographicHash::hash(h + salt, QCryptographicHash::Sha256);
    return h;
}
} // namespace

// Hex digits contain no colon, so verify can split the entry into exactly three parts. With a
// 16-byte salt and 20000 rounds it has 32 + 1 + 5 + 1 + 64 = 103 characters.
QString ServicePassword::hashEntry(const QString &password, const QByteArray &salt, int iterations) {
    return QString::fromLatin1(salt.toHex()) + QLatin1Char(':') + QString::number(iterations) + QLatin1Char(':') +
           QString::fromLatin1(digest(password, salt, iterations).toHex());
}

QString ServicePassword::storedEntry() const {
    QString entry = m_ini ? m_ini->readString(kSection, kKey, QString(), 256) : QString();
    // Without an ini file a new entry with another salt is made on each call; verify still works,
    // since it reads the salt from the entry it was given.
    if (entry.isEmpty()) {
        QByteArray salt(16, Qt::Uninitialized);
        for (char &c : salt)
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
        entry = hashEntry(defaultPassword(), salt, kIterations);
        if (m_ini)
            m_ini->writeString(kSection, kKey, entry);
    }
    return entry;
}

bool ServicePassword::verify(const QString &text) const {
    const QStringList parts = storedEntry().split(QLatin1Char(':'));
    // A damaged entry matches no password. The default does not come back in that case, because
    // storedEntry replaces only an empty entry.
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The upper limit bounds the time one check can take when the stored count is huge.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[0].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray actual = digest(text, salt, iterations);
    // Constant-time comparison.
    if (actual.size() != expected.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

bool ServicePassword::set(const QString &password) const {
    if (!m_ini)
        return false;
    QByteArray salt(16, Qt::Uninitialized);
    for (char &c : salt)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return m_ini->writeString(kSection, kKey, hashEntry(password, salt, kIterations));
}

} // namespace orbane::settings
