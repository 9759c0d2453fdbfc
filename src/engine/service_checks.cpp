#include "engine/service_checks.h"

#include <algorithm>

#include "engine/services/query_ledger.h"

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetterOrDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Dot-separated labels of letters, digits and inner hyphens.
bool HostNameValid(std::string_view name) {
    if (name.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string_view label = name.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || !IsLetterOrDigit(label.front()) ||
            !IsLetterOrDigit(label.back())) {
            return false;
        }
        for (const char c : label) {
            if (!IsLetterOrDigit(c) && c != '-') return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

std::string Text(const char* utf8) { return text::Gbk(utf8); }

}  // namespace

std::string ParseServiceHost(std::string_view host, ServiceHost& parsed) {
    parsed = {};
    while (!host.empty() && (host.front() == ' ' || host.front() == '\t')) host.remove_prefix(1);
    while (!host.empty() && (host.back() == ' ' || host.back() == '\t')) host.remove_suffix(1);
    if (host.empty()) return Text("服务地址不能为空");
    for (const char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return Text("服务地址不能含空格或控制字符");
        if (u >= 0x80) return Text("服务地址只能用字母、数字和 . - : / [ ]");
    }
    std::string_view rest = host;
    if (const std::size_t schemeEnd = rest.find("://"); schemeEnd != std::string_view::npos) {
        const std::string_view scheme = rest.substr(0, schemeEnd);
        if (!StartsWithNoCase(scheme, "http") ||
            (scheme.size() != 4 &&
             !(scheme.size() == 5 && (scheme[4] == 's' || scheme[4] == 'S')))) {
            return Text("只支持 http:// 或 https:// 开头的地址");
        }
        parsed.scheme = std::string(rest.substr(0, schemeEnd + 3));
        rest.remove_prefix(schemeEnd + 3);
    } else {
        parsed.scheme = "http://";
    }
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty()) return Text("服务地址缺少主机名");
    if (rest.find('@') != std::string_view::npos) {
        return Text("服务地址不能含用户名或密码（@）");
    }
    if (rest.find_first_of("/?#\\") != std::string_view::npos) {
        return Text("服务地址只能是主机名和端口，不能带路径或参数");
    }
    std::string_view name = rest;
    std::string_view port;
    bool hasPort = false;
    if (name.front() == '[') {  // [IPv6]:port
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos) return Text("IPv6 地址缺少 ]");
        std::string_view after = name.substr(close + 1);
        name = name.substr(1, close - 1);
        if (!after.empty()) {
            if (after.front() != ':') return Text("主机名后只能跟 :端口");
            port = after.substr(1);
            hasPort = true;
        }
        if (name.empty()) return Text("服务地址缺少主机名");
        for (const char c : name) {
            if (!IsHexDigit(c) && c != ':' && c != '.') return Text("IPv6 地址含有不允许的字符");
        }
    } else {
        if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
            port = name.substr(colon + 1);
            name = name.substr(0, colon);
            hasPort = true;
        }
        if (name.empty()) return Text("服务地址缺少主机名");
        if (!HostNameValid(name)) {
            return Text("主机名“") + std::string(name) +
                   Text("”含有不允许的字符（只能用字母、数字、- 和 .）");
        }
    }
    if (hasPort) {
        int number = 0;
        bool digits = !port.empty() && port.size() <= 5;
        for (const char c : port) {
            if (!IsDigit(c)) digits = false;
            if (digits) number = number * 10 + (c - '0');
        }
        if (port.empty()) return Text("冒号后缺少端口号");
        if (!digits || number < 1 || number > 65535) {
            return Text("端口“") + std::string(port) + Text("”无效，应为 1–65535 之间的数字");
        }
    }
    parsed.authority = std::string(rest);
    return {};
}

std::string ServiceHostProblem(std::string_view host) {
    ServiceHost parsed;
    return ParseServiceHost(host, parsed);
}

std::string ParseServiceUrl(std::string_view address, std::string& url) {
    url.clear();
    while (!address.empty() && (address.front() == ' ' || address.front() == '\t')) {
        address.remove_prefix(1);
    }
    while (!address.empty() && (address.back() == ' ' || address.back() == '\t')) {
        address.remove_suffix(1);
    }
    const std::size_t schemeEnd = address.find("://");
    const std::size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const std::size_t pathStart = std::min(address.find_first_of("/?#", authorityStart),
                                           address.size());
    ServiceHost host;
    if (std::string problem = ParseServiceHost(address.substr(0, pathStart), host);
        !problem.empty()) {
        return problem;
    }
    const std::string_view path = address.substr(pathStart);
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return Text("服务地址不能含空格或控制字符");
        if (u >= 0x80) return Text("服务地址的路径只能用 ASCII 字符");
        if (c == '#' || c == '\\') return Text("服务地址的路径不能含 # 或 \\");
    }
    url = host.scheme + host.authority;
    if (!path.empty() && path.front() != '/') url += '/';
    url += path;
    return {};
}

std::string ServiceUrlOr(std::string_view configured, std::string_view builtIn) {
    if (configured.empty()) return std::string(builtIn);
    std::string url;
    ParseServiceUrl(configured, url);
    return url;
}

std::string ServiceUrlProblem(std::string_view key, const std::string& value) {
    if (value.empty()) return {};
    std::string url;
    std::string problem = ParseServiceUrl(value, url);
    if (problem.empty()) return {};
    return Text("softset.ini 中 ") + std::string(key) + Text(" 的地址不能用：") + problem;
}

std::string ServiceSignProblem(std::string_view sign) {
    bool hex = sign.size() == 32;
    for (const char c : sign) hex = hex && IsHexDigit(c);
    if (hex) return {};
    return Text(sign.empty() ? "签名不能为空，应为32位十六进制数字（0-9、A-F）"
                             : "签名应为32位十六进制数字（0-9、A-F）");
}

std::string ServiceLoginProblem(std::string_view login) {
    bool digits = login.size() == 11;
    for (const char c : login) digits = digits && IsDigit(c);
    if (digits) return {};
    return Text(login.empty() ? "登录账号不能为空，应为11位数字" : "登录账号应为11位数字");
}

std::string ServiceSettingsProblem(const ServiceSettings& settings) {
    if (std::string problem = ServiceHostProblem(settings.host); !problem.empty()) return problem;
    if (std::string problem = ServiceSignProblem(settings.sign); !problem.empty()) return problem;
    return ServiceLoginProblem(settings.login);
}

int MinimumRunIntervalSeconds(const ServiceSettings& settings) {
    // The default service asks for no more than one run a minute; 快递100
    // takes one number at most once an hour (asked more often, it locks it).
    return std::max(60, 60 * MinimumAutoQueryMinutes(settings.kind));
}

}  // namespace quillo::engine
