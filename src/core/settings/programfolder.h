#pragma once

// The program folder (Homedir) holds the configuration files, the "Language" folder, the instrument's
// display texts ("Sprachen"), manuals, the verification database and the report folders.
//
// It is the executable's folder when that is writable (portable use: everything beside the program).
// Otherwise it is the per-user data folder, seeded on first start with the shipped language files.
// A folder given on the command line (--home DIR) overrides both.

#include <QString>
#include <QStringList>

namespace orbane::settings {

// The folder of the program folder that holds the factory's calibration pictures, protocols and
// certificates.
inline constexpr const char *kCalibrationFolder = "FACTORYCALIBRATION";

struct ProgramFolderChoice {
    QString homedir;     // absolute, with trailing '/'
    bool seeded = false; // language files were copied in
    QString error;       // set when the folder cannot be created
};

// Resolves Homedir. exeDir: folder of the executable; userDataDir: the per-user data folder
// (QStandardPaths::AppDataLocation); override: --home, empty when not given. Shipped language files
// are looked for in exeDir/Language and exeDir/../share/orbaneconnect/Language.
ProgramFolderChoice resolveProgramFolder(const QString &override, const QString &exeDir, const QString &userDataDir);

// Copies every "*.txt" of the shipped language folders into homedir/Language when it has none yet.
// True when files were copied.
bool seedLanguageFiles(const QString &homedir, const QStringList &sourceFolders);

// Copies every "*.txt" of the first source folder that has any into homedir/name, unless homedir/name
// has text files already (the same rule for the instrument's display texts in "Sprachen").
bool seedShippedFolder(const QString &homedir, const QString &name, const QStringList &sourceFolders);

// Copies the file `name` from the first source folder that has it into homedir, unless homedir has it
// already (a shipped reference file the operator may replace by the one of the glass in use).
bool seedShippedFile(const QString &homedir, const QString &name, const QStringList &sourceFolders);

// The shipped reference files of the program folder: the UV glass reference's emission.
QStringList shippedReferenceFiles();
// Where shipped files lie: beside the program, or in the shared data folder of an installation
// (exeDir/../share/orbaneconnect).
QStringList shippedDataFolders(const QString &exeDir);
// Copies each shipped reference file that homedir lacks from the first of shippedDataFolders(exeDir)
// that has it. True when a file was copied.
bool seedReferenceFiles(const QString &homedir, const QString &exeDir);

// True when files can be created in dir (checked by creating one).
bool isWritableFolder(const QString &dir);

// dir as an absolute path with a trailing '/'.
QString withTrailingSlash(const QString &dir);

} // namespace orbane::settings
