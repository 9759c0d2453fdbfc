/*
 * Turns one zipped XML part into a stream of start, end and text tokens without holding the whole
 * part in memory. Feed() unpacks a chunk onto the end of buffer_, Find() and ScanTag() call it
 * when a token runs past the bytes at hand, and Next() hands out the token. Feed() also drops
 * consumed bytes and moves the rest, so a position must be kept relative to pos_ across it, and
 * views into the buffer end with the next token. An error is put in the shared Budget and sets
 * failed_. Next() gives None both then and at a normal end, so callers must ask the budget which
 * it was.
 */
#include "interop/xml_scanner.h"

#include <algorithm>
#include <cstring>

namespace quillo::interop::xlsx {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
// Elements open at once in a part. A sheet needs 7 (worksheet, sheetData,
// row, c, is, r, t); whatever a writer adds stays far below this.
constexpr std::size_t kMaxDepth = 64;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes from 0x80 up count as name characters, so a UTF-8 name is not cut in the middle of a
// character.
bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == ':' || c == '-' || c == '.';
}

// Drops the namespace prefix: "x:row" gives "row", and a name without a colon comes back whole.
// The result is a view into the argument.
std::string_view LocalName(std::string_view qualified) {
    const std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Expects a code already passed by XmlCharacter(), which rules out surrogates and values above
// 0x10FFFF. For example 0x4E2D takes the three-byte branch and becomes E4 B8 AD.
void AppendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A character XML 1.0 allows.
bool XmlCharacter(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

}  // namespace

XmlScanner::XmlScanner(Archive& archive, Budget& budget, std::string name, const char* what)
    : archive_(archive), budget_(budget), partName_(std::move(name)), what_(what) {}

// Feed() clears open_ when it closes a part read to its end, so this closes just a part left early
// or after an error.
XmlScanner::~XmlScanner() {
    if (open_) archive_.Close();
}

bool XmlScanner::Open() {
    open_ = archive_.Open(partName_, statedSize_);
    return open_;
}

// The stated size comes from the zip and may be 0 or smaller than what is unpacked, hence the
// early return and the cap. 32768 bytes fed of 131072 give 250.
int XmlScanner::Permille() const {
    if (statedSize_ == 0) return 0;
    return static_cast<int>(std::min<std::uint64_t>(1000, fed_ * 1000 / statedSize_));
}

// Line number counted from 1: newlines already dropped by Feed() plus those still in the buffer
// before `position`. With 120 dropped and 3 in the buffer the answer is 124.
std::size_t XmlScanner::LineAt(std::size_t position) const {
    return linesBefore_ + 1 +
           static_cast<std::size_t>(std::count(buffer_.begin(),
                                               buffer_.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(position, buffer_.size())),
                                               '\n'));
}

// Returns false so that a bool function can return the call directly and a token function can
// write `return Broken(...), Token::None`. The line reported is that of pos_, which for a fault
// found after the tag's end is known is the line where the tag ends.
bool XmlScanner::Broken(const char* reason) {
    if (!failed_) {
        budget_.Fail(ReadFailure(("表格的" + std::string(what_) + "部分已损坏（第" +
                                  std::to_string(LineAt(pos_)) + "行：" + reason + "）")
                                     .c_str()));
    }
    failed_ = true;
    return false;
}

// False means either the end of the part or a failure; failed_ and the budget tell them apart. The
// token limit is tested before reading, so the buffer can pass it by up to one chunk.
bool XmlScanner::Feed() {
    if (ended_ || failed_ || budget_.Failed()) return false;
    // A token that never ends would have to be held whole.
    if (buffer_.size() - pos_ > budget_.TokenLimit()) {
        budget_.Fail(ReadFailure(("表格的" + std::string(what_) + "部分含有超过" +
                                  Megabytes(budget_.TokenLimit()) + " MB的单个内容")
                                     .c_str()));
        failed_ = true;
        return false;
    }
    // Consumed newlines must be counted before they are erased, or LineAt() would report too low a
    // line. The erase makes earlier offsets and views into buffer_ stale, the ones in attrs_
    // included.
    if (pos_ > 0) {
        linesBefore_ += static_cast<std::size_t>(
            std::count(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_), '\n'));
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    char chunk[kChunkBytes];
    const int count = archive_.Read(chunk, sizeof chunk);
    if (count < 0) {
        budget_.Fail(ReadFailure(("表格的" + std::string(what_) + "部分无法解压").c_str()));
        failed_ = true;
        return false;
    }
    // The check sum can be judged only now that the part is read to its end. open_ is cleared
    // first so that the destructor does not close the part again, whatever Close() returns.
    if (count == 0) {
        ended_ = true;
        open_ = false;
        if (!archive_.Close()) {
            budget_.Fail(ReadFailure(("表格的" + std::string(what_) + "部分校验失败").c_str()));
            failed_ = true;
        }
        return false;
    }
    // This charge also looks at the caller's cancel request, so a cancelled read stops at the next
    // chunk.
    if (!budget_.ChargeUnpacked(static_cast<std::uint64_t>(count))) {
        failed_ = true;
        return false;
    }
    fed_ += static_cast<std::uint64_t>(count);
    buffer_.append(chunk, static_cast<std::size_t>(count));
    return true;
}

