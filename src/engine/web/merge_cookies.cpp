// MergeCookies: the cookie text a caller keeps across requests.

#include "engine/web/web_request.h"
#include "text/gbk_text.h"

#include <algorithm>
#include <vector>

namespace quillo::engine {
namespace {

std::string CookieName(std::string_view item) {
    return text::TrimSpaces(item.substr(0, text::Find(item, "=")));
}

std::string JoinWith(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(items[i]);
    }
    return out;
}

}  // namespace

std::string MergeCookies(std::string_view oldCookies, std::string_view newCookies) {
    const std::vector<std::string> oldItems = text::Split(text::RemoveSpaces(oldCookies), ";");
    std::vector<std::string> merged = text::Split(text::RemoveSpaces(newCookies), ";");

    for (const std::string& item : oldItems) {
        const std::string name = CookieName(item);
        const bool known = std::any_of(merged.begin(), merged.end(), [&](const std::string& m) {
            return CookieName(m) == name;
        });
        if (!known) merged.push_back(item);
    }

    std::vector<std::string> kept;
    for (const std::string& item : merged) {
        if (!item.ends_with("=deleted")) kept.push_back(item);
    }

    // The joined text is split again at "; " so that repeats are compared as
    // the caller will see them.
    std::vector<std::string> unique;
    for (std::string& item : text::Split(JoinWith(kept, "; "), "; ")) {
        if (std::find(unique.begin(), unique.end(), item) == unique.end()) {
            unique.push_back(std::move(item));
        }
    }
    return JoinWith(unique, "; ");
}

}  // namespace quillo::engine
