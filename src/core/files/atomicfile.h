#pragma once

// Every file the program writes goes through here, so a full disk, a pulled USB stick or a crash never
// leaves a truncated or empty file behind, and the operator reads the operating system's reason
// ("No space left on device") instead of a success message.
//
// A file is replaced by writing its new content to "NAME.partial-XXXXXX.EXT" in the target folder
// with every write checked, syncing it to the disk and renaming it over the target. On any failure
// the partial file is removed and the old file is untouched. A partial file left by a killed program
// is removed by the next write of the same target. A new file gets the mode any new file gets under
// the user's umask; a replaced file keeps the mode it had. A file the user may not write is not
// replaced, and a symbolic link is followed: the file it points to is replaced.

#include <QByteArray>
#include <QString>

namespace orbane::files {

// The outcome of a write; error is the operating system's text for the failure.
struct [[nodiscard]] WriteResult {
    bool ok = false;
    QString error;
    explicit operator bool() const { return ok; }
};

// A file written to its partial file and renamed into place by commit(). Destroying it without a
// successful commit() removes the partial file.
class AtomicFile {
public:
    explicit AtomicFile(QString path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the partial file (and removes leftovers of earlier, killed writes of the same target).
    WriteResult open();
    // Where the content goes. A library that opens files by name may write it there itself, as long
    // as it writes the file in place (it must not delete and recreate it).
    const QString &partialPath() const { return m_partial; }
    // Appends bytes to the partial file; every byte is written or the write fails.
    WriteResult write(const QByteArray &bytes);
    // Syncs the partial file to the disk and renames it over the target.
    WriteResult commit();
    // Removes the partial file; the target is untouched.
    void discard();

private:
    // Creates and locks the partial file; 0 or the operating system's error code.
    int createPartial();

    QString m_path;
    QString m_partial;
    // POSIX file descriptor or Windows handle of the partial file; it also holds the lock that tells
    // a later writer this partial file is still being written.
    qintptr m_handle = -1;
};

// Replaces path with bytes as described above.
WriteResult writeFile(const QString &path, const QByteArray &bytes);

// Appends bytes to path (created when missing) and syncs them to the disk. All or nothing: when a
// write fails half-way, the file is cut back to its old length.
WriteResult appendToFile(const QString &path, const QByteArray &bytes);

// The name of a partial file of path with the given six-character tag: "memory.partial-ab12CD.xlsx"
// for "memory.xlsx", "NAME.partial-ab12CD" for a name without extension.
QString partialFileName(const QString &path, const QString &tag);

namespace testing {

// A step of a write that a test can make fail.
enum class Step { Create, Write, Sync, Rename };

// While it lives, the given step of every write in this process fails with the operating system
// error osError (an errno value on POSIX, a Windows error code on Windows). A failed Write step has
// written half of its bytes, as a disk that fills up half-way would.
class InjectedFailure {
public:
    InjectedFailure(Step step, int osError);
    ~InjectedFailure();
    InjectedFailure(const InjectedFailure &) = delete;
    InjectedFailure &operator=(const InjectedFailure &) = delete;
};

// While it lives, every step (create, write, sync, rename) of every write in this process is counted,
// and the failAt-th of them fails with osError (a failed write step has written half of its bytes).
// failAt 0 fails nothing: a writer run under it tells how many steps the writer takes.
class StepWalk {
public:
    explicit StepWalk(int failAt = 0, int osError = 0);
    ~StepWalk();
    StepWalk(const StepWalk &) = delete;
    StepWalk &operator=(const StepWalk &) = delete;
    // The steps taken so far.
    int steps() const;
};

} // namespace testing

} // namespace orbane::files
