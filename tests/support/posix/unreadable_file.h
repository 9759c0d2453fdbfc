// A file that exists but cannot be read, in the two ways a run folder can hold
// one: a file without read permission, and a folder where the file should be.
// The tests run as root, whom a missing permission does not stop: while the
// "no permission" kind is in place, the calling thread gives up its right to
// ignore file permissions (the effective CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), and takes it back at the end. Reads on other threads
// keep it, so the code under test must read on the calling thread.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <utility>

namespace quillo::test_support {

class UnreadableFile {
public:
    enum class Kind { NoPermission, Folder };

    // `path` must exist as a file for NoPermission (its bytes stay), and must
    // not exist for Folder.
    UnreadableFile(QString path, Kind kind) : path_(std::move(path)), kind_(kind) {
        if (kind_ == Kind::Folder) {
            QDir().mkpath(path_ + QStringLiteral("/inside"));
            return;
        }
        ::chmod(QFile::encodeName(path_).constData(), 0);
        if (::geteuid() == 0) droppedCapabilities_ = SetDacOverride(false);
    }
    ~UnreadableFile() { MakeReadable(); }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // True when opening the file for reading fails, as it must for the test.
    bool Holds() const {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return true;
        struct stat info {};
        const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
        ::close(fd);
        return folder;
    }

    // Ends the "no permission" kind early (the folder stays a folder), so
    // the test can read the file's bytes.
    void MakeReadable() {
        if (kind_ != Kind::NoPermission || done_) return;
        done_ = true;
        if (droppedCapabilities_) SetDacOverride(true);
        ::chmod(QFile::encodeName(path_).constData(), 0600);
    }

    static const char* Name(Kind kind) {
        return kind == Kind::NoPermission ? "no read permission" : "a folder in its place";
    }

    // Sets or clears the calling thread's effective file-permission override.
    static bool SetDacOverride(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return false;
        const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (on) {
            data[0].effective |= bits & data[0].permitted;
        } else {
            data[0].effective &= ~bits;
        }
        return ::syscall(SYS_capset, &header, data) == 0;
    }

private:
    QString path_;
    Kind kind_;
    bool droppedCapabilities_ = false;
    bool done_ = false;
};

// For its scope the calling thread is held to file permissions as an
// ordinary user is (nothing changes for one who is not root).
class DacOverrideOff {
public:
    DacOverrideOff() : dropped_(::geteuid() == 0 && UnreadableFile::SetDacOverride(false)) {}
    ~DacOverrideOff() {
        if (dropped_) UnreadableFile::SetDacOverride(true);
    }
    DacOverrideOff(const DacOverrideOff&) = delete;
    DacOverrideOff& operator=(const DacOverrideOff&) = delete;

private:
    bool dropped_;
};

}  // namespace quillo::test_support