// Takes and returns offsets from pos_, which stay right when Feed() shifts the buffer. Gives npos
// when the part ends or the read fails before a match.
std::size_t XmlScanner::Find(std::string_view what, std::size_t from) {
    for (;;) {
        const std::size_t at = buffer_.find(what, pos_ + from);
        if (at != std::string::npos) return at - pos_;
        // Search again only where a match could still start.
        const std::size_t scanned = buffer_.size() - pos_;
        // The last what.size() - 1 bytes may be the start of a match cut by the chunk's end.
        // Looking for "-->" with 10 bytes scanned, the search resumes at 8. This keeps a long
        // token from being searched from its start after each chunk.
        from = scanned >= what.size() ? scanned - what.size() + 1 : from;
        if (!Feed()) return std::string::npos;
    }
}

// Replaces entity and character references in `raw`. `out` is cleared first, so `raw` must not be
// a view into it. On false the read has failed and `out` may hold part of the text.
bool XmlScanner::DecodeInto(std::string_view raw, std::string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        const std::size_t semi = raw.find(';', amp);
        // The longest reference accepted below is "#x" with 8 digits, 10 characters, so a
        // semicolon more than 12 bytes away cannot belong to a valid one.
        if (semi == std::string_view::npos || semi - amp > 12) return Broken("实体引用不完整");
        const std::string_view entity = raw.substr(amp + 1, semi - amp - 1);
        if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "amp") {
            out += '&';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            std::uint32_t code = 0;
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            // Eight digits are the most that surely fit 32 bits in either base: FFFFFFFF or
            // 99999999. More could wrap around to a code that looks valid.
            if (digits.empty() || digits.size() > 8) return Broken("字符引用无效");
            for (char c : digits) {
                int value = -1;
                if (c >= '0' && c <= '9') value = c - '0';
                if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
                if (value < 0) return Broken("字符引用无效");
                // "#x41" gives 4 * 16 + 1 = 65 and "#65" gives 6 * 10 + 5 = 65, both the letter A.
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
            }
            if (!XmlCharacter(code)) return Broken("字符引用无效");
            AppendUtf8(code, out);
        } else {
            // Only the five names built into XML are known. Others would need a document type
            // declaration, which ScanTag() refuses.
            return Broken("未定义的实体");
        }
        i = semi + 1;
    }
    return true;
}

// Looks in the latest start tag by local name, so "r:id" is found as "id", and the first match
// wins. Call it before the next Next(), whose Feed() may move the bytes. A value holding a
// reference is decoded into attrValue_, so a second such call overwrites the first result. A
// missing attribute and an undecodable one both give an empty view, but the latter also fails the
// read.
std::string_view XmlScanner::Attribute(std::string_view name) {
    for (const Attr& attr : attrs_) {
        if (std::string_view(buffer_).substr(attr.nameFrom, attr.nameTo - attr.nameFrom) != name)
            continue;
        const std::string_view raw =
            std::string_view(buffer_).substr(attr.valueFrom, attr.valueTo - attr.valueFrom);
        if (raw.find('&') == std::string_view::npos) return raw;
        if (!DecodeInto(raw, attrValue_)) return {};
        return attrValue_;
    }
    return {};
}

