#include "text/gbk_codec.h"

#include <windows.h>

#include <cstdint>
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
    // GBK holds nothing beyond the first plane (and wine's code page 936
    // gives a surrogate pair a '?' without saying it used the default).
    for (const wchar_t c : wide) {
        if (c >= 0xD800 && c <= 0xDFFF) return false;
    }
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

// GB18030 gives the characters beyond the first plane four bytes by a rule
// (no table): their index from U+10000, counted from 0x90 0x30 0x81 0x30.
// Done here by that rule, so the bytes never depend on how far the system's
// code page 54936 goes (wine's stops at the first plane).
constexpr std::uint32_t kFirstSupplementary = 0x10000;
constexpr std::uint32_t kSupplementaryBase = 189000;  // the index of 0x90 0x30 0x81 0x30

void AppendSupplementaryGb18030(std::uint32_t codePoint, std::string& out) {
    std::uint32_t index = codePoint - kFirstSupplementary + kSupplementaryBase;
    const char b4 = static_cast<char>(0x30 + index % 10);
    index /= 10;
    const char b3 = static_cast<char>(0x81 + index % 126);
    index /= 126;
    const char b2 = static_cast<char>(0x30 + index % 10);
    index /= 10;
    const char b1 = static_cast<char>(0x81 + index);
    out += b1;
    out += b2;
    out += b3;
    out += b4;
}

// The code point of a four-byte sequence beyond the first plane, or 0.
std::uint32_t SupplementaryOfGb18030(const unsigned char* s) {
    const std::uint32_t index =
        ((static_cast<std::uint32_t>(s[0] - 0x81) * 10 + (s[1] - 0x30)) * 126 + (s[2] - 0x81)) * 10 +
        (s[3] - 0x30);
    if (index < kSupplementaryBase) return 0;
    const std::uint32_t codePoint = index - kSupplementaryBase + kFirstSupplementary;
    return codePoint <= 0x10FFFF ? codePoint : 0;
}

void AppendUtf8(std::uint32_t codePoint, std::string& out) {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
}

// UTF-8 to GB18030 character by character: the first plane through the code
// page, the others by the rule.
bool Utf8ToGb18030Piece(const char*& in, std::size_t& inLeft, std::string& out) {
    std::wstring wide;
    std::string bytes;
    while (inLeft > 0) {
        const std::size_t len = Utf8CharLength(static_cast<unsigned char>(*in));
        if (len > inLeft) return false;
        if (len == 4) {
            const auto* u = reinterpret_cast<const unsigned char*>(in);
            const std::uint32_t codePoint = ((u[0] & 0x07u) << 18) | ((u[1] & 0x3Fu) << 12) |
                                            ((u[2] & 0x3Fu) << 6) | (u[3] & 0x3Fu);
            AppendSupplementaryGb18030(codePoint, out);
        } else {
            if (!ToWide(CP_UTF8, in, len, wide) || !WideToGb18030(wide, bytes)) return false;
            out += bytes;
        }
        in += len;
        inLeft -= len;
    }
    return true;
}

bool Gb18030ToUtf8Piece(const char*& in, std::size_t& inLeft, std::string& out) {
    std::wstring wide;
    std::string bytes;
    while (inLeft > 0) {
        const auto* u = reinterpret_cast<const unsigned char*>(in);
        const std::size_t len = Gb18030CharLength(u, inLeft);
        if (len == 4 && u[0] >= 0x90) {
            const std::uint32_t codePoint = SupplementaryOfGb18030(u);
            if (codePoint == 0) return false;
            AppendUtf8(codePoint, out);
        } else {
            if (!ToWide(kGb18030, in, len, wide) || !WideToUtf8(wide, bytes)) return false;
            out += bytes;
        }
        in += len;
        inLeft -= len;
    }
    return true;
}

}  // namespace

GbkCodec::GbkCodec(Direction direction) : direction_(direction) {}

GbkCodec::~GbkCodec() = default;

// GB18030's characters beyond the first plane need no code page (see
// above); for the others a missing code page shows as a failed conversion.
bool GbkCodec::ok() const {
    const bool gb18030 =
        direction_ == Direction::Utf8ToGb18030 || direction_ == Direction::Gb18030ToUtf8;
    return gb18030 || IsValidCodePage(kGbk) != 0;
}

bool GbkCodec::Convert(const char*& in, std::size_t& inLeft, std::string& out) {
    if (inLeft == 0) return true;
    switch (direction_) {
        case Direction::Utf8ToGbk:
            return ConvertPiece(in, inLeft, out, CP_UTF8, WideToGbk, Utf8Length);
        case Direction::GbkToUtf8:
            return ConvertPiece(in, inLeft, out, kGbk, WideToUtf8, GbkCharLength);
        case Direction::Utf8ToGb18030:
            return Utf8ToGb18030Piece(in, inLeft, out);
        case Direction::Gb18030ToUtf8:
            return Gb18030ToUtf8Piece(in, inLeft, out);
    }
    return false;
}

}  // namespace quillo::text::detail
