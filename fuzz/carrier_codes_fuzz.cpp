// libFuzzer harness for the carriers table text (carriers.txt). Any bytes
// read without a crash; every carrier it keeps is found again by its name
// and by each of its codes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/carrier_codes.h"

using quillo::engine::CarrierCodes;
using quillo::engine::CarrierEntry;
using quillo::engine::ServiceKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const CarrierCodes codes = CarrierCodes::Parse(bytes);
    for (const CarrierEntry& entry : codes.Entries()) {
        if (entry.name.empty() || entry.codes.empty()) __builtin_trap();
        if (codes.FindByName(entry.name) == nullptr) __builtin_trap();
        for (const ServiceKind kind : {ServiceKind::Kuaidi100, ServiceKind::Kdniao}) {
            const auto& code = CarrierCodes::CodeAt(entry, kind);
            if (!code.empty() && codes.FindByCode(kind, code) == nullptr) __builtin_trap();
        }
        for (const auto& other : entry.otherNames) {
            if (codes.FindByName(other) == nullptr) __builtin_trap();
        }
    }
    return 0;
}
