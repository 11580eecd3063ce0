/*
 * Replaces a file by filling a partial file in the same folder, syncing it and renaming it over
 * the target, so the old content stays in place until the new is complete. The calls go open,
 * write, commit; a failed commit, or destruction before one, removes the partial file. Opening
 * also clears partial files left by killed writers, told from live ones by a lock on POSIX and by
 * the sharing mode on Windows. Appending works in place and tries to undo a failed write. The
 * create, write, sync and rename steps first ask for an injected error held in shared atomics.
 */
#include "files/atomicfile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>

#if defined(Q_OS_WIN)
#include <QDir>

#include <string>

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orbane::files {

namespace {

// An operating system error code: errno on POSIX, GetLastError() on Windows; 0 is success.
using OsError = int;

// Holds a Step as an int; -1 stands for no failing step.
std::atomic<int> g_failStep{-1};
std::atomic<int> g_failError{0};
// The step walk: every step is counted while one runs, and the walk's failAt-th step fails.
std::atomic<bool> g_walking{false};
std::atomic<int> g_walkSteps{0};
// Steps are counted from 1, so 0 lets a walk count without failing.
std::atomic<int> g_walkFailAt{0};
std::atomic<int> g_walkError{0};

// A running walk is asked first; when its turn has not come, the single injected failure still
// applies. In writeFile the order is create 1, write 2, sync 3, rename 4, so a walk with failAt 3
// fails the sync.
OsError injected(testing::Step step) {
    if (g_walking.load()) {
        const int n = ++g_walkSteps;
        if (n == g_walkFailAt.load())
            return g_walkError.load();
    }
    return g_failStep.load() == static_cast<int>(step) ? g_failError.load() : 0;
}

WriteResult result(OsError e) {
    return e == 0 ? WriteResult{true, QString()} : WriteResult{false, qt_error_string(e)};
}

// The bound 62 leaves out the array's terminating zero. isPartialOf relies on the length of six
// and on this alphabet, so a change here must be made there too.
QString randomTag() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
    return tag;
}

// A bare file name gives "./". Staying in the target's folder keeps the later rename within one
// file system.
QString folderOf(const QString &path) {
    return QFileInfo(path).path() + QLatin1Char('/');
}

// Builds the partial name with an empty tag and splits it after the marker, whose length is 9. For
// "log.txt" the halves are "log.partial-" and ".txt", so "log.partial-Ab3xYz.txt" matches and
// "log2.partial-Ab3xYz.txt" does not. The exact length test keeps the two halves from overlapping
// in a short name.
bool isPartialOf(const QString &name, const QString &path) {
    const QString head = partialFileName(path, QString());
    const int at = head.lastIndexOf(QLatin1String(".partial-")) + 9;
    const QString before = head.left(at), after = head.mid(at);
    if (name.size() != head.size() + 6 || !name.startsWith(before) || !name.endsWith(after))
        return false;
    const QString tag = name.mid(at, 6);
    // isLetterOrNumber accepts all of Unicode; the limit of 128 narrows it to the characters
    // randomTag uses.
    return std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
}

#if defined(Q_OS_WIN)

using Handle = HANDLE;

Handle handleOf(qintptr h) {
    return reinterpret_cast<Handle>(h);
}

std::wstring native(const QString &path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

OsError writeRaw(Handle h, const char *data, qint64 size) {
    while (size > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<qint64>(size, 1 << 30));
        if (!WriteFile(h, data, chunk, &written, nullptr))
            return static_cast<OsError>(GetLastError());
        data += written;
        size -= written;
    }
    return 0;
}

OsError syncRaw(Handle h) {
    return FlushFileBuffers(h) ? 0 : static_cast<OsError>(GetLastError());
}

// A partial file still open by a live writer cannot be deleted; one left by a killed writer can.
void removeIfAbandoned(const QString &path) {
    DeleteFileW(native(path).c_str());
}

#else

OsError writeRaw(int fd, const char *data, qint64 size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 30)));
        if (n < 0) {
            // A signal arrived before any byte was written, so the same piece is tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Without this, a write that makes no progress would loop forever.
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
    }
    return 0;
}

