#include "engine/query_worker.h"

#include <cstdio>

#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The number as the inside of a JSON string: quote, backslash and control
// characters escaped. Two-byte GBK characters are passed whole, so a trail
// byte 0x5C is not taken for a backslash.
std::string JsonStringContent(std::string_view number) {
    std::string out;
    out.reserve(number.size());
    for (std::size_t i = 0; i < number.size();) {
        const std::size_t length = text::CharLength(number, i);
        if (length > 1) {
            out.append(number.substr(i, length));
            i += length;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(number[i++]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string BuildTrackingUrl(const ServiceSettings& service, std::string_view number) {
    std::string_view host = service.host;
    while (!host.empty() && host.back() == '/') host.remove_suffix(1);

    std::string url;
    if (!StartsWithNoCase(host, "http://") && !StartsWithNoCase(host, "https://")) url = "http://";
    url += host;
    url += "/gt_open/query/order/query.action?gtex_type=json&gtex_sign=";
    url += service.sign;
    url += "&gtex_user_login=";
    url += service.login;
    url += "&gtex_method=getOrderByBillCode&timestamp=2015-02-01%2015:00:30";
    url += "&gtex_params=%7B\"gtex_bill_code\":\"";
    url += PercentEncode(JsonStringContent(number));
    url += "\"%7D";
    return url;
}

}  // namespace quillo::engine
