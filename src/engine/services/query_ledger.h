// What the queries of the tracking services have spent, kept across
// restarts, so the quota a seller pays for is spent on purpose: for each
// number and service, when it was last asked, what it answered (nothing yet,
// a result, a final one and its latest scan) and its queries of the last
// 24 hours; and for each service the calls of each local day.
//
// The per-number rules of a service's profile are tested and the number
// marked in flight under one lock (Begin), so a number listed twice, or
// asked again by a new run while the first answer is slow, is never sent
// twice. A day's count is spent only by a request that reached the service.
//
// One ledger for the process; every member is safe on any thread. The
// window loads it at start and saves it (Serialise) after each run and at
// shutdown.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/service_settings.h"
#include "engine/services/service_profile.h"

namespace quillo::engine {

class QueryLedger {
public:
    using Clock = std::chrono::system_clock;

    // A final parcel whose latest scan is older than this is not asked again.
    static constexpr std::chrono::hours kFinalAge{24};
    // 快递鸟 即时查询 (1002) calls a day, unless the settings say otherwise.
    static constexpr int kDefaultDailyCap = 500;
    // Numbers not asked for this long are forgotten when the ledger is saved.
    static constexpr std::chrono::hours kKeepFor{24 * 40};

    static QueryLedger& Instance();

    enum class Skip {
        None,      // ask it: the number is in flight now (End gives it back)
        TooSoon,   // asked within the service's per-number interval
        DayLimit,  // asked the service's 24-hour limit of times already
        NoResult,  // the service had nothing for it a short while ago
        Settled,   // its journey is over and its latest scan a day old
        InFlight,  // a query of it is on its way
    };
    // The rules of `rules` for `number` at `kind`; when none holds, marks the
    // number in flight. An override (Lift) lets the next Begin pass the
    // interval, the no-result wait and the settled rule, never the 24-hour
    // limit nor a query in flight.
    Skip Begin(ServiceKind kind, const QuotaRules& rules, const std::string& number);
    // The number is no longer in flight (its worker has ended or never started).
    void End(ServiceKind kind, const std::string& number);
    // The rules Begin would apply, marking nothing (the warning before a run).
    Skip Peek(ServiceKind kind, const QuotaRules& rules, const std::string& number) const;

    // A query of `number` reached the service.
    void Asked(ServiceKind kind, const std::string& number);
    // The service had nothing for `number` yet.
    void NoResult(ServiceKind kind, const std::string& number);
    // The service answered with a result; `final` as its state table says,
    // `latestScan` the newest trace's time ("yyyy-MM-dd HH:mm:ss", local).
    void Answered(ServiceKind kind, const std::string& number, bool final,
                  const std::string& latestScan);
    // The next query of `number` at any service passes the interval rules
    // (the user fixed its carrier or phone, or asked for it explicitly).
    void Lift(const std::string& number);
    // Minutes since `number` was last asked of `kind`; -1 when never.
    int MinutesSinceAsked(ServiceKind kind, const std::string& number) const;
    // Queries of `number` at `kind` in the last 24 hours.
    int AskedIn24Hours(ServiceKind kind, const std::string& number) const;

    // What a run over `numbers` would spend: the numbers the rules let
    // through, and how many of those were asked within the last half hour.
    struct RunCost {
        int asks = 0;
        int recent = 0;
    };
    RunCost Estimate(ServiceKind kind, const QuotaRules& rules,
                     const std::vector<std::string_view>& numbers) const;

    // Takes one of today's calls of `kind`, `cap` a day (0: no cap); false,
    // and nothing taken, when they are used up. `day` is set to the local
    // day the call belongs to, for GiveBack.
    bool TakeCall(ServiceKind kind, int cap, std::string& day);
    // A taken call whose request never reached the service is not spent.
    void GiveBack(ServiceKind kind, const std::string& day);
    // Calls of `kind` today.
    int Today(ServiceKind kind) const;
    // The local day as "yyyy-MM-dd".
    std::string DayKey() const;
    // A count saved for `day` by an older program in softset.ini: the
    // larger of it and what the ledger has.
    void LoadToday(ServiceKind kind, const std::string& day, int count);

    // The ledger as a text file (ASCII and GBK numbers, LF lines), and
    // reading one back: merged with what is known (the later record of a
    // number wins, a day keeps its larger count), lines that cannot be read
    // are skipped.
    std::string Serialise() const;
    void Load(std::string_view text);
    // Whether anything changed since the last Serialise.
    bool Changed() const;

    // Tests: the clock, and forgetting everything.
    void SetClockForTesting(Clock::time_point (*now)());
    void ResetForTesting();

private:
    struct Entry {
        std::int64_t lastAsked = 0;      // seconds since the epoch; 0: never
        std::int64_t noResultSince = 0;  // 0: it had a result (or was never asked)
        bool final = false;
        std::int64_t latestScan = 0;     // of the last result; 0: none
        std::vector<std::int64_t> asked; // within the last 24 hours, oldest first
    };
    using Key = std::pair<std::string, std::string>;  // service key, number

    Clock::time_point Now() const;
    std::int64_t NowSeconds() const;
    Skip Rules(const Key& key, const QuotaRules& rules, std::int64_t now) const;  // mutex held

    mutable std::mutex mutex_;
    Clock::time_point (*now_)() = nullptr;
    std::map<Key, Entry> numbers_;
    std::set<Key> inFlight_;
    std::set<std::string> lifted_;
    // (service key, local day) -> calls.
    std::map<Key, int> days_;
    mutable bool changed_ = false;
};

// Whether a parcel whose journey is over (`final`) with its latest scan at
// `latestScan` ("yyyy-MM-dd HH:mm:ss", local) is settled at `now`: its
// latest scan is a day old, so it is not asked again. The one rule for
// "signed for and a day old" in the program.
bool SettledFinal(bool final, std::string_view latestScan, std::int64_t now);

// The same for a row showing `status` (column 7) and `latestTime` (column 5):
// a row that reads 已签收.
bool FinalAndSettled(const std::string& status, const std::string& latestTime,
                     QueryLedger::Clock::time_point now);

// The shortest automatic re-query round the service allows, in minutes (0:
// no floor of its own).
int MinimumAutoQueryMinutes(ServiceKind kind);

// The quota rules of the service `settings` choose.
QuotaRules QuotaRulesFor(const ServiceSettings& settings);

}  // namespace quillo::engine
