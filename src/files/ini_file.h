// INI files with the Windows profile semantics: GBK text with CR LF line
// ends; section and key names match without regard to ASCII letter case and
// surrounding spaces; a value is the text after "=" without surrounding
// spaces (and without one pair of enclosing quotes), at most 10 239 bytes.
// Writing one key rewrites that key's line in place, adds a missing key at
// the end of its section and a missing section at the end of the file; every
// other line stays byte for byte. A CR or LF in a value (or a name) is
// written as a space, so a write never adds a line. Files are
// replaced atomically. A leading
// UTF-8 BOM is read as if it were not there and kept when writing.
//
// Reads come from a map of the file made once and made again only when the
// file changes, so a huge or often-read file costs one parse. A file that
// exists but cannot be read is never written over: WriteKey refuses and tells
// the refusal handler, once per file.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace quillo::files {

class IniFile {
public:
    // The value of `key` in `section`; the empty text when the file, the
    // section or the key is missing.
    static std::string ReadKey(const QString& path, std::string_view section, std::string_view key);
    // Creates the file when missing. False when it could not be written, or
    // when the file exists but cannot be read (then nothing is written).
    static bool WriteKey(const QString& path, std::string_view section, std::string_view key,
                         std::string_view value);

    // The same on file contents.
    static std::string ReadKeyFromText(std::string_view text, std::string_view section,
                                       std::string_view key);
    static std::string WriteKeyToText(std::string_view text, std::string_view section,
                                      std::string_view key, std::string_view value);

    static constexpr size_t kMaxValueBytes = 10239;

    // Told the first time a write into `path` is refused because the file
    // cannot be read; `reason` is the system's word for why. Setting a
    // handler starts the "first time" over.
    // Every later WriteKey into `path` refuses quietly (the caller has told
    // the user why), for as long as the process runs.
    static void RefuseWrites(const QString& path);

    using RefusalHandler = std::function<void(const QString& path, const QString& reason)>;
    static void SetRefusalHandler(RefusalHandler handler);
};

}  // namespace quillo::files
