#pragma once

// The program's two configuration files, "ORBANEConnect.INI" and "ORBANECAL.INI", in the program
// folder. Each accessor reads (or writes) the file on the spot; see IniFile.

#include "settings/inifile.h"

#include <optional>

namespace orbane::settings {

inline constexpr const char *kConnectIniName = "ORBANEConnect.INI";
inline constexpr const char *kCalIniName = "ORBANECAL.INI";

// Factory mode is on exactly when "ORBANE"/"FULLFUNC" holds this value.
constexpr int kFactoryModeValue = 6629;

// "ORBANEConnect.INI": language, port, factory mode, measurement and report settings.
class ConnectIni {
public:
    explicit ConnectIni(const QString &path) : m_ini(path) {}
    const IniFile &file() const { return m_ini; }

    // Interface language ("SPRACHE", default "English"); the language file must exist.
    QString sprache() const;
    bool setSprache(const QString &name) const;
    // Logo index of PDF reports ("Brand", default 0).
    int brand() const;
    // Zero-based port index ("COM", default -1 = none stored; 0 = COM1).
    int com() const;
    bool setCom(int index) const;
    // Raw "FULLFUNC" value (default 0) and whether it switches factory mode on.
    int fullFunc() const;
    bool factoryMode() const { return fullFunc() == kFactoryModeValue; }
    // Non-zero selects the alternative UV-dullness commands ("LabUeFOUVDullness", default 0).
    int labUeFOUVDullness() const;
    bool setLabUeFOUVDullness(bool on) const;
    // Integration-time step of transmission measurements ("TRANSIT", 10-byte read, default "0").
    // Empty when the stored text is not an integer: the caller reports it and stops the action.
    std::optional<int> transIt() const;
    QString transItText() const;
    bool setTransIt(int step) const;
    // Serial number of the last identified instrument ("LASTORBANE").
    bool setLastOrbane(const QString &serial) const;
    QString lastOrbane() const;
    // Colour-space index of the calibration tables ("CSPACE", default 3).
    int cspace() const;
    // Folder receiving the device-test spectrum file ("TESTORBANE"/"DESTINATION", 255-byte read).
    QString testDestination() const;
    bool setTestDestination(const QString &folder) const;
    // Report folder picked in the settings window ("REPORTS"/"DESTDIR").
    QString reportsDestDir() const;
    bool setReportsDestDir(const QString &folder) const;
    // Where the verification history lives ("DATABASE" section): "DRIVER" (empty: the SQLite file in
    // the program folder; "PSQL": a PostgreSQL server), "HOST", "PORT" (0: the default), "DATABASE",
    // "USER". There is no password key: the password never sits in this file.
    QString databaseDriver() const;
    QString databaseHost() const;
    int databasePort() const;
    QString databaseName() const;
    QString databaseUser() const;

private:
    IniFile m_ini;
};

// "ORBANECAL.INI": reference values of the factory procedures; the program only reads it.
// Fractions are stored with a decimal comma ("31,5400") and read with GetVal.
class CalIniFile {
public:
    explicit CalIniFile(const QString &path) : m_ini(path) {}
    const IniFile &file() const { return m_ini; }

    // Reference signals of the reference glasses ("LUMILASS"/"LUMIB", "LUMIG9", "LUMIR7"), as text.
    QString lumiB() const;
    QString lumiG9() const;
    QString lumiR7() const;
    // Colour calibration targets ("ORBANE" section).
    double f365X() const;
    double f365Y() const;
    double f365Z() const;
    double f255to365() const;
    double f256X() const;
    double f256Y() const;
    double f256Z() const;

private:
    double number(const char *key, const char *def) const;
    IniFile m_ini;
};

} // namespace orbane::settings
