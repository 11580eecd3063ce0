// Every writer of the program on a full disk, under injected write failures, after a killed write and
// under different umasks: the old file survives, the operating system's reason is reported, no
// partial file is left behind, and a new file gets the mode the umask gives.

#include "../common/fulldisk.h"

#include "records/chartmodel.h"
#include "acquisition/curvefiles.h"
#include "records/devicerecords.h"
#include "acquisition/devicetest.h"
#include "acquisition/measurementtable.h"
#include "acquisition/console.h"
#include "config/useritems.h"
#include "verify/verification.h"
#include "files/atomicfile.h"
#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace orbane;
using namespace orbane::acquisition;
using files::testing::InjectedFailure;
using files::testing::Step;

namespace {

// A file that cannot be opened reads as empty, so a missing file and an emptied one look alike
// here. Comparing with the non-empty kOld catches both.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so a second put() on the same path restores exactly the given bytes. A
// failed ASSERT leaves only this helper: the calling test is marked as failed but runs on.
void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Hidden and system files are listed too, so a leftover whose name starts with a dot cannot go
// unnoticed. Sorting by name lets two listings be compared directly.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The writers return different result types; each lambda in writers() reduces its own to this
// pair, so that one check serves them all.
struct Outcome {
    bool ok = false;
    QString error;
};

// One writer of the program: the file it writes and how.
struct Writer {
    const char *file;
    std::function<Outcome(const QString &path)> write;
    // False where a library writes the bytes itself (libxlsxwriter): no Write step to inject.
    bool ownWrites = true;
};

// A chart and a table of a few KiB: small files, which a full disk used to replace by empty ones.
struct Content {
    // The members are built before this body runs, so the device state is reset after chart and
    // table exist but before either is filled.
    Content() {
        resetDeviceState();
        for (int s = 0; s < 2; ++s) {
            chart.setTitle(s, QStringLiteral("S%1").arg(s));
            // Each series runs over x = 400 to 699. The first climbs from 10 to 84.75 (10 + 299 *
            // 0.25), the second from 20 to 94.75.
            for (int i = 0; i < 300; ++i)
                chart.addPoint(s, 400 + i, 10 * (s + 1) + i * 0.25);
        }
        table.setUp(false);
        // The other 29 of the 32 cells stay empty. The third cell holds a decimal comma, while the
        // tests save the table with a point as separator.
        QStringList row(32);
        row[0] = QStringLiteral("00010001"), row[1] = QStringLiteral("VIS"), row[2] = QStringLiteral("105,2");
        QVector<double> spectrum;
        for (int i = 0; i < 300; ++i)
            spectrum << i * 0.5;
        table.appendResult(row, spectrum);
    }
    ChartModel chart{QStringLiteral("ResChart"), 26};
    MeasurementTable table;
};

// The curve and table lambdas hold a reference to the content, not a copy. The Content must
// outlive the returned list, so callers keep it in a named local and never pass a temporary.
std::vector<Writer> writers(const Content &c) {
    // One lambda serves the .txt, .xml and .xls entries: the path is all that differs between
    // those calls, so the file name alone selects the format.
    auto curve = [&c](const QString &path) {
        const CurveFileResult r = SaveChartToFile(c.chart, 14, path);
        return Outcome{r.ok, r.error};
    };
    auto table = [&c](const QString &path) {
        const CurveFileResult r = SaveTableToFile(c.table, path, QLatin1Char('.'));
        return Outcome{r.ok, r.error};
    };
    auto ini = [](const QString &path) {
        Outcome o;
        o.ok = settings::IniFile(path).writeString(QStringLiteral("ORBANE"), QStringLiteral("LASTORBANE"),
                                                   QStringLiteral("12345"), &o.error);
        return o;
    };
    // Unlike the other writers this one adds to the file, so a failure must leave the existing
    // text without even a part of the new line.
    auto append = [](const QString &path) {
        const files::WriteResult r =
            files::appendToFile(path, spectrumTestLine(QDateTime::currentDateTime(), 0, QLatin1Char('.')));
        return Outcome{r.ok, r.error};
    };
    auto settingsXml = [](const QString &path) {
        const Result r = config::writeSettingsXml(path, ORBANE);
        return Outcome{r.ok, r.error};
    };
    auto target = [](const QString &path) {
        const verify::Verification v;
        const Result r = v.WriteVerifyXML(path, QStringLiteral("ORBANE Spectro sn12345"));
        return Outcome{r.ok, r.error};
    };
    auto lab = [](const QString &path) {
        const LabTable t;
        const Result r = t.save(path);
        return Outcome{r.ok, r.error};
    };
    return {{"curve.txt", curve},         {"curve.xml", curve},       {"curve.xls", curve},
            {"table.txt", table},         {"table.xml", table},       {"table.xls", table},
            {"table.xlsx", table, false}, {"ORBANEConnect.INI", ini}, {"SpektrumTest.txt", append},
            {"settings.xml", settingsXml}, {"ORBANETARGET_012345.xml", target}, {"lab.txt", lab}};
}

// The text is not empty, so a file cut to zero bytes differs from it. Files are read and written
// without text translation, so the line ends are compared byte for byte.
const QByteArray kOld = "[ORBANE]\r\nCOM=2\r\nSPRACHE=Deutsch\r\n; the operator's old file\r\n";

// The old file is intact, the error names the OS reason and the folder holds nothing new.
void expectFailedCleanly(const Writer &w, const Outcome &o, const QString &folder, const QString &path, int osError,
                         const QStringList &before) {
    // The caller's w.write(path) is an argument, so it has already run when these checks start.
    // They are all EXPECT, so one bad writer reports every broken promise and the loop goes on to
    // the next.
    EXPECT_FALSE(o.ok) << w.file << " reported success";
    // The system's message only has to be contained in the error, which leaves a writer free to
    // add words of its own around it.
    EXPECT_TRUE(o.error.contains(qt_error_string(osError)))
        << w.file << ": \"" << o.error.toStdString() << "\" does not name \"" << qt_error_string(osError).toStdString()
        << "\"";
    EXPECT_EQ(readAll(path), kOld) << w.file;
    EXPECT_EQ(entries(folder), before) << w.file;
}

} // namespace

