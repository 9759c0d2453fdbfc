// libFuzzer harness for MergeCookies: the input up to its first line feed is
// the old cookie text, the rest the new one. Any bytes merge without a crash.
// For well-formed GBK (every byte of 0x80 or more starts a character whose
// second byte is at least 0x40, so ";", "=" and the space never hide inside
// a character) the result's items, split at "; " as the caller splits them,
// hold no space, none ends in "=deleted", no two are equal, each is an item
// of one of the texts, every live new item is kept, an old item survives
// only when the new text has no item of its name, and merging the result
// again (with nothing, or with itself) changes nothing but a last "; ".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/web/web_request.h"
#include "text/gbk_text.h"

using quillo::engine::MergeCookies;
namespace text = quillo::text;

namespace {

bool WellFormed(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) < 0x80) continue;
        if (i + 1 >= s.size() || static_cast<unsigned char>(s[i + 1]) < 0x40) return false;
        ++i;
    }
    return true;
}

std::string Name(std::string_view item) { return std::string(item.substr(0, item.find('='))); }

bool Has(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string_view oldText = input.substr(0, cut);
    const std::string_view newText =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    const std::string merged = MergeCookies(oldText, newText);
    if (!WellFormed(oldText) || !WellFormed(newText)) return 0;

    const std::vector<std::string> oldItems = text::Split(text::RemoveSpaces(oldText), ";");
    const std::vector<std::string> newItems = text::Split(text::RemoveSpaces(newText), ";");
    const std::vector<std::string> items = text::Split(merged, "; ");

    std::set<std::string> newNames;
    for (const std::string& item : newItems) newNames.insert(Name(item));

    std::set<std::string> seen;
    std::set<std::string> oldNames;
    for (const std::string& item : items) {
        if (text::RemoveSpaces(item) != item) __builtin_trap();
        if (item.find(';') != std::string::npos) __builtin_trap();
        if (item.ends_with("=deleted")) __builtin_trap();
        if (!seen.insert(item).second) __builtin_trap();
        const bool fromNew = Has(newItems, item);
        if (!fromNew && !Has(oldItems, item)) __builtin_trap();
        if (!fromNew && newNames.count(Name(item)) != 0) __builtin_trap();
        // Of several old items with one name only the first survives.
        if (!fromNew && !oldNames.insert(Name(item)).second) __builtin_trap();
    }
    // An empty item is not kept at the very end (the caller's split drops it).
    for (const std::string& item : newItems) {
        if (!item.empty() && !item.ends_with("=deleted") && !seen.contains(item)) __builtin_trap();
    }

    // An empty item survives repeats removed after it, so the result may end
    // in "; "; merging again drops that empty last item and changes nothing else.
    std::string_view settled = merged;
    if (settled.ends_with("; ")) settled.remove_suffix(2);
    if (MergeCookies("", merged) != settled) __builtin_trap();
    if (MergeCookies(merged, merged) != settled) __builtin_trap();
    return 0;
}
