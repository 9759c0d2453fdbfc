// UrlHost, UrlPort and UrlPath: the URL split the request is built from.

#include "engine/web/web_request.h"
#include "engine/web/web_text.h"
#include "text/gbk_text.h"

#include <climits>

namespace quillo::engine {

std::string UrlHost(std::string_view url, bool withPort) {
    std::string work = web_text::AsciiLower(url);
    if (!work.ends_with('/')) work.push_back('/');
    std::string_view marker = "https://";
    if (!work.starts_with(marker)) {
        marker = "http://";
        if (!text::Contains(work, marker)) work.insert(0, marker);
    }
    const std::size_t start = text::Find(work, marker) + marker.size();
    const std::size_t end = text::Find(work, "/", start);  // found: work ends with "/"
    std::string host = work.substr(start, end - start);
    if (!withPort) {
        const std::size_t colon = text::Find(host, ":");
        if (colon != std::string::npos) host.resize(colon);
    }
    return host;
}

int UrlPort(std::string_view url) {
    const std::string host = UrlHost(url, true);
    const std::size_t colon = host.rfind(':');
    if (colon == std::string::npos) {
        return web_text::AsciiLower(url.substr(0, 5)) == "https" ? 443 : 80;
    }
    // The leading digits count, as a C program reading the number would take
    // them; no digits give 0. Too large a number is clamped, and then refused
    // when the connection is opened.
    long long port = 0;
    for (std::size_t i = colon + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
        port = port * 10 + (host[i] - '0');
        if (port > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(port);
}

std::string UrlPath(std::string_view url) {
    // The host is looked for after the scheme, so that a host such as "h" or
    // "tp" is not found inside "http://" itself.
    const std::string lower = web_text::AsciiLower(url);
    std::size_t from = 0;
    if (lower.starts_with("https://")) {
        from = 8;
    } else if (const std::size_t marker = text::Find(lower, "http://"); marker != std::string::npos) {
        from = marker + 7;
    }
    const std::size_t hostAt = web_text::FindIgnoreCase(url, UrlHost(url), from);
    if (hostAt == std::string_view::npos) return "/";
    const std::size_t slash = text::Find(url, "/", hostAt);
    if (slash == std::string_view::npos) return "/";
    return std::string(url.substr(slash));
}

}  // namespace quillo::engine
