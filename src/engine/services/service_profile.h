// What the program knows of one tracking service, in one place: its key and
// name, the settings fields the 服务账号 panel shows for it, how its states
// read, its quota rules, which carriers need a phone tail, its column in the
// carriers table, and how it is asked. One folder per service returns its
// profile; the registry (registry.h) lists them. The worker, the query
// ledger, the batch run and the panel read the profile, never a list of
// their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/service_settings.h"

namespace quillo::engine {

class TrackingService;

// One field of the service's settings, kept under its own INI key.
struct ServiceField {
    std::string iniKey;    // softset.ini section and key, e.g. "k100_customer"
    std::string caption;   // UTF-8, as the panel shows it
    bool secret = false;   // shown as dots until "显示"
    // The choices of a field with a fixed set of values (value, caption as
    // UTF-8); empty for a free text.
    std::vector<std::pair<std::string, std::string>> choices{};
    // A number (a spin box) from `minimum` up, when minimum > 0.
    int minimum = 0;
    std::string defaultValue{};
    // Why a value cannot be kept (GBK), empty when it can; null: any value.
    std::string (*check)(std::string_view value) = nullptr;
};

// How a state the service gives reads (see ServiceStateRules).
enum class StateKind {
    Unknown,         // not in the table
    PickedUp,        // 已揽收
    AwaitingPickUp,  // 待揽收
    InTransit,       // 运输中
    OutForDelivery,  // 正在派件中, notice
    PickupPoint,     // 待取件, notice
    Signed,          // 已签收
    Refused,         // 拒绝签收
    Problem,         // 签收异常, notice
    Returned,        // 退回
    Forwarded,       // 转寄
    Customs,         // 清关中
    Difficult,       // 疑难
    ProblemParcel,   // 问题件
    NoContact,       // 无法联系
    BadAddress,      // 地址不详
};

struct StateEntry {
    int code = 0;
    StateKind kind = StateKind::Unknown;
    // The journey is over (signed for; refused or returned to the sender):
    // not asked again once the latest scan is a day old.
    bool final = false;
    // A coarse state (快递鸟 1002's 2 在途): the text rules decide within it.
    bool coarse = false;
};

// What the service's quota asks of the program.
struct QuotaRules {
    // At most one query of a number this often (0: no rule of its own).
    std::chrono::minutes perNumberInterval{0};
    // Never more than this many queries of one number in 24 hours (0: none).
    int limitIn24Hours = 0;
    // A number the service had nothing for waits this long.
    std::chrono::minutes noResultBackOff{0};
    // Calls a local day before the run stops (0: no cap).
    int dailyCap = 0;
    // Whether its number recognition counts among the day's calls.
    bool recognitionCounts = false;
    // The shortest automatic re-query round, in minutes (0: none of its own).
    int minimumAutoQueryMinutes = 0;
};

struct ServiceProfile {
    ServiceKind kind;
    std::string displayName;  // UTF-8: "快递100"
    std::vector<ServiceField> fields;
    // softset.ini keys read into settings.values besides the fields, never
    // shown (the addresses tests and the demo point elsewhere).
    std::vector<std::string> hiddenKeys{};
    // The service's states; a code not listed is Unknown.
    std::vector<StateEntry> states;
    // The carrier codes (this service's own) that need the phone's last four digits.
    std::vector<std::string> phoneCarriers;
    // Its column in carriers.txt's header ("kuaidi100").
    std::string carrierColumn;
    // The quota rules with `settings` (a cap or an interval may be a setting).
    QuotaRules (*quota)(const ServiceSettings& settings) = nullptr;
    // Reads the profile's fields (settings.values) into the settings the
    // service's requests use.
    void (*readFields)(ServiceSettings& settings) = nullptr;
    std::unique_ptr<TrackingService> (*make)(const ServiceSettings& settings) = nullptr;
    // "测试连接": one harmless call. A query of a number no carrier gives out
    // with `probeCarrier` (not charged: failed queries are not), or, when
    // `probeByRecognition`, a number recognition that finds nothing.
    bool probeByRecognition = false;
    std::string probeCarrier = "ems";
    // What is missing before the service can be asked (GBK), empty when nothing.
    std::string (*setupProblem)(const ServiceSettings& settings) = nullptr;

    const StateEntry* State(int code) const {
        for (const StateEntry& entry : states) {
            if (entry.code == code) return &entry;
        }
        return nullptr;
    }
    bool NeedsPhone(std::string_view code) const {
        for (const std::string& own : phoneCarriers) {
            if (own == code) return true;
        }
        return false;
    }
};

}  // namespace quillo::engine
