// A file written under a temporary name beside its target and renamed over
// it once complete, so a failed or interrupted export never leaves half a
// file and an existing file stays as it was until the new one is whole.
#pragma once

#include <QByteArray>
#include <QString>

namespace quillo::interop {

class ReplacingFile {
public:
    explicit ReplacingFile(const QString& target);
    // Removes the temporary file unless Commit succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False when the temporary file could not be created.
    bool IsOpen() const { return fd_ >= 0; }
    // The temporary file, open for writing (for a library that writes by name,
    // close it with CloseDescriptor first).
    int Descriptor() const { return fd_; }
    const QByteArray& TemporaryName() const { return temporary_; }
    bool WriteAll(const char* data, std::size_t size);
    void CloseDescriptor();

    // Flushes the file to disk, gives it the target's mode (or a new file's)
    // and renames it over the target.
    bool Commit();

private:
    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace quillo::interop