TEST(FullDisk, RegressionSmallFilesAreNeitherEmptiedNorReportedWritten) {
    FullDisk disk;
    if (!disk.reason().isEmpty())
        GTEST_SKIP() << "no full disk to test on: " << disk.reason().toStdString();
    const Content content;
    const auto all = writers(content);
    // The old files must be written while there is still room; after fill() these puts would fail
    // themselves.
    for (const Writer &w : all)
        put(disk.filePath(QString::fromLatin1(w.file)), kOld);
    ASSERT_TRUE(disk.fill());
    // Listed after the filling, so anything the fill itself places in the folder counts as already
    // there and is not taken for a leftover of a writer.
    const QStringList before = entries(disk.path());
    for (const Writer &w : all) {
        ASSERT_TRUE(disk.fill()); // again: a writer that empties its file frees space
        const QString path = disk.filePath(QString::fromLatin1(w.file));
        expectFailedCleanly(w, w.write(path), disk.path(), path, ENOSPC, before);
    }
}

TEST(AtomicFile, EveryWriterSurvivesAFailureAtEachStep) {
    const Content content;
    const auto all = writers(content);
#if defined(Q_OS_WIN)
    // qt_error_string() looks up the platform's native codes, so Windows needs its own values
    // instead of errno ones.
    const int full = ERROR_DISK_FULL, io = ERROR_WRITE_FAULT, denied = ERROR_ACCESS_DENIED;
#else
    const int full = ENOSPC, io = EIO, denied = EACCES;
#endif
    // Each step gets a different code, so a writer that reported a fixed or stale reason would
    // fail in at least two of the three rounds. Rename has a test of its own below.
    const std::pair<Step, int> failures[] = {{Step::Create, denied}, {Step::Write, full}, {Step::Sync, io}};
    for (const Writer &w : all) {
        for (const auto &[step, error] : failures) {
            if (step == Step::Write && !w.ownWrites)
                continue;
            QTemporaryDir dir;
            const QString path = dir.filePath(QString::fromLatin1(w.file));
            put(path, kOld);
            const QStringList before = entries(dir.path());
            // The failure lasts as long as this object, so it must be a named local that lives
            // through the write. An unnamed temporary would be gone before the writer starts.
            const InjectedFailure failure(step, error);
            // The messages of expectFailedCleanly() name only the file; the trace adds which step
            // was made to fail.
            SCOPED_TRACE(static_cast<int>(step));
            expectFailedCleanly(w, w.write(path), dir.path(), path, error, before);
        }
    }
}

