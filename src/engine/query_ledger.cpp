#include "engine/query_ledger.h"

#include <cstdio>
#include <ctime>

#include "engine/waybill_columns.h"
#include "text/scan_time.h"

namespace quillo::engine {
namespace {

std::string LocalDay(QueryLedger::Clock::time_point at) {
    const std::time_t t = QueryLedger::Clock::to_time_t(at);
    std::tm local{};
    localtime_r(&t, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

}  // namespace

QueryLedger& QueryLedger::Instance() {
    static auto* ledger = new QueryLedger;
    return *ledger;
}

QueryLedger::Clock::time_point QueryLedger::Now() const { return now_ ? now_() : Clock::now(); }

void QueryLedger::RollDay() {
    const std::string day = LocalDay(Now());
    if (day != day_) {
        day_ = day;
        today_.clear();
    }
}

QueryLedger::Skip QueryLedger::ShouldSkip(ServiceKind kind, const std::string& number) const {
    if (kind == ServiceKind::Default) return Skip::None;
    std::lock_guard lock(mutex_);
    const auto found = numbers_.find({static_cast<int>(kind), number});
    if (found == numbers_.end()) return Skip::None;
    const Clock::time_point now = Now();
    const NumberState& state = found->second;
    if (kind == ServiceKind::Kuaidi100 && now - state.lastQueried < kNumberInterval) {
        return Skip::TooSoon;
    }
    if (state.noResult && now - state.noResultSince < kNoResultBackOff) return Skip::NoResult;
    return Skip::None;
}

void QueryLedger::Queried(ServiceKind kind, const std::string& number) {
    if (kind == ServiceKind::Default) return;
    std::lock_guard lock(mutex_);
    numbers_[{static_cast<int>(kind), number}].lastQueried = Now();
}

void QueryLedger::CountCall(ServiceKind kind) {
    std::lock_guard lock(mutex_);
    RollDay();
    ++today_[static_cast<int>(kind)];
}

void QueryLedger::NoResult(ServiceKind kind, const std::string& number) {
    if (kind == ServiceKind::Default) return;
    std::lock_guard lock(mutex_);
    NumberState& state = numbers_[{static_cast<int>(kind), number}];
    state.noResult = true;
    state.noResultSince = Now();
}

void QueryLedger::Answered(ServiceKind kind, const std::string& number) {
    std::lock_guard lock(mutex_);
    const auto found = numbers_.find({static_cast<int>(kind), number});
    if (found != numbers_.end()) found->second.noResult = false;
}

bool QueryLedger::TakeDailyCall(ServiceKind kind, int cap) {
    std::lock_guard lock(mutex_);
    RollDay();
    int& used = today_[static_cast<int>(kind)];
    if (used >= cap) return false;
    ++used;
    return true;
}

int QueryLedger::Today(ServiceKind kind) const {
    std::lock_guard lock(mutex_);
    if (LocalDay(Now()) != day_) return 0;
    const auto found = today_.find(static_cast<int>(kind));
    return found == today_.end() ? 0 : found->second;
}

std::string QueryLedger::DayKey() const { return LocalDay(Now()); }

void QueryLedger::LoadToday(ServiceKind kind, const std::string& day, int count) {
    std::lock_guard lock(mutex_);
    RollDay();
    if (day != day_ || count < 0) return;
    int& used = today_[static_cast<int>(kind)];
    if (count > used) used = count;
}

void QueryLedger::SetClockForTesting(Clock::time_point (*now)()) {
    std::lock_guard lock(mutex_);
    now_ = now;
}

void QueryLedger::ResetForTesting() {
    std::lock_guard lock(mutex_);
    numbers_.clear();
    today_.clear();
    day_.clear();
}

int MinimumAutoQueryMinutes(ServiceKind kind) {
    return kind == ServiceKind::Kuaidi100 ? 60 : 0;
}

bool FinalAndSettled(const std::string& status, const std::string& latestTime,
                     QueryLedger::Clock::time_point now) {
    if (status != TrackStatus().signedFor) return false;
    // The same reader of a scan time as the rest of the program: a time that
    // is not a real one is not settled, so the number is asked again.
    const std::optional<std::int64_t> seconds = text::ParseScanTime(latestTime);
    if (!seconds) return false;
    const std::time_t when = static_cast<std::time_t>(*seconds);
    return now - QueryLedger::Clock::from_time_t(when) >= QueryLedger::kFinalAge;
}

}  // namespace quillo::engine
