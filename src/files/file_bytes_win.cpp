/*
 * Reads files whole through QFile and takes their stamps from a Win32 handle opened for that
 * alone. The checked read judges type and size by path before opening, then counts the bytes as
 * they come, since the file may have grown in between. Once the file is known to exist, each
 * failure goes through one refusal that drops what was read.
 */
#include "files/file_bytes.h"

#include <windows.h>

#include <QDir>

#include <QFile>
#include <QFileInfo>

namespace quillo::files {

// Windows has no devices or FIFOs among ordinary paths; QFile opens every
// name through the wide-character API.
std::string ReadFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

FileRead ReadFileChecked(const QString& path) { return ReadFileChecked(path, {}); }

FileRead ReadFileChecked(const QString& path, const std::function<void()>& between,
                         std::uint64_t maxBytes) {
    constexpr qint64 kBytesBetweenCalls = qint64{2} << 20;
    FileRead result;
    const auto refuse = [&result](const QString& reason) {
        result.bytes.clear();
        result.bytes.shrink_to_fit();
        result.state = FileRead::State::Unreadable;
        result.reason = reason;
        return result;
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        result.state = FileRead::State::Missing;
        return result;
    }
    if (info.isDir()) return refuse(QStringLiteral("是一个目录"));
    if (!info.isFile()) return refuse(QStringLiteral("不是普通文件"));
    const auto tooLarge = [maxBytes] {
        return QStringLiteral("文件过大（超过 %1 MB）").arg(maxBytes >> 20);
    };
    if (static_cast<std::uint64_t>(info.size()) > maxBytes) return refuse(tooLarge());
    // Closes itself on each return below, so the early ends need no close of their own.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString());
    result.bytes.reserve(static_cast<size_t>(info.size()));
    std::string buffer(std::size_t{1} << 16, '\0');
    qint64 sinceCall = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0) return refuse(file.errorString());
        if (got == 0) break;
        result.bytes.append(buffer.data(), static_cast<size_t>(got));
        if (result.bytes.size() > maxBytes) return refuse(tooLarge());
        sinceCall += got;
        // Counts bytes, not reads, so short reads do not bring the call forward; a file under 2 MB
        // ends without one.
        if (between && sinceCall >= kBytesBetweenCalls) {
            sinceCall = 0;
            between();
        }
    }
    result.state = FileRead::State::Read;
    return result;
}

FileStamp FileStampOf(const QString& path) {
    FileStamp stamp;
    // Access 0 is enough for the attributes, and sharing everything keeps this handle from
    // hindering others that read, write or delete the file. Without FILE_FLAG_BACKUP_SEMANTICS a
    // folder cannot be opened, so it is stamped as not existing.
    const HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info)) {
        const auto join = [](DWORD high, DWORD low) {
            // Widened before the shift, as a 32-bit value cannot be shifted by 32: high 1 and low
            // 5 give 4294967301.
            return (static_cast<std::uint64_t>(high) << 32) | low;
        };
        const std::uint64_t ticks = join(info.ftLastWriteTime.dwHighDateTime,
                                         info.ftLastWriteTime.dwLowDateTime);  // 100 ns
        stamp.exists = true;
        stamp.size = static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow));
        // 25,000,003 ticks give 2 s and 500,000,300 ns. The seconds count from 1601, not 1970, so
        // they serve to compare stamps, not as Unix time.
        stamp.mtimeSeconds = static_cast<std::int64_t>(ticks / 10000000);
        stamp.mtimeNanoseconds = static_cast<std::int64_t>(ticks % 10000000) * 100;
        stamp.identity = join(info.nFileIndexHigh, info.nFileIndexLow);
    }
    CloseHandle(file);
    return stamp;
}

// The folder's ACL decides who may read a file; there are no group or world
// bits to take away.
bool RestrictToOwner(const QString&) { return false; }

}  // namespace quillo::files
