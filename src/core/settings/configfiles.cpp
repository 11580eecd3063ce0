/*
 * Maps named settings to section and key pairs of two ini files, with a default for each value
 * that is read. The getters hand the default to the ini reader, and the setters return what the
 * write reports. A getter and its setter are tied together just by using the same section and key
 * text, so both must change together. The F calibration values are stored as text and go through
 * number(), while the other numbers are read as integers or handed out as text.
 */
#include "settings/configfiles.h"

#include "analysis/numeric.h"

namespace orbane::settings {

namespace {
const QString kOrbane = QStringLiteral("ORBANE");
} // namespace

QString ConnectIni::sprache() const {
    return m_ini.readString(kOrbane, QStringLiteral("SPRACHE"), QStringLiteral("English"));
}
bool ConnectIni::setSprache(const QString &name) const {
    return m_ini.writeString(kOrbane, QStringLiteral("SPRACHE"), name);
}
int ConnectIni::brand() const {
    return m_ini.readInt(kOrbane, QStringLiteral("Brand"), 0);
}
// The default of -1 lets a caller tell a missing key from index 0.
int ConnectIni::com() const {
    return m_ini.readInt(kOrbane, QStringLiteral("COM"), -1);
}
bool ConnectIni::setCom(int index) const {
    return m_ini.writeString(kOrbane, QStringLiteral("COM"), QString::number(index));
}
int ConnectIni::fullFunc() const {
    return m_ini.readInt(kOrbane, QStringLiteral("FULLFUNC"), 0);
}
int ConnectIni::labUeFOUVDullness() const {
    return m_ini.readInt(kOrbane, QStringLiteral("LabUeFOUVDullness"), 0);
}

// Written as "1" or "0" because the getter reads an integer; that getter returns the stored number
// as it is, not a bool.
bool ConnectIni::setLabUeFOUVDullness(bool on) const {
    return m_ini.writeString(kOrbane, QStringLiteral("LabUeFOUVDullness"),
                             on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString ConnectIni::databaseDriver() const {
    return m_ini.readString(QStringLiteral("DATABASE"), QStringLiteral("DRIVER"), QString(), 255);
}
QString ConnectIni::databaseHost() const {
    return m_ini.readString(QStringLiteral("DATABASE"), QStringLiteral("HOST"), QString(), 255);
}
// A port of 0 means that none is set.
int ConnectIni::databasePort() const {
    return m_ini.readInt(QStringLiteral("DATABASE"), QStringLiteral("PORT"), 0);
}
// Unlike the other database settings, the name has a usable default.
QString ConnectIni::databaseName() const {
    return m_ini.readString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), QStringLiteral("orbane"), 255);
}
QString ConnectIni::databaseUser() const {
    return m_ini.readString(QStringLiteral("DATABASE"), QStringLiteral("USER"), QString(), 255);
}

// The raw text, for callers that need what the file holds even when it is not a number.
QString ConnectIni::transItText() const {
    return m_ini.readString(kOrbane, QStringLiteral("TRANSIT"), QStringLiteral("0"), 10);
}

// A missing key reads as "0" and so gives 0, while text that is not a whole decimal number, such
// as "12x", gives no value. Negative steps such as "-16" are accepted.
std::optional<int> ConnectIni::transIt() const {
    bool ok = false;
    const int v = transItText().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

bool ConnectIni::setTransIt(int step) const {
    return m_ini.writeString(kOrbane, QStringLiteral("TRANSIT"), QString::number(step));
}
bool ConnectIni::setLastOrbane(const QString &serial) const {
    return m_ini.writeString(kOrbane, QStringLiteral("LASTORBANE"), serial);
}
QString ConnectIni::lastOrbane() const {
    return m_ini.readString(kOrbane, QStringLiteral("LASTORBANE"), QString());
}
int ConnectIni::cspace() const {
    return m_ini.readInt(kOrbane, QStringLiteral("CSPACE"), 3);
}

QString ConnectIni::testDestination() const {
    return m_ini.readString(QStringLiteral("TESTORBANE"), QStringLiteral("DESTINATION"), QString(), 255);
}

bool ConnectIni::setTestDestination(const QString &folder) const {
    return m_ini.writeString(QStringLiteral("TESTORBANE"), QStringLiteral("DESTINATION"), folder);
}

QString ConnectIni::reportsDestDir() const {
    return m_ini.readString(QStringLiteral("REPORTS"), QStringLiteral("DESTDIR"), QString());
}

bool ConnectIni::setReportsDestDir(const QString &folder) const {
    return m_ini.writeString(QStringLiteral("REPORTS"), QStringLiteral("DESTDIR"), folder);
}

// This value and the two after it are returned as text; a caller that calculates with them has to
// convert them.
QString CalIniFile::lumiB() const {
    return m_ini.readString(QStringLiteral("LUMILASS"), QStringLiteral("LUMIB"), QStringLiteral("1335"));
}
QString CalIniFile::lumiG9() const {
    return m_ini.readString(QStringLiteral("LUMILASS"), QStringLiteral("LUMIG9"), QStringLiteral("1145"));
}
QString CalIniFile::lumiR7() const {
    return m_ini.readString(QStringLiteral("LUMILASS"), QStringLiteral("LUMIR7"), QStringLiteral("360"));
}

// The default is text too and takes the same conversion as a stored value. The defaults are
// written with a decimal comma, so GetVal has to accept one: "31,5400" stands for 31.54.
double CalIniFile::number(const char *key, const char *def) const {
    return analysis::GetVal(
        m_ini.readString(kOrbane, QString::fromLatin1(key), QString::fromLatin1(def)));
}

double CalIniFile::f365X() const {
    return number("F365_X", "31,5400");
}
double CalIniFile::f365Y() const {
    return number("F365_Y", "32,9700");
}
double CalIniFile::f365Z() const {
    return number("F365_Z", "59,0000");
}
// This key is spelled with F255, while the three below use F256. Keys must match the text in
// existing files, or the defaults would silently replace the stored calibration.
double CalIniFile::f255to365() const {
    return number("F255to365", "0,30279673");
}
double CalIniFile::f256X() const {
    return number("F256_X", "23,00");
}
double CalIniFile::f256Y() const {
    return number("F256_Y", "22,54");
}
double CalIniFile::f256Z() const {
    return number("F256_Z", "14,84");
}

} // namespace orbane::settings
