// A byte-level scanner over one XML part of a workbook, for the parts that
// carry a sheet's cells (the sheet and its shared strings): tags and text as
// views of UTF-8 bytes, no per-cell QString, the part unpacked a chunk at a
// time. It checks what a sheet needs checked: every element closed in order,
// attributes quoted, entities known, no document type declaration, nesting
// and single tokens bounded. Not part of the library's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interop/xlsx_package.h"

namespace quillo::interop::xlsx {

class XmlScanner {
public:
    enum class Token { Start, End, Text, None };

    // `what` names the part in messages (UTF-8).
    XmlScanner(Archive& archive, Budget& budget, std::string name, const char* what);
    ~XmlScanner();
    XmlScanner(const XmlScanner&) = delete;
    XmlScanner& operator=(const XmlScanner&) = delete;

    // False when the part is missing.
    bool Open();

    // The next start tag, end tag or text; None at the end of the part or
    // once the read failed (the budget then holds why). An empty element
    // (<c/>) gives its Start and then its End.
    Token Next();

    // The local name of the element of the last Start or End (without a
    // namespace prefix).
    std::string_view Name() const { return name_; }
    // The value of an attribute of the last Start, by local name, entities
    // decoded; empty when it has none. Valid until the next Next.
    std::string_view Attribute(std::string_view name);
    // The characters of the last Text, entities decoded. Valid until the
    // next Next.
    std::string_view Text() const { return textView_; }

    // After a Start: the characters inside the element up to its end tag,
    // appended to `out` (nested elements' text too).
    void ElementText(std::string& out);
    // After a Start: reads past its end tag.
    void SkipElement();

    // Share of the part read so far, 0 to 1000.
    int Permille() const;

private:
    struct Attr {
        std::size_t nameFrom, nameTo;  // local name, in buffer_
        std::size_t valueFrom, valueTo;
    };

    // Appends the next chunk of the part to buffer_, dropping the bytes
    // before pos_ (the token being read starts there); false at the end of
    // the part or on failure.
    bool Feed();
    bool Broken(const char* reason);
    // Entities in `raw` decoded into `out`; false (and the read failed)
    // for an unknown or malformed one.
    bool DecodeInto(std::string_view raw, std::string& out);
    // The tag at pos_; `skipped` for a comment or processing instruction.
    Token ScanTag(bool& skipped);
    // Offset from pos_ of `what` at or after offset `from`, feeding more of
    // the part as needed; npos when the part ends first.
    std::size_t Find(std::string_view what, std::size_t from);
    std::size_t LineAt(std::size_t position) const;

    Archive& archive_;
    Budget& budget_;
    std::string partName_;
    const char* what_;
    bool open_ = false;
    bool ended_ = false;
    bool failed_ = false;
    std::uint64_t statedSize_ = 0;
    std::uint64_t fed_ = 0;

    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t linesBefore_ = 0;  // line breaks in bytes dropped from buffer_

    std::string name_;
    std::string text_;
    std::string_view textView_;
    std::string attrValue_;
    std::vector<Attr> attrs_;
    std::vector<std::string> openElements_;  // qualified names; the first depth_ are open
    std::size_t depth_ = 0;
    bool pendingEnd_ = false;
    bool sawRoot_ = false;
};

}  // namespace quillo::interop::xlsx
