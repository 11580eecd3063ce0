/*
 * Checks how the program's home folder is chosen and filled, and which names may become paths
 * below a folder. resolveProgramFolder takes an override, the executable's folder and the user
 * data folder, and prefers them in that order, passing over an executable folder that cannot be
 * written. A chosen folder that lacks language files or the reference file gets the shipped ones,
 * while existing files stay untouched. Each test works in temporary folders, which QTemporaryDir
 * deletes at the end of the scope.
 */
#include "settings/programfolder.h"
#include "settings/safepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane::settings;

namespace {

// Creates missing parent folders and replaces the content of an existing file, which the tests use
// to imitate an edited file. The ASSERT needs a void function and leaves only this helper, not the
// calling test.
void touch(const QString &path, const QByteArray &bytes = "MAINMENU\r\n") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ProgramFolder, PortableWhenTheExecutableFolderIsWritable) {
    QTemporaryDir exe, data;
    const ProgramFolderChoice c = resolveProgramFolder(QString(), exe.path(), data.path() + QStringLiteral("/app"));
    EXPECT_EQ(c.homedir, withTrailingSlash(exe.path()));
    EXPECT_TRUE(c.homedir.endsWith(u'/'));
    // The user data folder must not even be created when the executable's folder is used.
    EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/app")));
}

TEST(ProgramFolder, OverrideWinsAndIsSeededWithTheShippedLanguages) {
    QTemporaryDir exe, home;
    touch(exe.filePath(QStringLiteral("Language/English.txt")));
    touch(exe.filePath(QStringLiteral("Language/Deutsch.txt")));
    // Language files are also shipped in a second folder, Sprachen, and both folders must be
    // copied.
    touch(exe.filePath(QStringLiteral("Sprachen/Francais.txt")), "Mesure\r\n");
    // Neither sub nor home exists yet, so the call has to create the whole path.
    const QString target = home.path() + QStringLiteral("/sub/home");
    const ProgramFolderChoice c = resolveProgramFolder(target, exe.path(), QString());
    EXPECT_EQ(c.homedir, withTrailingSlash(target));
    EXPECT_TRUE(c.seeded);
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/Language/English.txt")));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/Language/Deutsch.txt")));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/Sprachen/Francais.txt")));

    // A folder that already has language files keeps them as they are.
    touch(target + QStringLiteral("/Language/English.txt"), "edited");
    const ProgramFolderChoice again = resolveProgramFolder(target, exe.path(), QString());
    EXPECT_FALSE(again.seeded);
    QFile f(target + QStringLiteral("/Language/English.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The edited text shows that the second call did not copy the shipped file over it.
    EXPECT_EQ(f.readAll(), QByteArray("edited"));
}

TEST(ProgramFolder, ReferenceFileBesideTheProgramSeedsAFolderThatHasNoneAndNeverReplacesOne) {
    QTemporaryDir exe, home;
    touch(exe.filePath(QStringLiteral("ORBANEF365F256.txt")), "shipped");
    const QString target = home.path() + QStringLiteral("/h");
    resolveProgramFolder(target, exe.path(), QString());
    QFile seeded(target + QStringLiteral("/ORBANEF365F256.txt"));
    ASSERT_TRUE(seeded.open(QIODevice::ReadOnly));
    EXPECT_EQ(seeded.readAll(), QByteArray("shipped"));
    // An open QFile cannot be opened again, so it is closed here before the same object reads the
    // file a second time.
    seeded.close();
    // The certificate of the glass in use, put there by the operator, stays.
    touch(target + QStringLiteral("/ORBANEF365F256.txt"), "own glass");
    resolveProgramFolder(target, exe.path(), QString());
    ASSERT_TRUE(seeded.open(QIODevice::ReadOnly));
    EXPECT_EQ(seeded.readAll(), QByteArray("own glass"));
}

TEST(ProgramFolder, UnwritableExecutableFolderFallsBackToTheUserDataFolder) {
    // A folder that cannot take a file (here: a path below a regular file, which even root cannot
    // create) stands for an installation folder the user may not write to.
    QTemporaryDir root, data;
    // The languages lie in share/orbaneconnect beside bin, not below the executable's folder, so
    // this second source has to be searched as well.
    touch(root.filePath(QStringLiteral("share/orbaneconnect/Language/English.txt")));
    touch(root.filePath(QStringLiteral("bin")), "not a folder");
    const QString exeDir = root.filePath(QStringLiteral("bin"));
    const QString userData = data.path() + QStringLiteral("/app");
    // Without this precondition the test could pass through the portable branch and say nothing
    // about the fallback.
    ASSERT_FALSE(isWritableFolder(exeDir));
    const ProgramFolderChoice c = resolveProgramFolder(QString(), exeDir, userData);
    EXPECT_EQ(c.homedir, withTrailingSlash(userData));
    EXPECT_TRUE(c.error.isEmpty());
    EXPECT_TRUE(c.seeded);
    EXPECT_TRUE(QFile::exists(userData + QStringLiteral("/Language/English.txt")));
}

TEST(ProgramFolder, WritabilityIsProbedForReal) {
    QTemporaryDir dir;
    EXPECT_TRUE(isWritableFolder(dir.path()));
    EXPECT_FALSE(isWritableFolder(dir.path() + QStringLiteral("/missing")));
    // Hidden files are listed too, so a leftover probe with a leading dot would also be noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()); // the probe is removed
}

TEST(SafePath, OnlyPlainNamesBecomeChildPaths) {
    // The slash is added only when the folder does not end in one; both forms give the same kind
    // of path.
    EXPECT_EQ(childPath(QStringLiteral("/home/x/"), QStringLiteral("English.txt")),
              QStringLiteral("/home/x/English.txt"));
    EXPECT_EQ(childPath(QStringLiteral("/home/x"), QStringLiteral("A B")), QStringLiteral("/home/x/A B"));
    // Refused are the empty name, the two dot entries, both kinds of slash, a colon as in a drive
    // letter, and control characters such as the tab.
    for (const char *bad : {"", ".", "..", "../x", "a/b", "a\\b", "C:x", "/etc/passwd", "a\tb"})
        EXPECT_FALSE(childPath(QStringLiteral("/home/x/"), QString::fromLatin1(bad)).has_value()) << bad;
    // The name is built from a QChar because a C string would end at the null character and never
    // pass it on.
    EXPECT_FALSE(isPlainFileName(QString(QChar(0)) + QStringLiteral("x")));
    // Two leading dots alone are harmless; only the exact names "." and ".." are refused.
    EXPECT_TRUE(isPlainFileName(QStringLiteral("..hidden")));
}

} // namespace
