// libFuzzer harness for the details file (details.dat) text. Any bytes read
// without a crash; every value read is bounded and can add no line or
// column, a phone is its last four digits; written back and read again,
// every number keeps its line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/number_details.h"

using quillo::numbers::FormatNumberDetails;
using quillo::numbers::kMaxDetailBytes;
using quillo::numbers::ParseNumberDetails;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto first = ParseNumberDetails(bytes);
    if (!first.recognised) {
        if (!first.details.empty()) __builtin_trap();
        return 0;
    }
    for (const auto& [number, details] : first.details) {
        if (number.empty() || number.size() > kMaxDetailBytes || details.Empty()) __builtin_trap();
        if (!details.phone_tail.empty() && details.phone_tail.size() != 4) __builtin_trap();
        for (const std::string* value : {&details.carrier, &details.recipient, &details.order_id}) {
            if (value->size() > kMaxDetailBytes) __builtin_trap();
            if (value->find_first_of(std::string_view("\t\r\n\0", 4)) != std::string::npos) {
                __builtin_trap();
            }
        }
    }
    // Written back, every number keeps its line. (The values themselves
    // may change once: bytes of an older or foreign file that are no text
    // become U+FFFD, a later field that is not of its form is dropped.)
    const auto second = ParseNumberDetails(FormatNumberDetails(first.details));
    if (!second.recognised || second.details.size() != first.details.size()) __builtin_trap();
    for (auto a = first.details.begin(), b = second.details.begin(); a != first.details.end();
         ++a, ++b) {
        if (a->first != b->first) __builtin_trap();
    }
    return 0;
}
