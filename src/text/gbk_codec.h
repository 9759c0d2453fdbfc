#pragma once

#include <cstddef>
#include <string>

namespace quillo::text::detail {

// The system's converter between UTF-8 and GBK (code page 936) or GB18030
// (code page 54936): glibc iconv "CP936" / "GB18030" on Linux,
// MultiByteToWideChar/WideCharToMultiByte on Windows. Both map every
// character the same way; what is done with a character the other side
// lacks is decided by the caller (gbk_text.cpp), not here.
// One object per thread and direction.
class GbkCodec {
public:
    enum class Direction { Utf8ToGbk, GbkToUtf8, Utf8ToGb18030, Gb18030ToUtf8 };
    explicit GbkCodec(Direction direction);
    ~GbkCodec();
    GbkCodec(const GbkCodec&) = delete;
    GbkCodec& operator=(const GbkCodec&) = delete;

    bool ok() const;

    // Converts as much as it can and appends it to `out`; returns false on an
    // input it cannot convert and leaves `in` pointing at it.
    bool Convert(const char*& in, std::size_t& inLeft, std::string& out);

private:
    [[maybe_unused]] Direction direction_;  // read by the Windows codec
    [[maybe_unused]] void* handle_ = nullptr;  // the iconv_t on Linux
};

}  // namespace quillo::text::detail
