// libFuzzer harness for JsonDocument: any bytes go through parse and the
// queries without a crash, and a value's JSON text reads back as the same
// value (written again, it gives the same text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/json/json_document.h"

using quillo::engine::JsonDocument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    JsonDocument doc;
    const bool read = doc.parse(input);
    // The input's first bytes double as a path.
    const std::string_view path = input.substr(0, 32);
    (void)doc.getText(path, read);
    (void)doc.count(path);
    (void)doc.getMemberText(0, path, !read);
    (void)doc.getText("[0]", true);
    (void)doc.getMemberText(1, {}, false);

    // getText with an empty path gives nothing, so the input becomes the value
    // of a member and its JSON text is taken by that member's name.
    JsonDocument wrapped;
    if (!wrapped.parse("{\"v\":" + std::string(input) + "}")) return 0;
    const std::string json = wrapped.getText("v", true);
    if (json.empty()) __builtin_trap();

    JsonDocument again;
    if (!again.parse("{\"v\":" + json + "}")) __builtin_trap();
    if (again.getText("v", true) != json) __builtin_trap();
    if (again.getText("v") != wrapped.getText("v")) __builtin_trap();

    JsonDocument direct;
    if (direct.parse(json) != (json != "null")) __builtin_trap();
    return 0;
}
