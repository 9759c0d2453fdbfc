// The byte-level pieces the tracking services' requests are built from:
// MD5 as hex, SHA-256 and its HMAC, Base64 and form encoding. Bytes in, ASCII out; no state.
#pragma once

#include <string>
#include <string_view>

namespace quillo::engine {

// MD5 of `bytes` as 32 hex digits, lower case unless `upperCase`.
std::string Md5Hex(std::string_view bytes, bool upperCase = false);

// SHA-256 of `bytes`, the 32 raw bytes.
std::string Sha256(std::string_view bytes);

// HMAC-SHA256 (RFC 2104) of `message` keyed by `key`, the 32 raw bytes.
std::string HmacSha256(std::string_view key, std::string_view message);

// Standard Base64 with '=' padding.
std::string Base64(std::string_view bytes);

// One value of an application/x-www-form-urlencoded body: every byte outside
// A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex), a space included.
std::string FormEncode(std::string_view bytes);

// The inside of a JSON string for UTF-8 `text`: quote, backslash and control
// characters escaped, everything else as it is.
std::string JsonEscape(std::string_view text);

}  // namespace quillo::engine
