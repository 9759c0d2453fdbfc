#include "text/gbk_codec.h"

#include <windows.h>

#include <vector>

namespace quillo::text::detail {
namespace {

constexpr UINT kGbk = 936;
constexpr UINT kGb18030 = 54936;

// Length of the character at s[0..n) as code page 936 counts it: a lead byte
// 0x81..0xFE with a byte after it is two bytes, anything else one.
std::size_t GbkCharLength(const unsigned char* s, std::size_t n) {
    return (s[0] >= 0x81 && s[0] <= 0xFE && n >= 2) ? 2 : 1;
}

// Length of the UTF-8 sequence a lead byte announces (the caller hands over
// well-formed UTF-8 only).
std::size_t Utf8CharLength(unsigned char b) {
    if (b < 0x80) return 1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    return 4;
}

// UTF-16 of `n` bytes of code page `page`; false when they do not convert.
bool ToWide(UINT page, const char* s, std::size_t n, std::wstring& wide) {
    const int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, s, static_cast<int>(n),
                                           nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, s, static_cast<int>(n), wide.data(),
                               length) == length;
}

// GBK bytes of `wide`; false when a character has no GBK form (no best-fit
// look-alikes: a character GBK lacks is the caller's to replace).
bool WideToGbk(const std::wstring& wide, std::string& bytes) {
    BOOL usedDefault = FALSE;
    const int wlen = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), wlen, nullptr,
                                           0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return false;
    bytes.resize(static_cast<std::size_t>(length));
    usedDefault = FALSE;
    return WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), wlen, bytes.data(), length,
                               nullptr, &usedDefault) == length &&
           !usedDefault;
}

// GB18030 holds every character; the call takes no best-fit flag there.
bool WideToGb18030(const std::wstring& wide, std::string& bytes) {
    const int wlen = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(kGb18030, WC_ERR_INVALID_CHARS, wide.data(), wlen,
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    bytes.resize(static_cast<std::size_t>(length));
    return WideCharToMultiByte(kGb18030, WC_ERR_INVALID_CHARS, wide.data(), wlen, bytes.data(),
                               length, nullptr, nullptr) == length;
}

// Length of the character at s[0..n) in GB18030: four bytes for lead,
// digit, lead, digit; else as in GBK.
std::size_t Gb18030CharLength(const unsigned char* s, std::size_t n) {
    if (n >= 4 && s[0] >= 0x81 && s[0] <= 0xFE && s[1] >= 0x30 && s[1] <= 0x39 && s[2] >= 0x81 &&
        s[2] <= 0xFE && s[3] >= 0x30 && s[3] <= 0x39) {
        return 4;
    }
    return GbkCharLength(s, n);
}

bool WideToUtf8(const std::wstring& wide, std::string& bytes) {
    const int wlen = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wlen, nullptr, 0, nullptr,
                                           nullptr);
    if (length <= 0) return false;
    bytes.resize(static_cast<std::size_t>(length));
    return WideCharToMultiByte(CP_UTF8, 0, wide.data(), wlen, bytes.data(), length, nullptr,
                               nullptr) == length;
}

// Converts the whole piece when it can; else character by character up to the
// first one that does not convert.
bool ConvertPiece(const char*& in, std::size_t& inLeft, std::string& out, UINT fromPage,
                  bool (*toBytes)(const std::wstring&, std::string&),
                  std::size_t (*charLength)(const unsigned char*, std::size_t)) {
    std::wstring wide;
    std::string bytes;
    if (ToWide(fromPage, in, inLeft, wide) && toBytes(wide, bytes)) {
        out += bytes;
        in += inLeft;
        inLeft = 0;
        return true;
    }
    while (inLeft > 0) {
        const std::size_t len = charLength(reinterpret_cast<const unsigned char*>(in), inLeft);
        if (len > inLeft || !ToWide(fromPage, in, len, wide) || !toBytes(wide, bytes)) return false;
        out += bytes;
        in += len;
        inLeft -= len;
    }
    return true;
}

std::size_t Utf8Length(const unsigned char* s, std::size_t) { return Utf8CharLength(s[0]); }

}  // namespace

GbkCodec::GbkCodec(Direction direction) : direction_(direction) {}

GbkCodec::~GbkCodec() = default;

bool GbkCodec::ok() const {
    const bool gb18030 =
        direction_ == Direction::Utf8ToGb18030 || direction_ == Direction::Gb18030ToUtf8;
    return IsValidCodePage(gb18030 ? kGb18030 : kGbk) != 0;
}

bool GbkCodec::Convert(const char*& in, std::size_t& inLeft, std::string& out) {
    if (inLeft == 0) return true;
    switch (direction_) {
        case Direction::Utf8ToGbk:
            return ConvertPiece(in, inLeft, out, CP_UTF8, WideToGbk, Utf8Length);
        case Direction::GbkToUtf8:
            return ConvertPiece(in, inLeft, out, kGbk, WideToUtf8, GbkCharLength);
        case Direction::Utf8ToGb18030:
            return ConvertPiece(in, inLeft, out, CP_UTF8, WideToGb18030, Utf8Length);
        case Direction::Gb18030ToUtf8:
            return ConvertPiece(in, inLeft, out, kGb18030, WideToUtf8, Gb18030CharLength);
    }
    return false;
}

}  // namespace quillo::text::detail
