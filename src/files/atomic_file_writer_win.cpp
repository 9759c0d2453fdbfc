#include "files/atomic_file_writer.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

namespace quillo::files {

namespace {

constexpr int kNameHeadChars = 64;
constexpr char kTempMark[] = ".tmp-";
constexpr int kRandomLetters = 6;

std::wstring Wide(const QByteArray& utf8) { return QString::fromUtf8(utf8).toStdWString(); }

// The errno closest to a Windows error, for the messages the callers show.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
    }
}

QString NameHead(const QString& name) {
    if (name.size() <= kNameHeadChars) return name;
    int end = kNameHeadChars;
    if (name.at(end).isLowSurrogate()) --end;  // never split a surrogate pair
    return name.left(end);
}

QString RandomLetters() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The letters only keep names apart; a clash is retried.
    static unsigned long long state =
        GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    QString out;
    for (int i = 0; i < kRandomLetters; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        out += QLatin1Char(kLetters[(state >> 33) % (sizeof kLetters - 1)]);
    }
    return out;
}

HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

}  // namespace

// Here fd_ holds the Windows handle of the temporary file (-1 when none): it
// is opened without delete sharing, so a cleanup cannot remove it while it is
// written.
AtomicFileWriter::AtomicFileWriter(const QString& target, FileKind kind)
    : target_(QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()).toUtf8()),
      kind_(kind) {
    if (target.isEmpty()) {
        Fail(ENOENT);
        return;
    }
    const QFileInfo info(target);
    if (info.isSymLink()) target_ = QDir::toNativeSeparators(info.canonicalFilePath()).toUtf8();
    const std::wstring wideTarget = Wide(target_);
    const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            Fail(EISDIR);
            return;
        }
        // Asked by opening the file for writing (nothing is truncated), so a
        // read-only file, its ACL and a read-only medium all count.
        const HANDLE probe = CreateFileW(wideTarget.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            Fail(ErrnoOf(GetLastError()));
            return;
        }
        CloseHandle(probe);
        replacing_ = true;
    } else if (const DWORD error = GetLastError();
               error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        Fail(ErrnoOf(error));
        return;
    }

    const QString targetName = QString::fromUtf8(target_);
    const QFileInfo targetInfo(targetName);
    const QString prefix = QDir::toNativeSeparators(targetInfo.absolutePath() + QLatin1Char('/')) +
                           QLatin1Char('.') + NameHead(targetInfo.fileName()) +
                           QLatin1String(kTempMark);
    DWORD lastError = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = prefix + RandomLetters();
        // The folder's inherited ACL decides who may read it: under
        // %APPDATA% that is the user alone.
        // Shared for reading and writing (a library that writes by name
        // opens it again), never for deleting.
        const HANDLE handle = CreateFileW(name.toStdWString().c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
            temporary_ = name.toUtf8();
            return;
        }
        lastError = GetLastError();
        if (lastError != ERROR_FILE_EXISTS && lastError != ERROR_ALREADY_EXISTS) break;
    }
    Fail(ErrnoOf(lastError));
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ != -1) CloseHandle(AsHandle(fd_));
    if (!committed_ && !temporary_.isEmpty()) DeleteFileW(Wide(temporary_).c_str());
}

void AtomicFileWriter::Fail(int error) {
    if (status_.Ok()) status_.error = error != 0 ? error : EIO;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    if (!status_.Ok()) return false;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(AsHandle(fd_), bytes.data(), chunk, &written, nullptr)) {
            Fail(ErrnoOf(GetLastError()));
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (!status_.Ok() || fd_ == -1) return false;
    if (!FlushFileBuffers(AsHandle(fd_))) Fail(ErrnoOf(GetLastError()));
    CloseHandle(AsHandle(fd_));
    fd_ = -1;
    if (!status_.Ok()) return false;
    // One rename that replaces the target whole, written through to disk.
    if (!MoveFileExW(Wide(temporary_).c_str(), Wide(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(ErrnoOf(GetLastError()));
        return false;
    }
    committed_ = true;
    return true;
}

// Every "disk full" or quota error is mapped to ENOSPC above.
bool IsDiskFull(int error) { return error == ENOSPC; }

FileStatus WriteFileAtomically(const QString& path, std::string_view bytes, FileKind kind) {
    AtomicFileWriter writer(path, kind);
    if (writer.Write(bytes)) writer.Commit();
    return writer.Status();
}

int RemoveStaleWriteTemps(const QString& path) {
    const QFileInfo target(path);
    const QString ending = QStringLiteral("\\.tmp-[A-Za-z0-9]{%1}").arg(kRandomLetters);
    const QRegularExpression ours(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:\\.%1|%2)%3")
            .arg(QRegularExpression::escape(NameHead(target.fileName())),
                 QRegularExpression::escape(target.fileName()), ending)));
    const QDir folder = target.absoluteDir();
    const QStringList candidates = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& candidate : candidates) {
        if (!ours.match(candidate).hasMatch()) continue;
        // A writer holds its file open without delete sharing: that one stays.
        const std::wstring full = QDir::toNativeSeparators(folder.filePath(candidate)).toStdWString();
        if (DeleteFileW(full.c_str())) ++removed;
    }
    return removed;
}

}  // namespace quillo::files