OsError syncRaw(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The writer of a partial file holds a lock on it until it is renamed; one left by a killed writer
// is unlocked.
void removeIfAbandoned(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW leaves a symbolic link with a matching name alone.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    // LOCK_NB returns at once when a live writer holds the lock, and the file stays. flock locks
    // belong to the open file description, so this also works between two writers in one process.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(name.constData());
    ::close(fd);
}

// Makes a rename durable; some file systems refuse to sync a folder, which costs nothing but
// durability after a power cut.
void syncFolder(const QString &folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

// Writes every byte; an injected Write failure writes half of them first.
template <typename H> OsError writeAll(H h, const QByteArray &bytes) {
    if (const OsError e = injected(testing::Step::Write)) {
        // Leaves a half-written file behind, so the clean-up paths meet what a full disk would
        // give them.
        writeRaw(h, bytes.constData(), bytes.size() / 2);
        return e;
    }
    return writeRaw(h, bytes.constData(), bytes.size());
}

template <typename H> OsError syncAll(H h) {
    if (const OsError e = injected(testing::Step::Sync))
        return e;
    return syncRaw(h);
}

// A link is followed, so the file it points to is replaced, not the link.
QString resolved(const QString &path) {
    // A link whose target does not exist has an empty canonical path; then the given path is kept.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : QString();
    return target.isEmpty() ? path : target;
}

void removeLeftovers(const QString &path) {
    // Hidden files are included because the partial file of a dot file is hidden too.
    QDirIterator it(QFileInfo(path).path(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString entry = it.next();
        if (isPartialOf(it.fileName(), path))
            removeIfAbandoned(entry);
    }
}

} // namespace

// The tag goes before the last suffix, so the partial file keeps its type: "log.tar.gz" gives
// "log.tar.partial-Ab3xYz.gz". The folder is not part of the result.
QString partialFileName(const QString &path, const QString &tag) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    return info.completeBaseName() + QStringLiteral(".partial-") + tag +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

AtomicFile::AtomicFile(QString path) : m_path(std::move(path)) {}

// After a successful commit both the handle and the partial name are cleared, so this does
// nothing.
AtomicFile::~AtomicFile() {
    discard();
}

// discard drops an unfinished partial file when the object is opened again. Links are resolved
// before any name is formed, so the leftovers are sought, and the new partial file made, beside
// the real file.
WriteResult AtomicFile::open() {
    discard();
    m_path = resolved(m_path);
    removeLeftovers(m_path);
    if (const OsError e = injected(testing::Step::Create))
        return result(e);
    return result(createPartial());
}

#if defined(Q_OS_WIN)

int AtomicFile::createPartial() {
    // A read-only file stays as it is, as it would when written in place.
    const DWORD attributes = GetFileAttributesW(native(m_path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing target would
    // look read-only.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return ERROR_ACCESS_DENIED;
    // CREATE_NEW refuses a name already taken, and only that error earns a new tag; any other
    // would recur and is returned at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folderOf(m_path) + partialFileName(m_path, randomTag());
        // Shared for writing so a library can open it by name; not for deleting, so no later writer
        // takes it for a leftover.
        const HANDLE h = CreateFileW(native(candidate).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            if (e == ERROR_FILE_EXISTS)
                continue;
            return static_cast<OsError>(e);
        }
        m_handle = reinterpret_cast<qintptr>(h);
        m_partial = candidate;
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

WriteResult AtomicFile::write(const QByteArray &bytes) {
    return result(m_handle == -1 ? ERROR_INVALID_HANDLE : writeAll(handleOf(m_handle), bytes));
}

WriteResult AtomicFile::commit() {
    if (m_handle == -1)
        return result(ERROR_INVALID_HANDLE);
    OsError e = syncAll(handleOf(m_handle));
    if (e == 0) {
        // The handle does not share deletion, so the move would fail while it is open.
        CloseHandle(handleOf(m_handle));
        m_handle = -1;
        e = injected(testing::Step::Rename);
        if (e == 0 && !MoveFileExW(native(m_partial).c_str(), native(m_path).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            e = static_cast<OsError>(GetLastError());
    }
    if (e != 0) {
        // The error is already held in e, so the clean-up calls cannot overwrite it.
        discard();
        return result(e);
    }
    m_partial.clear();
    return result(0);
}

void AtomicFile::discard() {
    // Closed before the delete, which the open handle would block.
    if (m_handle != -1) {
        CloseHandle(handleOf(m_handle));
        m_handle = -1;
    }
    if (!m_partial.isEmpty())
        DeleteFileW(native(m_partial).c_str());
    m_partial.clear();
}

WriteResult appendToFile(const QString &path, const QByteArray &bytes) {
    if (const OsError e = injected(testing::Step::Create))
        return result(e);
    const HANDLE h = CreateFileW(native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return result(static_cast<OsError>(GetLastError()));
    // With OPEN_ALWAYS a successful open reports an existing file through GetLastError, so it must
    // be read before another call changes it.
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    LARGE_INTEGER size{}, end{};
    OsError e = GetFileSizeEx(h, &size) && SetFilePointerEx(h, size, &end, FILE_BEGIN)
                    ? 0
                    : static_cast<OsError>(GetLastError());
    if (e == 0)
        e = writeAll(h, bytes);
    if (e == 0)
        e = syncAll(h);
    if (e != 0 && !created && SetFilePointerEx(h, size, &end, FILE_BEGIN))
        SetEndOfFile(h);
    CloseHandle(h);
    // Deleted only after the close, because the handle does not share deletion.
    if (e != 0 && created)
        DeleteFileW(native(path).c_str());
    return result(e);
}

#else

int AtomicFile::createPartial() {
    const QByteArray target = QFile::encodeName(m_path);
    struct stat old {};
    // Only a regular file hands on its mode; a missing target leaves the new file with the mode
    // the umask gives.
    const bool replacing = ::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    // A file the user may not write stays as it is, as it would when written in place.
    if (replacing && ::access(target.constData(), W_OK) != 0)
        return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folderOf(m_path) + partialFileName(m_path, randomTag());
        // 0666 lets the umask decide, as for any new file.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        ::flock(fd, LOCK_EX | LOCK_NB);
        // The mode passed to open is cut by the umask, so the old one is set explicitly. The mask
        // drops the file type bits: 0100640 becomes 0640.
        if (replacing)
            ::fchmod(fd, old.st_mode & 07777);
        // The descriptor stays open until commit or discard because the lock lasts only as long as
        // it does.
        m_handle = fd;
        m_partial = candidate;
        return 0;
    }
    return EEXIST;
}

WriteResult AtomicFile::write(const QByteArray &bytes) {
    return result(m_handle < 0 ? EBADF : writeAll(static_cast<int>(m_handle), bytes));
}

WriteResult AtomicFile::commit() {
    if (m_handle < 0)
        return result(EBADF);
    // Synced before the rename, or a power cut could leave the target's name on incomplete data.
    OsError e = syncAll(static_cast<int>(m_handle));
    if (e == 0)
        e = injected(testing::Step::Rename);
    // Renamed while still open and locked, so no other writer takes it for a leftover meanwhile.
    if (e == 0 && ::rename(QFile::encodeName(m_partial).constData(), QFile::encodeName(m_path).constData()) != 0)
        e = errno;
    if (e != 0) {
        discard();
        return result(e);
    }
    ::close(static_cast<int>(m_handle)); // the data is synced; closing cannot lose it any more
    m_handle = -1;
    m_partial.clear();
    // Has no result to pass on: the file is already replaced, so commit succeeds either way.
    syncFolder(folderOf(m_path));
    return result(0);
}

void AtomicFile::discard() {
    // Unlinked while still locked, so no other writer handles the name in between.
    if (!m_partial.isEmpty())
        ::unlink(QFile::encodeName(m_partial).constData());
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    m_handle = -1;
    m_partial.clear();
}

WriteResult appendToFile(const QString &path, const QByteArray &bytes) {
    if (const OsError e = injected(testing::Step::Create))
        return result(e);
    const QByteArray name = QFile::encodeName(path);
    bool created = false;
    // Opening without O_CREAT first shows whether this call creates the file, which decides if a
    // failure may delete it. If another process creates it between the two opens, O_EXCL fails
    // with EEXIST and that file is left alone.
    int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0)
        return result(errno);
    struct stat before {};
    // The length before the write is the point a failed append returns to: when 40 bytes for a
    // file of 100 stop halfway, it is cut from 120 back to 100.
    OsError e = ::fstat(fd, &before) == 0 ? 0 : errno;
    if (e == 0)
        e = writeAll(fd, bytes);
    if (e == 0)
        e = syncAll(fd);
    if (e != 0) {
        if (created)
            ::unlink(name.constData());
        else if (::ftruncate(fd, before.st_size) == 0)
            ::fsync(fd);
    }
    ::close(fd);
    return result(e);
}

#endif

// Returns the first error. Whichever step fails, the destructor removes the partial file.
WriteResult writeFile(const QString &path, const QByteArray &bytes) {
    AtomicFile file(path);
    WriteResult r = file.open();
    if (r)
        r = file.write(bytes);
    if (r)
        r = file.commit();
    return r;
}

namespace testing {

// The error is stored before the step that activates it, so no step can match and find an error of
// 0. The destructor goes in the opposite order. The state is global, so two of these must not
// overlap.
InjectedFailure::InjectedFailure(Step step, int osError) {
    g_failError = osError;
    g_failStep = static_cast<int>(step);
}

InjectedFailure::~InjectedFailure() {
    g_failStep = -1;
    g_failError = 0;
}

// The walk is switched on last, once its counter and error are set. A walk with failAt 0 over a
// successful writeFile counts 4 steps, so further walks with 1 to 4 fail each of them in turn.
StepWalk::StepWalk(int failAt, int osError) {
    g_walkSteps = 0;
    g_walkFailAt = failAt;
    g_walkError = osError;
    g_walking = true;
}

StepWalk::~StepWalk() {
    g_walking = false;
    g_walkFailAt = 0;
    g_walkError = 0;
}

int StepWalk::steps() const {
    return g_walkSteps.load();
}

} // namespace testing

} // namespace orbane::files
