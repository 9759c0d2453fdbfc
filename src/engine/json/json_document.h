// JsonDocument: one JSON value read from a GBK text, queried by path.
//
// A path is a chain of member names joined by dots, each optionally followed
// by array indexes in brackets: "result_code", "order.carrier_code",
// "gtex_traces[0].time". Member names are made of ASCII letters, digits and
// underscores; an index is a non-negative decimal number. Only getText lets a
// path begin with an index ("[2].content" applies to the root itself). A path
// that is malformed or leads nowhere denotes nothing, which every operation
// treats like null.
//
// Every text in and out is GBK. The document converts to UTF-8 before reading
// (a byte sequence that is not GBK reads as U+FFFD) and back to GBK on every
// text it returns. No operation throws. A document is used on one thread and
// shares no state with any other document.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quillo::engine {

class JsonDocument {
public:
    // The root is an empty object. If even that cannot be set up, every query
    // yields the empty text, 0 or false.
    JsonDocument() noexcept;
    ~JsonDocument();
    JsonDocument(JsonDocument&& other) noexcept;
    JsonDocument& operator=(JsonDocument&& other) noexcept;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // The root becomes the value the text denotes. True when that value
    // exists and is not null. An empty text, a text that is not strict JSON,
    // or a value nested deeper than kMaxDepth arrays and objects cannot be
    // read: the result is false and the root is null. Any JSON value is
    // accepted as the whole text, a bare string or number included.
    bool parse(std::string_view text) noexcept;

    // The root becomes an empty object.
    void clear() noexcept;

    // The value at `path`, as text:
    //   string   its characters (ending at the first U+0000, as every
    //            conversion to GBK does; characters GBK cannot hold become '?')
    //   number   decimal text; a whole number has no decimal point ("0", "-3")
    //   boolean  "true" or "false"
    //   object, array  their compact JSON text, as with asJson
    //   null, nothing, empty path  the empty text
    // With asJson the result is the compact JSON text of the value (members in
    // stored order, null as "null"; nothing and the empty path give the empty
    // text). Characters that would not survive the trip through GBK are
    // written as \u escapes, so parsing the text gives back an equal value.
    std::string getText(std::string_view path, bool asJson = false) const noexcept;

    // Elements of the array or members of the object at `path` (the root when
    // the path is empty; a non-empty path must begin with a member name).
    // Anything else, nothing included, counts 0.
    int count(std::string_view path = {}) const noexcept;

    // Element `index` of the array at `path` (the root when the path is empty;
    // a non-empty path must begin with a member name), exactly as getText
    // would give it. An index outside the array, or a value that is not an
    // array, gives the empty text.
    std::string getMemberText(int index, std::string_view path = {},
                              bool asJson = false) const noexcept;

    // What the value at `path` is (the root when the path is empty; a path may
    // begin with an index, as with getText). A path that leads nowhere is
    // Nothing. Lets a reader check an answer's shape before it reads meaning
    // into it: an object where a list belongs counts members, not elements.
    enum class Kind { Nothing, Null, Boolean, Number, String, Array, Object };
    Kind kind(std::string_view path = {}) const noexcept;

    // Arrays and objects may nest this deep; a deeper text cannot be read.
    // Keeps every recursive walk over a value (copy, compare, JSON output)
    // far from the end of the stack.
    static constexpr int kMaxDepth = 512;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillo::engine
