/*
 * Makes the store's file calls on Win32 handles, with UTF-8 paths widened to UTF-16 before each
 * open. The constructor's handle lives until the destructor, and -1, the value of
 * INVALID_HANDLE_VALUE, stands for no open file. Each read carries its own offset, so it does not
 * depend on where an earlier one stopped.
 */
#include "store/store_file.h"

#include <windows.h>

namespace quillo::store {

namespace {

// The first call only measures, the second converts. The length is passed explicitly, so no
// terminator is counted; an empty path or a failed conversion gives an empty string.
std::wstring Wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            length);
    }
    return wide;
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
    // Shared for reading, writing and deleting: another program's database
    // stays usable while we look at it.
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing parent folder gives ERROR_PATH_NOT_FOUND, so both codes count as missing.
        missing_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (IsOpen()) CloseHandle(AsHandle(handle_));
}

bool ReadOnlyFile::IsOpen() const { return handle_ != -1; }

bool ReadOnlyFile::IsRegular(std::uint64_t& size) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(AsHandle(handle_), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        GetFileType(AsHandle(handle_)) != FILE_TYPE_DISK) {
        return false;
    }
    size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

bool ReadOnlyFile::ReadAt(std::uint64_t offset, unsigned char* into, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        // The handle was opened without FILE_FLAG_OVERLAPPED, so ReadFile still waits for the data
        // but starts at this offset: 0x100000010 splits into OffsetHigh 1 and Offset 0x10.
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(size - done);
        if (!ReadFile(AsHandle(handle_), into + done, want, &got, &at) || got == 0) return false;
        done += got;
    }
    return true;
}

bool CreateOwnerOnlyFile(const std::string& path) {
    // CREATE_NEW fails on an existing path instead of truncating it.
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace quillo::store