// Every step of every writer fails once in turn: each time the old file is intact, the failure is
// reported with its reason and nothing is left behind.
TEST(AtomicFile, EveryWriterSurvivesAFailureAtEveryOneOfItsSteps) {
    const Content content;
    int points = 0;
    for (const Writer &w : writers(content)) {
        int steps = 0;
        {
            QTemporaryDir countDir;
            const QString counted = countDir.filePath(QString::fromLatin1(w.file));
            // The counting run also replaces an existing file, so it takes the same steps as the
            // failing runs whose number it sets.
            put(counted, kOld);
            // Without arguments the walk only counts and lets every step succeed. The enclosing
            // block ends it before the walks that fail are created.
            const files::testing::StepWalk count;
            ASSERT_TRUE(w.write(counted).ok) << w.file;
            steps = count.steps();
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(w.file));
        put(path, kOld);
        const QStringList before = entries(dir.path());
        // At least a create, a sync and a rename (or an append's write).
        EXPECT_GE(steps, 3) << w.file;
        for (int n = 1; n <= steps; ++n) {
            // Each round starts from the same old file, so damage done in round n is not reported
            // again in round n + 1.
            put(path, kOld);
            SCOPED_TRACE(std::string(w.file) + " step " + std::to_string(n));
            // Steps are numbered from 1, and step n fails with EIO. With a count of 3 the writer
            // runs three times, failing at step 1, then 2, then 3.
            const files::testing::StepWalk failure(n, EIO);
            expectFailedCleanly(w, w.write(path), dir.path(), path, EIO, before);
            ++points;
        }
    }
    RecordProperty("failure_points", points);
}

TEST(AtomicFile, AFailedRenameLeavesTheOldFileAndNoPartialFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ORBANECAL.INI"));
    put(path, kOld);
    {
        // By the time of the rename the new bytes are complete, so this is the last point where
        // the old file can still be lost. The block ends the failure, and the same call succeeds
        // below.
        const InjectedFailure failure(Step::Rename, EXDEV);
        const files::WriteResult r = files::writeFile(path, "new");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, qt_error_string(EXDEV));
    }
    EXPECT_EQ(readAll(path), kOld);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("ORBANECAL.INI")});
    ASSERT_TRUE(files::writeFile(path, "new").ok);
    EXPECT_EQ(readAll(path), QByteArray("new"));
}

#if defined(Q_OS_UNIX)

TEST(AtomicFile, ALinkIsFollowedAndAReadOnlyFileKept) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("shared.INI")), link = dir.filePath(QStringLiteral("ORBANE.INI"));
    put(real, kOld);
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(files::writeFile(link, "new").ok);
    // A rename onto the link itself would turn it into a plain file and leave the shared one with
    // its old text. Both the link and the target's content are therefore checked.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), QByteArray("new"));

    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write every file; the read-only case needs another user";
    // A rename needs write permission on the folder, not on the file it replaces, so it would
    // succeed here. Refusing a 0444 file therefore takes a check of the file itself.
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0444), 0);
    const files::WriteResult r = files::writeFile(real, "newer");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, qt_error_string(EACCES));
    EXPECT_EQ(readAll(real), QByteArray("new"));
}

#endif

TEST(AtomicFile, AppendsAddToTheEndAndAMissingFolderIsNamedAsTheReason) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SpektrumTest.txt"));
    EXPECT_TRUE(files::appendToFile(path, "a\r\n").ok);
    EXPECT_TRUE(files::appendToFile(path, "b\r\n").ok);
    EXPECT_EQ(readAll(path), QByteArray("a\r\nb\r\n"));
    // Both calls run while the list is built, before the first check. Neither may create the
    // missing folder.
    for (const files::WriteResult &r : {files::appendToFile(dir.filePath(QStringLiteral("missing/x.txt")), "a"),
                                        files::writeFile(dir.filePath(QStringLiteral("missing/x.txt")), "a")}) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, qt_error_string(ENOENT));
    }
}