// Reads the markup at pos_, which must be at '<'. `skipped` is set for processing instructions and
// comments, which yield no token; None without it means the read failed.
XmlScanner::Token XmlScanner::ScanTag(bool& skipped) {
    skipped = false;
    if (buffer_.size() - pos_ < 2 && !Feed()) return Broken("文件意外结束"), Token::None;
    const char second = buffer_[pos_ + 1];
    if (second == '?') {
        const std::size_t end = Find("?>", 2);
        if (end == std::string::npos) return Broken("处理指令没有结束"), Token::None;
        pos_ += end + 2;
        skipped = true;
        return Token::None;
    }
    if (second == '!') {
        // Nine bytes are needed to recognise "<![CDATA[". Near the end of the part there may be
        // fewer, which the substr() comparisons below allow for.
        while (buffer_.size() - pos_ < 9 && Feed()) {
        }
        const std::string_view head = std::string_view(buffer_).substr(pos_);
        if (head.substr(0, 4) == "<!--") {
            const std::size_t end = Find("-->", 4);
            if (end == std::string::npos) return Broken("注释没有结束"), Token::None;
            pos_ += end + 3;
            skipped = true;
            return Token::None;
        }
        if (head.substr(0, 9) == "<![CDATA[") {
            const std::size_t end = Find("]]>", 9);
            if (end == std::string::npos) return Broken("CDATA没有结束"), Token::None;
            if (depth_ == 0) return Broken("根元素之外有内容"), Token::None;
            // The content is copied undecoded, since '&' stands for itself in CDATA. For
            // "<![CDATA[ab]]>" `end` is 11, so 2 bytes are taken from offset 9 and pos_ moves on
            // by 14. `head` may be stale here because Find() can feed.
            text_.assign(buffer_, pos_ + 9, end - 9);
            textView_ = text_;
            pos_ += end + 3;
            return Token::Text;
        }
        // Whatever else starts with "<!" ends up here. If Feed() failed just above, the budget
        // keeps that earlier reason.
        budget_.Fail(ReadFailure("表格含有实体定义（DTD），不予读取"));
        failed_ = true;
        return Token::None;
    }
    // The tag's end: the first '>' outside quoted attribute values.
    std::size_t i = 1;
    // A '>' inside quotes does not end the tag, as in a="x>y", so the open quote character is
    // tracked. `i` counts from pos_ because Feed() may shift the buffer during the loop.
    char quote = 0;
    for (;;) {
        if (pos_ + i >= buffer_.size() && !Feed()) return Broken("标签没有结束"), Token::None;
        const char c = buffer_[pos_ + i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            if (c == '<') return Broken("属性值中含有“<”"), Token::None;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (c == '<') {
            return Broken("标签中含有“<”"), Token::None;
        }
        ++i;
    }
    // The whole tag is now in the buffer and nothing below feeds, so absolute offsets and the
    // `tag` view hold until the next token is read.
    const std::size_t from = pos_;
    const std::size_t end = pos_ + i;  // at '>'
    pos_ = end + 1;
    const std::string_view tag = std::string_view(buffer_).substr(from, end - from);
    if (second == '/') {
        std::size_t nameEnd = 2;
        while (nameEnd < tag.size() && IsNameChar(tag[nameEnd])) ++nameEnd;
        const std::string_view name = tag.substr(2, nameEnd - 2);
        for (std::size_t k = nameEnd; k < tag.size(); ++k) {
            if (!IsSpace(tag[k])) return Broken("结束标签无效"), Token::None;
        }
        // Names are compared with their prefix: "</row>" does not close "<x:row>". LocalName() is
        // applied afterwards, for the caller.
        if (depth_ == 0 || openElements_[depth_ - 1] != name) {
            return Broken("开始标签与结束标签不匹配"), Token::None;
        }
        --depth_;
        name_.assign(LocalName(name));
        return Token::End;
    }
    std::size_t k = 1;
    while (k < tag.size() && IsNameChar(tag[k])) ++k;
    if (k == 1) return Broken("标签名无效"), Token::None;
    const std::string_view qualified = tag.substr(1, k - 1);
    attrs_.clear();
    bool empty = false;
    for (;;) {
        const std::size_t before = k;
        while (k < tag.size() && IsSpace(tag[k])) ++k;
        if (k >= tag.size()) break;
        // `tag` stops before '>', so the slash of an empty element must be its last character.
        if (tag[k] == '/') {
            if (k + 1 != tag.size()) return Broken("标签无效"), Token::None;
            empty = true;
            break;
        }
        // No space was passed since the tag name or the previous value, so r="A1"s="2" is refused.
        if (k == before) return Broken("属性之间缺少空格"), Token::None;
        const std::size_t nameFrom = k;
        while (k < tag.size() && IsNameChar(tag[k])) ++k;
        if (k == nameFrom) return Broken("属性名无效"), Token::None;
        const std::string_view attrName = tag.substr(nameFrom, k - nameFrom);
        while (k < tag.size() && IsSpace(tag[k])) ++k;
        if (k >= tag.size() || tag[k] != '=') return Broken("属性缺少值"), Token::None;
        ++k;
        while (k < tag.size() && IsSpace(tag[k])) ++k;
        if (k >= tag.size() || (tag[k] != '"' && tag[k] != '\'')) {
            return Broken("属性值缺少引号"), Token::None;
        }
        const char q = tag[k];
        const std::size_t valueFrom = k + 1;
        const std::size_t valueTo = tag.find(q, valueFrom);
        if (valueTo == std::string_view::npos) return Broken("属性值没有结束"), Token::None;
        const std::string_view local = LocalName(attrName);
        // Skips the prefix: for "r:id" the local name is 2 of 4 characters, so it starts 2 further
        // on. Adding `from` turns offsets in the tag into offsets in buffer_.
        const std::size_t localFrom = nameFrom + (attrName.size() - local.size());
        attrs_.push_back(Attr{from + localFrom, from + nameFrom + attrName.size(), from + valueFrom,
                              from + valueTo});
        k = valueTo + 1;
    }
    // sawRoot_ is set by the first start tag and stays set, so a second element at depth 0 is a
    // second root.
    if (depth_ == 0 && sawRoot_) return Broken("根元素之外有内容"), Token::None;
    sawRoot_ = true;
    if (depth_ >= kMaxDepth) {
        budget_.Fail(ReadFailure("表格层级过深，无法读取"));
        failed_ = true;
        return Token::None;
    }
    // Entries are not removed when an element closes. depth_ says how many are in use, and the
    // strings beyond it are assigned anew.
    if (openElements_.size() <= depth_) openElements_.emplace_back();
    openElements_[depth_].assign(qualified);
    ++depth_;
    name_.assign(LocalName(qualified));
    // An empty element such as <c/> yields Start now and End from the next Next(), so callers
    // treat it like <c></c>. name_ still holds its name then.
    pendingEnd_ = empty;
    return Token::Start;
}

XmlScanner::Token XmlScanner::Next() {
    if (failed_ || budget_.Failed()) return Token::None;
    if (pendingEnd_) {
        pendingEnd_ = false;
        --depth_;
        return Token::End;
    }
    for (;;) {
        // Feed() also returns false at the end of the part. That is a proper end only if a root
        // was seen and all elements are closed.
        if (pos_ >= buffer_.size() && !Feed()) {
            if (failed_ || budget_.Failed()) return Token::None;
            if (depth_ > 0 || !sawRoot_) Broken("文件意外结束");
            return Token::None;
        }
        if (buffer_[pos_] == '<') {
            bool skipped = false;
            const Token token = ScanTag(skipped);
            if (skipped) continue;
            return token;
        }
        // Text up to the next tag.
        const std::size_t end = Find("<", 0);
        const std::size_t length = end == std::string::npos ? buffer_.size() - pos_ : end;
        const std::string_view raw = std::string_view(buffer_).substr(pos_, length);
        if (depth_ == 0) {
            if (!std::all_of(raw.begin(), raw.end(), IsSpace)) {
                return Broken("根元素之外有内容"), Token::None;
            }
            pos_ += length;
            continue;
        }
        // Text without references is handed out as a view into buffer_, uncopied. It lasts until
        // the next Next().
        if (raw.find('&') == std::string_view::npos) {
            textView_ = raw;
        } else {
            if (!DecodeInto(raw, text_)) return Token::None;
            textView_ = text_;
        }
        pos_ += length;
        return Token::Text;
    }
}

// Call it right after a Start token; it consumes the matching End. Text of nested elements is
// included, and `out` is appended to, not cleared. If the read fails midway `out` keeps what was
// gathered, so check the budget.
void XmlScanner::ElementText(std::string& out) {
    int depth = 1;
    while (depth > 0) {
        const Token token = Next();
        if (token == Token::None) break;
        if (token == Token::Start) ++depth;
        if (token == Token::End) --depth;
        if (token == Token::Text) out.append(textView_);
    }
}

// Call it right after a Start token, as with ElementText(). The skipped content is still scanned
// by Next(), so broken XML inside it fails the read.
void XmlScanner::SkipElement() {
    int depth = 1;
    while (depth > 0) {
        const Token token = Next();
        if (token == Token::None) break;
        if (token == Token::Start) ++depth;
        if (token == Token::End) --depth;
    }
}

}  // namespace quillo::interop::xlsx
