/*
 * Chooses the folder the program works in and fills it with shipped files it lacks.
 * resolveProgramFolder takes a given override first, then the executable's folder if a probe file
 * can be created there, and otherwise the per-user folder. The override and the per-user folder
 * are created if needed and then seeded; a writable executable folder is returned as it is.
 * Seeding does not replace what is there: text files already in a folder, or an existing single
 * file, end it for that target. Paths go through withTrailingSlash so that a name can be appended
 * directly.
 */
#include "settings/programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace orbane::settings {

QString withTrailingSlash(const QString &dir) {
    // A relative dir is resolved against the current directory. cleanPath drops a trailing slash
    // except on a root, so the test below keeps "/" from becoming "//".
    QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (!d.endsWith(u'/'))
        d += u'/';
    return d;
}

bool isWritableFolder(const QString &dir) {
    if (!QFileInfo(dir).isDir())
        return false;
    // Creating a real file asks the file system itself instead of reading permission bits. The X's
    // become a unique name, and the probe is removed when it goes out of scope.
    QTemporaryFile probe(withTrailingSlash(dir) + QStringLiteral(".writetest-XXXXXX"));
    return probe.open();
}

bool seedLanguageFiles(const QString &homedir, const QStringList &sourceFolders) {
    return seedShippedFolder(homedir, QStringLiteral("Language"), sourceFolders);
}

bool seedShippedFolder(const QString &homedir, const QString &name, const QStringList &sourceFolders) {
    QDir target(withTrailingSlash(homedir) + name);
    // A folder that exists but holds no text file is still filled.
    if (target.exists() && !target.entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty())
        return false;
    for (const QString &folder : sourceFolders) {
        const QDir source(folder);
        const QStringList files = source.entryList({QStringLiteral("*.txt")}, QDir::Files);
        // The first source with text files is the only one used; sources are not merged, and a
        // failed copy from it does not lead on to the next.
        if (files.isEmpty())
            continue;
        if (!target.mkpath(QStringLiteral(".")))
            return false;
        bool copied = false;
        // QFile::copy refuses an existing target and returns false. The |= still runs every copy,
        // so one failure does not stop the others, and one success is enough for true.
        for (const QString &name : files)
            copied |= QFile::copy(source.filePath(name), target.filePath(name));
        return copied;
    }
    return false;
}

bool seedShippedFile(const QString &homedir, const QString &name, const QStringList &sourceFolders) {
    const QString target = withTrailingSlash(homedir) + name;
    if (QFileInfo::exists(target))
        return false;
    for (const QString &folder : sourceFolders) {
        const QString source = withTrailingSlash(folder) + name;
        // The first folder that has the file decides, even when its copy fails.
        if (QFileInfo::exists(source))
            return QFile::copy(source, target);
    }
    return false;
}

QStringList shippedReferenceFiles() {
    return {QStringLiteral("ORBANEF365F256.txt")};
}

ProgramFolderChoice resolveProgramFolder(const QString &override, const QString &exeDir, const QString &userDataDir) {
    ProgramFolderChoice choice;
    const auto shippedFolders = [&exeDir](const QString &name) {
        // For exeDir "/opt/x/bin" and "Language" this gives "/opt/x/bin/Language", then
        // "/opt/x/share/orbaneconnect/Language".
        return QStringList{
            withTrailingSlash(exeDir) + name,
            QDir::cleanPath(withTrailingSlash(exeDir) + QStringLiteral("../share/orbaneconnect/") + name)};
    };
    const QStringList shipped = shippedFolders(QStringLiteral("Language"));
    QString home;
    if (!override.isEmpty()) {
        home = override;
    } else if (isWritableFolder(exeDir)) {
        // Nothing is seeded here: the first shipped language folder is the one inside this
        // homedir, and seeded stays false.
        choice.homedir = withTrailingSlash(exeDir);
        return choice;
    } else {
        home = userDataDir;
    }
    // mkpath also succeeds when the folder exists already. On failure homedir stays empty and only
    // error is set.
    if (!QDir().mkpath(home)) {
        choice.error = QStringLiteral("Cannot create the program folder ") + QDir::toNativeSeparators(home);
        return choice;
    }
    choice.homedir = withTrailingSlash(home);
    // seeded reports the language files alone; the results of the two seeding calls below do not
    // affect it.
    choice.seeded = seedLanguageFiles(choice.homedir, shipped);
    // The instrument's display texts for the language memory spaces.
    seedShippedFolder(choice.homedir, QStringLiteral("Sprachen"), shippedFolders(QStringLiteral("Sprachen")));
    seedReferenceFiles(choice.homedir, exeDir);
    return choice;
}

QStringList shippedDataFolders(const QString &exeDir) {
    return {withTrailingSlash(exeDir),
            QDir::cleanPath(withTrailingSlash(exeDir) + QStringLiteral("../share/orbaneconnect"))};
}

bool seedReferenceFiles(const QString &homedir, const QString &exeDir) {
    bool copied = false;
    for (const QString &name : shippedReferenceFiles())
        copied |= seedShippedFile(homedir, name, shippedDataFolders(exeDir));
    return copied;
}

} // namespace orbane::settings
