// libFuzzer harness for the workbook import: any bytes, read as a zip of
// XML parts, and the rows picked from what was read, without a crash, a
// leak or an endless loop; the numbers and remarks picked never hold "&" or
// a line break.
//
// A mutated stored (uncompressed) part would fail its CRC check and end the
// read at the zip layer, so the harness first puts the right CRC into the
// headers of every stored part: the XML inside is what gets fuzzed.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "interop/xlsx_import.h"
#include "numbers/number_intake.h"

namespace {

std::uint32_t Read32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint16_t Read16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      (static_cast<unsigned char>(s[at + 1]) << 8));
}

void Write32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// For each central directory entry of a stored part: CRC of its data into
// the entry and into its local header.
void FixStoredCrcs(std::string& zip) {
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos && at + 46 <= zip.size();
         at = zip.find("PK\x01\x02", at + 4)) {
        if (Read16(zip, at + 10) != 0) continue;
        const std::uint32_t size = Read32(zip, at + 20);
        const std::size_t local = Read32(zip, at + 42);
        if (local + 30 > zip.size() || zip.compare(local, 4, "PK\x03\x04") != 0) continue;
        const std::size_t data = local + 30 + Read16(zip, local + 26) + Read16(zip, local + 28);
        if (data > zip.size() || size > zip.size() - data) continue;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(zip.data() + data), size));
        Write32(zip, at + 16, crc);
        Write32(zip, local + 14, crc);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    FixStoredCrcs(input);
    // Small limits, so that every cap is reached within a fuzzer's inputs.
    quillo::interop::ReadLimits limits;
    limits.maxUnpackedBytes = 1 << 20;
    limits.maxTextBytes = 256 << 10;
    limits.maxTokenBytes = 64 << 10;
    const quillo::interop::SheetRead read = quillo::interop::ReadXlsxRows(input, limits);
    if (!read.Ok()) {
        if (!read.rows.empty()) __builtin_trap();
        return 0;
    }
    const quillo::numbers::PickedNumbers picked = quillo::numbers::PickNumbersFromRows(read.rows);
    for (const quillo::numbers::NumberRow& row : picked.rows) {
        if (row.first.empty()) __builtin_trap();
        if (row.first.find_first_of("&\r\n") != std::string::npos) __builtin_trap();
        if (row.second.find_first_of("&\r\n") != std::string::npos) __builtin_trap();
    }
    return 0;
}
