// GBK (code page 936) text: conversion to and from UTF-8, and the few text
// operations the whole program shares. Every engine text is a std::string of
// GBK bytes; a byte of 0x80 or more starts a two-byte character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::text {

// UTF-8 -> GBK. A character GBK cannot hold becomes one '?' per UTF-16 unit
// (so a character outside the BMP, an emoji, becomes "??"); an invalid UTF-8
// sequence becomes one '?'. The result ends at the first zero byte.
std::string Utf8ToGbk(std::string_view utf8);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// GBK -> UTF-8. A byte sequence that is not GBK (nor a four-byte GB18030
// character) becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// Length in bytes of the GBK character that starts at text[pos] (1 or 2; a
// lead byte cut off at the end of the text counts as 1; 4 for a character
// beyond GBK in its GB18030 form, see Utf8ToGb18030).
std::size_t CharLength(std::string_view text, std::size_t pos);

// GB18030, the superset of GBK: every GBK character has the same bytes,
// every other character four bytes (lead, digit, lead, digit), which no GBK
// text holds. A text that must keep every character (a customer's name)
// holds it in this form; GbkToUtf8 and CharLength know it.
// UTF-8 -> GB18030; an invalid UTF-8 sequence becomes one '?'.
std::string Utf8ToGb18030(std::string_view utf8);
// GB18030 -> GBK: each four-byte character becomes '?' (two for one beyond
// the BMP), as Utf8ToGbk would have made it.
std::string Gb18030ToGbk(std::string_view text);
bool IsFourByteCharacter(std::string_view text, std::size_t pos);
bool HasFourByteCharacter(std::string_view text);

// Removes the ASCII space and the full-width space (A1 A1) and nothing else.
// A lead byte cut off at the end of the text is dropped.
std::string RemoveSpaces(std::string_view text);

// Removes spaces (as above) from both ends only.
std::string TrimSpaces(std::string_view text);

// Splits at every occurrence of `separator` that starts on a character
// boundary. Empty parts between separators are kept, an empty part after the
// last separator is dropped, an empty text gives no parts.
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// Position of the first occurrence of `keyword` at or after `from` that
// starts on a character boundary, or npos. `from` must be a boundary.
std::size_t Find(std::string_view text, std::string_view keyword, std::size_t from = 0);

// Case-sensitive search that matches only at a character boundary. An empty
// text contains nothing; an empty keyword is contained in any non-empty text.
bool Contains(std::string_view text, std::string_view keyword);

// Exact byte-wise comparison.
inline bool Equals(std::string_view a, std::string_view b) { return a == b; }

// Replaces every boundary-aligned occurrence of `from` by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// GBK text of a UTF-8 literal, converted once per call site:
//   static const std::string kDone = quillo::text::Gbk("已签收");
inline std::string Gbk(std::string_view utf8) { return Utf8ToGbk(utf8); }

}  // namespace quillo::text
