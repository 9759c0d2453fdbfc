/*
 * Decides whether a tracking number may be sent to a service now, records what came of each query,
 * counts calls per local day, and turns that record into tab-separated text and back. A query is
 * expected to pass Begin, which marks the number in flight, then Asked, then NoResult or Answered,
 * and last End; without End the number stays blocked. TakeCall and GiveBack keep the day counts
 * separately, and Begin does not look at them. One mutex guards the shared maps and sets; Rules
 * takes no lock and relies on its callers to hold it.
 */
#include "engine/services/query_ledger.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "engine/services/registry.h"
#include "engine/waybill_columns.h"
#include "text/scan_time.h"

namespace quillo::engine {
namespace {

constexpr std::int64_t kDaySeconds = 24 * 3600;
// Load ignores text that does not begin with this, so changing it makes the files saved before
// unreadable.
constexpr std::string_view kHeader = "quillo-ledger\t1";

std::string LocalDay(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    {
        // localtime_r reads the process-wide time zone, so the conversion runs under the mutex
        // kept for that. Callers may already hold the ledger's mutex, so the order is ledger
        // first, time zone second.
        std::lock_guard lock(text::TimeZoneMutex());
        localtime_r(&t, &local);
    }
    // Three ints of at most 11 characters, two dashes and the terminator need 36 bytes, so even an
    // absurd year fits.
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

// Accepts the text only when the whole of it is one non-negative number: "12x", "-5", an empty
// field and a value too large for 64 bits all fail. After a failure `value` may still have been
// written, so callers must discard it.
bool ReadNumber(std::string_view text, std::int64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Empty fields are kept, so n tabs give n + 1 fields and a line ending in a tab has an empty last
// one. The views point into `line`'s text and must not outlive it.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

// A number the file can hold on one line of tab-separated fields.
bool Storable(std::string_view text) {
    return !text.empty() && text.find_first_of("\t\r\n") == std::string_view::npos;
}

// Checks the shape only, not the month or day ranges. The fixed width is what lets Serialise
// compare days as plain text.
bool IsDay(std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
    for (std::size_t i = 0; i < day.size(); ++i) {
        if (i != 4 && i != 7 && (day[i] < '0' || day[i] > '9')) return false;
    }
    return true;
}

// Erases the leading times up to and including `since`, so the list must be in ascending order.
// With `since` a day back, a query exactly 86400 seconds old goes, which matches the `now - at <
// kDaySeconds` test used for counting.
void DropOlderThan(std::vector<std::int64_t>& asked, std::int64_t since) {
    asked.erase(asked.begin(), std::find_if(asked.begin(), asked.end(),
                                            [since](std::int64_t at) { return at > since; }));
}

}  // namespace

QueryLedger& QueryLedger::Instance() {
    // Allocated and never deleted, so threads still running while the process exits can go on
    // using it.
    static auto* ledger = new QueryLedger;
    return *ledger;
}

QueryLedger::Clock::time_point QueryLedger::Now() const { return now_ ? now_() : Clock::now(); }

std::int64_t QueryLedger::NowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

// The order of the tests is the policy: a query in flight and the 24-hour limit come before the
// check for a lifted number, so Lift cannot get past them, while the rules below it can be lifted.
// A number with no entry passes at once.
QueryLedger::Skip QueryLedger::Rules(const Key& key, const QuotaRules& rules,
                                     std::int64_t now) const {
    if (inFlight_.count(key) != 0) return Skip::InFlight;
    const auto found = numbers_.find(key);
    if (found == numbers_.end()) return Skip::None;
    const Entry& entry = found->second;
    if (rules.limitIn24Hours > 0) {
        // Counted by age and not by list size, because old times are trimmed only when Asked runs.
        const auto recent = std::count_if(entry.asked.begin(), entry.asked.end(),
                                          [now](std::int64_t at) { return now - at < kDaySeconds; });
        if (recent >= rules.limitIn24Hours) return Skip::DayLimit;
    }
    if (lifted_.count(key.second) != 0) return Skip::None;
    const auto minutes = [](std::chrono::minutes span) {
        return static_cast<std::int64_t>(span.count()) * 60;
    };
    // With an interval of 30 minutes, a number asked 1799 seconds ago is too soon and one asked
    // 1800 seconds ago passes. The `now >=` test drops the rule when the stamp lies in the future,
    // so a clock set back does not block the number until it catches up.
    if (rules.perNumberInterval.count() > 0 && entry.lastAsked != 0 &&
        now - entry.lastAsked < minutes(rules.perNumberInterval) && now >= entry.lastAsked) {
        return Skip::TooSoon;
    }
    if (entry.noResultSince != 0 && rules.noResultBackOff.count() > 0 &&
        now - entry.noResultSince < minutes(rules.noResultBackOff) &&
        now >= entry.noResultSince) {
        return Skip::NoResult;
    }
    // A latestScan of 0 means no readable scan time, and such a number never settles here. A scan
    // exactly 24 hours old already counts as settled.
    if (entry.final && entry.latestScan != 0 &&
        now - entry.latestScan >= static_cast<std::int64_t>(kFinalAge.count()) * 3600) {
        return Skip::Settled;
    }
    return Skip::None;
}

QueryLedger::Skip QueryLedger::Begin(ServiceKind kind, const QuotaRules& rules,
                                     const std::string& number) {
    const Key key{std::string(kind.Key()), number};
    std::lock_guard lock(mutex_);
    const Skip skip = Rules(key, rules, NowSeconds());
    if (skip == Skip::None) {
        inFlight_.insert(key);
        // The override is used up by the first Begin that succeeds, at whichever service; a
        // refused Begin leaves it in place for the next try.
        lifted_.erase(number);
    }
    return skip;
}

QueryLedger::Skip QueryLedger::Peek(ServiceKind kind, const QuotaRules& rules,
                                    const std::string& number) const {
    const Key key{std::string(kind.Key()), number};
    std::lock_guard lock(mutex_);
    return Rules(key, rules, NowSeconds());
}

// Applies the rules to the whole list at one instant and marks nothing, so a later Begin may
// decide otherwise. Empty numbers and repeats are passed over, as a repeat would be refused as in
// flight.
QueryLedger::RunCost QueryLedger::Estimate(ServiceKind kind, const QuotaRules& rules,
                                           const std::vector<std::string_view>& numbers) const {
    RunCost cost;
    std::lock_guard lock(mutex_);
    const std::int64_t now = NowSeconds();
    std::set<std::string_view> seen;
    Key key{std::string(kind.Key()), std::string()};
    for (const std::string_view number : numbers) {
        if (number.empty() || !seen.insert(number).second) continue;
        key.second.assign(number);
        if (Rules(key, rules, now) != Skip::None) continue;
        ++cost.asks;
        // `recent` is a part of `asks`: a number asked 10 minutes ago gets here when the service
        // has no longer interval or the number was lifted.
        const auto found = numbers_.find(key);
        if (found != numbers_.end() && found->second.lastAsked != 0 &&
            now - found->second.lastAsked < 30 * 60) {
            ++cost.recent;
        }
    }
    return cost;
}

// Harmless when the number is not in flight, since erasing an absent key does nothing.
void QueryLedger::End(ServiceKind kind, const std::string& number) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(Key{std::string(kind.Key()), number});
}

void QueryLedger::Asked(ServiceKind kind, const std::string& number) {
    // The default service gets no entry from Asked, NoResult or Answered, so these calls never
    // make the interval, limit or settled rules apply to it.
    if (kind == ServiceKind::Default) return;
    std::lock_guard lock(mutex_);
    const std::int64_t now = NowSeconds();
    Entry& entry = numbers_[Key{std::string(kind.Key()), number}];
    entry.lastAsked = now;
    // Trimming before the push keeps the list to one day's queries, however long the program runs.
    DropOlderThan(entry.asked, now - kDaySeconds);
    entry.asked.push_back(now);
    changed_ = true;
}

// Each further empty answer restarts the wait from now. What an earlier result left in `final` and
// `latestScan` stays.
void QueryLedger::NoResult(ServiceKind kind, const std::string& number) {
    if (kind == ServiceKind::Default) return;
    std::lock_guard lock(mutex_);
    Entry& entry = numbers_[Key{std::string(kind.Key()), number}];
    entry.noResultSince = NowSeconds();
    changed_ = true;
}

void QueryLedger::Answered(ServiceKind kind, const std::string& number, bool final,
                           const std::string& latestScan) {
    if (kind == ServiceKind::Default) return;
    // Parsed before the lock is taken, so the mutex is held only for the update.
    const std::optional<std::int64_t> scanned = text::ParseScanTime(latestScan);
    std::lock_guard lock(mutex_);
    Entry& entry = numbers_[Key{std::string(kind.Key()), number}];
    // A result ends the no-result wait, which would otherwise go on holding the number back.
    entry.noResultSince = 0;
    entry.final = final;
    entry.latestScan = scanned.value_or(0);
    changed_ = true;
}

void QueryLedger::Lift(const std::string& number) {
    std::lock_guard lock(mutex_);
    lifted_.insert(number);
}

int QueryLedger::MinutesSinceAsked(ServiceKind kind, const std::string& number) const {
    std::lock_guard lock(mutex_);
    const auto found = numbers_.find(Key{std::string(kind.Key()), number});
    if (found == numbers_.end() || found->second.lastAsked == 0) return -1;
    // The floor of 0 covers a clock set back, so -1 keeps its one meaning of never asked. Part
    // minutes are dropped: 119 seconds give 1.
    return static_cast<int>(std::max<std::int64_t>(0, NowSeconds() - found->second.lastAsked) / 60);
}

int QueryLedger::AskedIn24Hours(ServiceKind kind, const std::string& number) const {
    std::lock_guard lock(mutex_);
    const auto found = numbers_.find(Key{std::string(kind.Key()), number});
    if (found == numbers_.end()) return 0;
    const std::int64_t now = NowSeconds();
    return static_cast<int>(std::count_if(found->second.asked.begin(), found->second.asked.end(),
                                          [now](std::int64_t at) { return now - at < kDaySeconds; }));
}

// Testing the cap and counting the call happen under one lock, so two threads cannot both take the
// last call. `day` is set even when the call is refused.
bool QueryLedger::TakeCall(ServiceKind kind, int cap, std::string& day) {
    std::lock_guard lock(mutex_);
    day = LocalDay(NowSeconds());
    int& used = days_[Key{std::string(kind.Key()), day}];
    if (cap > 0 && used >= cap) return false;
    ++used;
    changed_ = true;
    return true;
}

// Takes the day from the caller instead of the clock: a call taken at 23:59 and given back at
// 00:01 must come off the day it was counted on. The count never goes below zero.
void QueryLedger::GiveBack(ServiceKind kind, const std::string& day) {
    std::lock_guard lock(mutex_);
    const auto found = days_.find(Key{std::string(kind.Key()), day});
    if (found != days_.end() && found->second > 0) {
        --found->second;
        changed_ = true;
    }
}

int QueryLedger::Today(ServiceKind kind) const {
    std::lock_guard lock(mutex_);
    const auto found = days_.find(Key{std::string(kind.Key()), LocalDay(NowSeconds())});
    return found == days_.end() ? 0 : found->second;
}

std::string QueryLedger::DayKey() const { return LocalDay(NowSeconds()); }

// Taking the larger count instead of the sum makes loading the same value twice harmless.
void QueryLedger::LoadToday(ServiceKind kind, const std::string& day, int count) {
    if (!IsDay(day) || count <= 0) return;
    std::lock_guard lock(mutex_);
    int& used = days_[Key{std::string(kind.Key()), day}];
    used = std::max(used, count);
}

std::string QueryLedger::Serialise() const {
    std::lock_guard lock(mutex_);
    const std::int64_t now = NowSeconds();
    const std::int64_t keepSince = now - static_cast<std::int64_t>(kKeepFor.count()) * 3600;
    // Days are "yyyy-MM-dd", so text order is date order. The day exactly seven days back is still
    // written.
    const std::string oldestDay = LocalDay(now - 7 * kDaySeconds);
    std::string out(kHeader);
    out += '\n';
    for (const auto& [key, count] : days_) {
        if (count <= 0 || key.second < oldestDay) continue;
        out += "day\t" + key.first + '\t' + key.second + '\t' + std::to_string(count) + '\n';
    }
    for (const auto& [key, entry] : numbers_) {
        // 40 days are 3456000 seconds; a number whose later stamp is older than that is left out
        // of the text but stays in memory.
        if (!Storable(key.second) || std::max(entry.lastAsked, entry.noResultSince) < keepSince) {
            continue;
        }
        // Load expects exactly eight fields, so the tab before the query times is written even
        // when no times follow. A change in the fields or their order has to be made in both
        // places.
        out += "n\t" + key.first + '\t' + key.second + '\t' + std::to_string(entry.lastAsked) +
               '\t' + std::to_string(entry.noResultSince) + '\t' + (entry.final ? "1" : "0") +
               '\t' + std::to_string(entry.latestScan) + '\t';
        bool first = true;
        for (const std::int64_t at : entry.asked) {
            if (now - at >= kDaySeconds) continue;
            if (!first) out += ',';
            out += std::to_string(at);
            first = false;
        }
        out += '\n';
    }
    // Cleared under the same lock as the snapshot, so a change made afterwards sets the flag again
    // and is not lost to the next save.
    changed_ = false;
    return out;
}

// The header line goes through the loop too and is dropped there, as its two fields match neither
// record type.
void QueryLedger::Load(std::string_view text) {
    if (text.substr(0, kHeader.size()) != kHeader) return;
    std::lock_guard lock(mutex_);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> f = Fields(line);
        std::int64_t value = 0;
        if (f.size() == 4 && f[0] == "day" && !f[1].empty() && IsDay(f[2]) &&
            ReadNumber(f[3], value)) {
            // A day already counted is never given again: the larger count stays.
            int& used = days_[Key{std::string(f[1]), std::string(f[2])}];
            // Clamped while still 64 bits wide, so the cast to int cannot overflow and TakeCall
            // has room to count on.
            used = std::max(used, static_cast<int>(std::min<std::int64_t>(value, 1 << 30)));
            continue;
        }
        if (f.size() != 8 || f[0] != "n" || f[1].empty() || !Storable(f[2])) continue;
        Entry entry;
        if (!ReadNumber(f[3], entry.lastAsked) || !ReadNumber(f[4], entry.noResultSince) ||
            (f[5] != "0" && f[5] != "1") || !ReadNumber(f[6], entry.latestScan)) {
            continue;
        }
        entry.final = f[5] == "1";
        std::string_view times = f[7];
        bool readable = true;
        while (!times.empty()) {
            const std::size_t comma = times.find(',');
            std::int64_t at = 0;
            // One bad time rejects the whole line, and nothing has been stored yet at this point.
            // An empty list is fine and skips the loop.
            if (!ReadNumber(times.substr(0, comma), at)) {
                readable = false;
                break;
            }
            entry.asked.push_back(at);
            times.remove_prefix(comma == std::string_view::npos ? times.size() : comma + 1);
        }
        if (!readable) continue;
        // DropOlderThan needs ascending times, and the file's order is not relied on.
        std::sort(entry.asked.begin(), entry.asked.end());
        Entry& known = numbers_[Key{std::string(f[1]), std::string(f[2])}];
        // A new number starts with lastAsked 0 and so takes the loaded record; on a tie the loaded
        // one wins too. The query times are joined: 100, 200 in memory and 200, 300 in the file
        // give 100, 200, 300.
        if (entry.lastAsked >= known.lastAsked) {
            // Queries the other record counted stay counted.
            std::vector<std::int64_t> asked = known.asked;
            asked.insert(asked.end(), entry.asked.begin(), entry.asked.end());
            std::sort(asked.begin(), asked.end());
            asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
            known = std::move(entry);
            known.asked = std::move(asked);
        }
    }
}

bool QueryLedger::Changed() const {
    std::lock_guard lock(mutex_);
    return changed_;
}

void QueryLedger::SetClockForTesting(Clock::time_point (*now)()) {
    std::lock_guard lock(mutex_);
    now_ = now;
}

// Leaves the clock set by SetClockForTesting in place.
void QueryLedger::ResetForTesting() {
    std::lock_guard lock(mutex_);
    numbers_.clear();
    inFlight_.clear();
    lifted_.clear();
    days_.clear();
    changed_ = false;
}

// Asks the profile with otherwise default settings, so the floor does not reflect what the user
// has configured.
int MinimumAutoQueryMinutes(ServiceKind kind) {
    const ServiceProfile& profile = ServiceRegistry::Of(kind);
    ServiceSettings settings;
    settings.kind = kind;
    return profile.quota ? profile.quota(settings).minimumAutoQueryMinutes : 0;
}

// A service without a quota function gets the default rules, whose zeros switch off each limit;
// only the in-flight test then remains.
QuotaRules QuotaRulesFor(const ServiceSettings& settings) {
    const ServiceProfile& profile = ServiceRegistry::Of(settings.kind);
    return profile.quota ? profile.quota(settings) : QuotaRules{};
}

bool SettledFinal(bool final, std::string_view latestScan, std::int64_t now) {
    if (!final) return false;
    // The same reader of a scan time as the rest of the program: a time that
    // is not a real one is not settled, so the number is asked again.
    const std::optional<std::int64_t> seconds = text::ParseScanTime(latestScan);
    // The same 24-hour limit as the settled test in Rules, so the two must change together. A scan
    // time in the future gives a negative age and is not settled.
    return seconds && now - *seconds >= static_cast<std::int64_t>(QueryLedger::kFinalAge.count()) * 3600;
}

// Only the exact signed-for text counts; another status that ends a journey, such as refused, is
// not settled here.
bool FinalAndSettled(const std::string& status, const std::string& latestTime,
                     QueryLedger::Clock::time_point now) {
    return SettledFinal(status == TrackStatus().signedFor, latestTime,
                        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch())
                            .count());
}

}  // namespace quillo::engine
