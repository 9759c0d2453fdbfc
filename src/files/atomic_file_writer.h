// The one way the program writes a whole file: the bytes go to a temporary
// file beside the target, are flushed to disk and renamed over the target, so
// a crash, a full disk or a failed write never leaves half a file and an
// existing file stays as it was until the new one is whole.
//
// The temporary file is created with O_CREAT|O_EXCL and the mode the file
// should have, so the kernel applies the umask (the process's umask is never
// read or changed: that would race with files other threads create). Its
// name is short whatever the target's length: "." and at most the first 64
// bytes of the target's name, ".tmp-" and six random letters or digits.
//
// A target that exists must be a file this process may write, as for `cp`: a
// read-only file, one owned by another account that we may not write, or a
// folder is refused and left as it is. A replacement keeps the target's owner
// and group; a shared file (an export) also keeps its mode, while our own
// data files are always owner-only.
#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace quillo::files {

// What a file operation came to: 0, or the errno of the first call that failed.
struct FileStatus {
    int error = 0;
    bool Ok() const { return error == 0; }
    explicit operator bool() const { return Ok(); }
};

// True for the errors that say the disk (or the user's quota on it) is full.
bool IsDiskFull(int error);

enum class FileKind {
    Private,  // our data files (dat.dat, softset.ini): created and kept 0600
    Shared,   // exports: a new file gets 0666 less the umask, a replaced one keeps its mode
};

class AtomicFileWriter {
public:
    // Creates the temporary file. Check Status() before writing.
    AtomicFileWriter(const QString& target, FileKind kind);
    // Removes the temporary file unless Commit succeeded.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // The first failure so far, or success.
    FileStatus Status() const { return status_; }

    // Appends bytes; after a failure nothing more is written.
    bool Write(std::string_view bytes);

    // For a library that writes by name: the temporary file's path. It stays
    // open here (so a cleanup sees it in use) and is flushed by Commit.
    const QByteArray& TemporaryName() const { return temporary_; }

    // Flushes the file to disk, gives it its owner and mode and renames it
    // over the target; the folder is flushed too. False (with Status())
    // when any call failed; the target is then as it was.
    bool Commit();

private:
    void Fail(int error);

    QByteArray target_;
    QByteArray temporary_;
    FileKind kind_;
    int fd_ = -1;
    bool replacing_ = false;  // the target exists
    // The replaced file's mode, owner and group where the system has them.
    unsigned targetMode_ = 0;
    unsigned targetOwner_ = 0;
    unsigned targetGroup_ = 0;
    FileStatus status_;
    bool committed_ = false;
};

// Writes `bytes` as the whole file through an AtomicFileWriter.
FileStatus WriteFileAtomically(const QString& path, std::string_view bytes,
                               FileKind kind = FileKind::Private);

// Removes the temporary files that interrupted writes of `path` left behind:
// those AtomicFileWriter names for it (and "<name>.tmp-XXXXXX", the name
// earlier versions used), when they are ours and no writer holds them.
// Returns how many went.
int RemoveStaleWriteTemps(const QString& path);

}  // namespace quillo::files
