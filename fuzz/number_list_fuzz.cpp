// libFuzzer harness for the number list file rules. Any bytes read without a
// crash, the same through the line-by-line reader as all at once. Writing
// what was read and reading that again settles: the second round gives the
// rows of the first. The input's rows, written out, read back exactly when
// no field holds CR, LF or a zero byte, the number holds no "&" (the remark
// may), and each field ends on a whole GBK character (a lead byte at a
// field's end would join the "&" or the CR after it); other rows need not,
// the format has no escaping.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/number_list_reader.h"
#include "text/gbk_text.h"

using quillo::numbers::FormatNumberList;
using quillo::numbers::NumberListReader;
using quillo::numbers::NumberRow;
using quillo::numbers::ParseNumberList;

namespace {

bool Plain(std::string_view field, bool remark) {
    const std::string_view refused =
        remark ? std::string_view("\r\n\0", 3) : std::string_view("&\r\n\0", 4);
    if (field.find_first_of(refused) != std::string_view::npos) return false;
    std::size_t i = 0;
    while (i < field.size()) {
        const std::size_t length = quillo::text::CharLength(field, i);
        if (length == 1 && static_cast<unsigned char>(field[i]) >= 0x80) return false;
        i += length;
    }
    return true;
}

// Rows made from the input: each line (cut at LF) is a row, its first TAB
// separates number and remark.
std::vector<NumberRow> RowsOf(std::string_view input) {
    std::vector<NumberRow> rows;
    while (!input.empty()) {
        const std::size_t lf = input.find('\n');
        const std::string_view line = input.substr(0, lf);
        input = lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);
        const std::size_t tab = line.find('\t');
        rows.emplace_back(
            std::string(line.substr(0, tab)),
            tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1)));
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::vector<NumberRow> first = ParseNumberList(input);
    NumberListReader reader(input);
    std::size_t index = 0;
    NumberRow row;
    while (!reader.AtEnd()) {
        if (!reader.ReadLine(row)) continue;
        if (index >= first.size() || row != first[index]) __builtin_trap();
        ++index;
    }
    if (index != first.size()) __builtin_trap();

    const std::string written = FormatNumberList(first);
    const std::vector<NumberRow> second = ParseNumberList(written);
    const std::string rewritten = FormatNumberList(second);
    if (ParseNumberList(rewritten) != second) __builtin_trap();
    if (FormatNumberList(ParseNumberList(rewritten)) != rewritten) __builtin_trap();

    const std::vector<NumberRow> rows = RowsOf(input);
    bool plain = true;
    for (const NumberRow& r : rows) plain = plain && Plain(r.first, false) && Plain(r.second, true);
    if (plain && ParseNumberList(FormatNumberList(rows)) != rows) __builtin_trap();
    return 0;
}
