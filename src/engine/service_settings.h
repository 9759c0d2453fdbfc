// Where the tracking service is, how we sign in to it and how its answers
// are read. Read from softset.ini by the window for every run; nothing of it
// is built in but the documented addresses of 快递100 and 快递鸟.
#pragma once

#include <compare>
#include <map>
#include <string>
#include <string_view>

namespace quillo::engine {

// Which tracking service: the key its profile registers and [service_kind]
// holds ("default", "kuaidi100", "kdniao", or a service added to the
// registry). The key is the profile's own text, so a kind is cheap to copy.
class ServiceKind {
public:
    constexpr ServiceKind() = default;
    constexpr explicit ServiceKind(std::string_view key) : key_(key) {}
    constexpr std::string_view Key() const { return key_; }
    friend constexpr bool operator==(const ServiceKind& a, const ServiceKind& b) {
        return a.key_ == b.key_;
    }
    friend constexpr auto operator<=>(const ServiceKind& a, const ServiceKind& b) {
        return a.key_ <=> b.key_;
    }

    static const ServiceKind Default;
    static const ServiceKind Kuaidi100;
    static const ServiceKind Kdniao;

private:
    std::string_view key_ = "default";
};

inline constexpr ServiceKind ServiceKind::Default{"default"};
inline constexpr ServiceKind ServiceKind::Kuaidi100{"kuaidi100"};
inline constexpr ServiceKind ServiceKind::Kdniao{"kdniao"};

struct ServiceSettings {
    // Host, optionally with scheme and port ("127.0.0.1:8080",
    // "https://track.example"); plain "http://" when no scheme is given.
    std::string host;
    // Request signature issued with the account (32 upper-case hex digits).
    std::string sign;
    // Account login that goes with the signature (11 decimal digits).
    std::string login;
    // The settings panel's "扩展状态识别": the extended rules classify what
    // the status rules leave without a status and correct their known misreads.
    bool extendedStatus = false;

    // Which service a run asks; the fields below serve the other two.
    ServiceKind kind = ServiceKind::Default;

    // 快递100: 授权码 (customer) and 授权key; query and recognition
    // addresses (empty: the documented ones).
    std::string k100Customer{};
    std::string k100Key{};
    std::string k100Url{};
    std::string k100AutoUrl{};
    // 快递鸟: 用户ID (EBusinessID), API key, 接口 (1002 or 8001); address.
    std::string kdnId{};
    std::string kdnKey{};
    std::string kdnType = "1002";
    std::string kdnUrl{};
    // 即时查询 (1002) calls a day; the run stops when they are used up.
    int kdnDailyCap = 500;
    // 快递鸟: minutes between two queries of one number (kdn_interval).
    int kdnIntervalMinutes = 30;

    // Every settings field of the chosen service's profile, by INI key, as
    // softset.ini holds it (GBK, trimmed): what a service the registry adds
    // reads its account from.
    std::map<std::string, std::string, std::less<>> values{};
    std::string Value(std::string_view iniKey) const {
        const auto found = values.find(iniKey);
        return found == values.end() ? std::string() : found->second;
    }
};

// The registered service with key `value`; anything else reads as the default.
ServiceKind ServiceKindFromKey(const std::string& value);
std::string ServiceKindKey(ServiceKind kind);

}  // namespace quillo::engine
