// libFuzzer harness for the CSV, TSV and plain text reader: any bytes, read
// with a comma and with a TAB between cells, without a crash, a leak or an
// endless loop. A read that succeeds keeps no row without text, and its rows
// keep their order in the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "interop/delimited_text.h"

namespace {

void Check(std::string_view bytes, char delimiter) {
    const quillo::interop::SheetRead read = quillo::interop::ReadDelimitedText(bytes, delimiter);
    if (!read.Ok()) {
        if (read.error.empty()) __builtin_trap();
        return;
    }
    std::size_t line = 0;
    for (const auto& row : read.rows) {
        if (row.line <= line) __builtin_trap();
        line = row.line;
        bool text = false;
        for (const auto& cell : row.cells) text = text || !cell.empty();
        if (!text) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes, ',');
    Check(bytes, '\t');
    return 0;
}
