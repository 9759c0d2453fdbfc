// A file that exists but cannot be read, in the two ways a run folder can hold
// one: a file no one may open (here: held open by the test with no sharing,
// so every other open fails as an unreadable file's does), and a folder where
// the file should be. The same interface as the Linux helper.
#pragma once

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <utility>

namespace quillo::test_support {

class UnreadableFile {
public:
    enum class Kind { NoPermission, Folder };

    UnreadableFile(QString path, Kind kind) : path_(std::move(path)), kind_(kind) {
        if (kind_ == Kind::Folder) {
            QDir().mkpath(path_ + QStringLiteral("/inside"));
            return;
        }
        holder_ = CreateFileW(Native().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~UnreadableFile() { MakeReadable(); }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    bool Holds() const {
        if (QFileInfo(path_).isDir()) return true;
        const HANDLE file = CreateFileW(Native().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return true;
        CloseHandle(file);
        return false;
    }

    void MakeReadable() {
        if (kind_ != Kind::NoPermission || holder_ == INVALID_HANDLE_VALUE) return;
        CloseHandle(holder_);
        holder_ = INVALID_HANDLE_VALUE;
    }

    static const char* Name(Kind kind) {
        return kind == Kind::NoPermission ? "no read permission" : "a folder in its place";
    }

private:
    std::wstring Native() const { return QDir::toNativeSeparators(path_).toStdWString(); }

    QString path_;
    Kind kind_;
    HANDLE holder_ = INVALID_HANDLE_VALUE;
};

// Root's file-permission override does not exist on Windows: nothing to do.
class DacOverrideOff {
public:
    DacOverrideOff() {}
    ~DacOverrideOff() {}
    DacOverrideOff(const DacOverrideOff&) = delete;
    DacOverrideOff& operator=(const DacOverrideOff&) = delete;
};

}  // namespace quillo::test_support
