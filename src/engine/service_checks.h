// What each tracking service asks of its settings and of us: the one reading
// of the service host (the settings panel and the run both use it), the
// shape of the account fields, and how often a service may be asked. Texts
// are GBK and name the field they are about.
#pragma once

#include <string>
#include <string_view>

#include "engine/service_settings.h"

namespace quillo::engine {

// The service host split: "http://" or "https://" as written (or "http://"
// when none was), the host name or [IPv6 address] and the optional ":port".
struct ServiceHost {
    std::string scheme;     // "http://", "https://", "HTTPS://", ... as written
    std::string authority;  // host[:port], as written
};

// Reads `host` (spaces around it and slashes at its end left out): a host
// name or address with an optional http:// or https:// and port, nothing
// else: no user (user@host), path, query, fragment, space or control
// character. Empty on success; otherwise why not, in GBK.
std::string ParseServiceHost(std::string_view host, ServiceHost& parsed);
std::string ServiceHostProblem(std::string_view host);

// Reads a whole service address (k100_url, k100_auto_url, kdn_url): the
// scheme and host[:port] through ParseServiceHost, so user info
// (user:pass@host) and other schemes are refused as they are for the host,
// then an optional path and query of printable ASCII (no fragment, no
// backslash). On success `url` is the address as it will be asked and the
// result is empty; otherwise why not, in GBK.
std::string ParseServiceUrl(std::string_view address, std::string& url);

// The address a request goes to: `configured` when it is set (empty when it
// is not usable, so no request is made), else `builtIn`.
std::string ServiceUrlOr(std::string_view configured, std::string_view builtIn);

// What is wrong with the address `value` of softset.ini's `key` (an
// override of a service's built-in address), naming the key; empty when it
// is not set or usable. Each service's setup check asks it of its own.
std::string ServiceUrlProblem(std::string_view key, const std::string& value);

// The default service's account: the signature is 32 hexadecimal digits, the
// login 11 decimal digits. Empty when it is so; otherwise why not, in GBK,
// naming the field.
std::string ServiceSignProblem(std::string_view sign);
std::string ServiceLoginProblem(std::string_view login);

// What stops a run from asking the service (host, then signature, then
// login); empty when it can ask.
std::string ServiceSettingsProblem(const ServiceSettings& settings);

// The shortest time from the start of one automatic run to the start of the
// next that the chosen service allows (the default service: one minute).
int MinimumRunIntervalSeconds(const ServiceSettings& settings);

}  // namespace quillo::engine