TEST(AtomicFile, PartialFilesAreVisibleAndNamedAfterTheirTarget) {
    const QRegularExpression tag(QStringLiteral("^[A-Za-z0-9]{6}$"));
    // The tag goes in front of the last suffix only: a.b.txt keeps "a.b" together and still ends
    // in .txt. A name without a suffix gets the tag at its end.
    const struct {
        const char *path, *partial;
    } cases[] = {{"/d/memory.xlsx", "memory.partial-Ab12Cd.xlsx"},
                 {"/d/ORBANEConnect.INI", "ORBANEConnect.partial-Ab12Cd.INI"},
                 {"/d/a.b.txt", "a.b.partial-Ab12Cd.txt"},
                 {"/d/NOEXT", "NOEXT.partial-Ab12Cd"}};
    for (const auto &c : cases)
        EXPECT_EQ(files::partialFileName(QString::fromLatin1(c.path), QStringLiteral("Ab12Cd")),
                  QString::fromLatin1(c.partial));

    QTemporaryDir dir;
    files::AtomicFile f(dir.filePath(QStringLiteral("memory.xlsx")));
    ASSERT_TRUE(f.open().ok);
    const QString name = QFileInfo(f.partialPath()).fileName();
    // "memory.partial-" has 15 characters, so the six from index 15 are the random tag.
    EXPECT_TRUE(name.startsWith(QStringLiteral("memory.partial-")) && name.endsWith(QStringLiteral(".xlsx")) &&
                tag.match(name.mid(15, 6)).hasMatch())
        << name.toStdString();
    // While the file is open only the partial one exists; the target's name does not appear before
    // the write is completed.
    EXPECT_EQ(entries(dir.path()), QStringList{name});
    f.discard();
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

#if defined(Q_OS_UNIX)

TEST(AtomicFile, RegressionAKilledXlsxWriteLeavesNoHiddenFileAndTheNextWriteRemovesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("memory.xlsx"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // SIGKILL cannot be caught and runs no destructors, so the partial file stays as after a real
    // crash. If open or write fails, _exit(1) ends the child without unwinding, so it neither
    // removes the shared folder nor runs the remaining tests a second time.
    if (child == 0) { // killed in the middle of writing
        files::AtomicFile f(path);
        if (f.open().ok && f.write("PK half a workbook").ok)
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells the intended kill from the child's _exit(1), which would mean that nothing was half
    // written and the rest proves nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QStringList left = entries(dir.path());
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(QStringLiteral("memory.partial-"))) << left[0].toStdString();

    // Another target's partial file and one whose writer is still at work stay.
    const QString other = dir.filePath(QStringLiteral("other.partial-Ab12Cd.xlsx"));
    const QString busy = dir.filePath(QStringLiteral("memory.partial-Zz99Zz.xlsx"));
    put(other, "x");
    put(busy, "x");
    const int busyFd = ::open(QFile::encodeName(busy).constData(), O_RDONLY);
    ASSERT_GE(busyFd, 0);
    // A flock belongs to the open file description, so this lock also blocks a writer in the same
    // process that opens the file anew. It must be held until the save has finished.
    ASSERT_EQ(::flock(busyFd, LOCK_EX | LOCK_NB), 0);

    const Content content;
    const CurveFileResult r = SaveTableToFile(content.table, path, QLatin1Char('.'));
    ::close(busyFd);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The killed writer's file is gone, the locked one and the other target's remain.
    // "memory.partial-" sorts before "memory.xlsx" because p comes before x.
    EXPECT_EQ(entries(dir.path()),
              (QStringList{QStringLiteral("memory.partial-Zz99Zz.xlsx"), QStringLiteral("memory.xlsx"),
                           QStringLiteral("other.partial-Ab12Cd.xlsx")}));
}

TEST(AtomicFile, RegressionNewFilesGetTheUmaskModeInEveryFormat) {
    const Content content;
    const auto all = writers(content);
    // umask() can only be read by setting it, and it applies to the whole process, so the old
    // value is kept here and put back after the loop.
    const mode_t saved = ::umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        ::umask(mask);
        // A new folder for each mask makes every file a new one; a file left from the previous
        // mask would keep its mode and hide the result.
        QTemporaryDir dir;
        for (const Writer &w : all) {
            const QString path = dir.filePath(QString::fromLatin1(w.file));
            const Outcome o = w.write(path);
            ASSERT_TRUE(o.ok) << w.file << ": " << o.error.toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            // Mask 022 gives 0644, 077 gives 0600 and 002 gives 0664. A temporary file created as
            // 0600 and merely renamed would pass only under 077.
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << w.file << " under umask 0" << std::oct << mask;
        }
    }
    ::umask(saved);

    // A replaced file keeps the mode the operator gave it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("curve.txt"));
    put(path, kOld);
    // Under a umask of 022 a new file would get 0644, so 0640 after the write shows that the mode
    // was carried over from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(files::writeFile(path, "new").ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

#endif
