#include "parcels/row_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/waybill_columns.h"
#include "text/scan_time.h"
#include "text/gbk_text.h"

namespace quillo::parcels {
namespace {

using engine::StatusFamily;
using text::Gbk;
using text::LocalWallClockKey;
using text::ParseScanTime;
using text::ReadScanTime;
using text::ScanTimeKey;

// Every reader of a scan time agrees on what a real time is.
TEST(ScanTime, OneReaderForEveryUse) {
    struct Case {
        const char* text;
        bool real;
    };
    const std::vector<Case> cases = {
        {"2024-03-10 12:00:00", true},
        {"2024-02-29 23:59:59", true},   // a leap day
        {"2000-02-29 00:00:00", true},   // divisible by 400
        {"1970-01-01 00:00:00", true},
        {"2024-02-30 10:00:00", false},  // no such day
        {"2023-02-29 10:00:00", false},
        {"2100-02-29 10:00:00", false},  // divisible by 100, not 400
        {"2024-04-31 10:00:00", false},
        {"2024-13-01 10:00:00", false},
        {"2024-00-10 10:00:00", false},
        {"2024-03-00 10:00:00", false},
        {"2024-03-10 24:00:00", false},
        {"2024-03-10 12:60:00", false},
        {"2024-03-10 12:00:60", false},
        {"1969-12-31 23:59:59", false},
        {"", false},
        {"2024-03-10", false},
        {"2024-03-10 12:00", false},
        {"2024/03/10 12:00:00", false},
        {"2024-03-10T12:00:00", false},
        {"2024-03-10 12:00:00 ", false},
        {"2024-3-10 12:00:00 ", false},
        {"+024-03-10 12:00:00", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadScanTime(c.text).has_value(), c.real) << c.text;
        EXPECT_EQ(ScanTimeKey(c.text).has_value(), c.real) << c.text;
        EXPECT_EQ(ParseScanTime(c.text).has_value(), c.real) << c.text;
    }
    EXPECT_FALSE(ScanTimeKey(Gbk("运单号已过期")));
    EXPECT_FALSE(ScanTimeKey(Gbk("２０24-03-10 12:00:00")));
}

TEST(ScanTime, KeysOrderAsTimesAndCountSeconds) {
    const std::vector<const char*> ordered = {
        "1999-12-31 23:59:59", "2000-01-01 00:00:00", "2024-02-28 23:59:59",
        "2024-02-29 00:00:00", "2024-03-01 00:00:00", "2024-12-31 23:59:59",
        "2025-01-01 00:00:00",
    };
    for (size_t i = 1; i < ordered.size(); ++i) {
        EXPECT_LT(*ScanTimeKey(ordered[i - 1]), *ScanTimeKey(ordered[i])) << ordered[i];
    }
    EXPECT_EQ(*ScanTimeKey("2024-03-01 00:00:00") - *ScanTimeKey("2024-02-28 00:00:00"),
              2 * 86400);
    EXPECT_EQ(*ScanTimeKey("1970-01-02 00:00:01"), 86401);
    EXPECT_EQ(*ParseScanTime("2024-03-11 12:00:01") - *ParseScanTime("2024-03-10 12:00:00"),
              86401);
    // The local wall clock of an instant reads back as the same key.
    const std::int64_t instant = *ParseScanTime("2024-03-10 12:34:56");
    EXPECT_EQ(LocalWallClockKey(instant), *ScanTimeKey("2024-03-10 12:34:56"));
}

struct Facts {
    std::string carrier, lastTime, lastContent, status;
    std::uint8_t marks = 0;
    RowFacts View() const { return {carrier, lastTime, lastContent, status, marks}; }
};

TEST(RowRules, Families) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    const std::string carrier = Gbk("中通速递");
    const std::string record = Gbk("【杭州】已发出");
    struct Case {
        const char* what;
        Facts facts;
        StatusFamily family;
    };
    const std::vector<Case> cases = {
        {"never queried", {}, StatusFamily::NotQueried},
        {"signed", {carrier, "2024-03-10 12:00:00", record, s.signedFor}, StatusFamily::Signed},
        {"delivering", {carrier, "2024-03-10 12:00:00", record, s.outForDelivery},
         StatusFamily::Delivering},
        {"failed, written", {s.queryFailed, "x", "x", s.queryFailed}, StatusFamily::Failed},
        {"answered, no scan", {carrier, "", "", "", kAnswered | kNoScan}, StatusFamily::NoScanYet},
        {"answered, no scan, no carrier", {"", "", "", "", kAnswered | kNoScan},
         StatusFamily::NoScanYet},
        {"answered with scans, no rule", {carrier, "2024-03-10 12:00:00", record, "", kAnswered},
         StatusFamily::InTransit},
        {"stored answer without state, no scan", {carrier, "", "", ""}, StatusFamily::NoScanYet},
        {"stale signed result", {carrier, "2024-03-10 12:00:00", record, s.signedFor,
                                 kAnswered | kStale},
         StatusFamily::Failed},
        {"stale in transit", {carrier, "2024-03-10 12:00:00", record, s.inTransit, kStale},
         StatusFamily::Failed},
        {"unknown status", {carrier, "2024-03-10 12:00:00", record, Gbk("新状态")},
         StatusFamily::Exception},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FamilyOf(c.facts.View()), c.family) << c.what;
        EXPECT_EQ(CountsAsFailed(c.facts.View()), c.family == StatusFamily::Failed) << c.what;
    }
}

TEST(RowRules, OneStalledRuleForStalledAndProblems) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    const std::int64_t now = *ParseScanTime("2024-03-12 12:00:00");
    const StalledRule stalled(now, 48);
    struct Case {
        const char* what;
        Facts facts;
        bool isStalled;
        bool isProblem;
    };
    const std::vector<Case> cases = {
        {"exactly 48 h", {"c", "2024-03-10 12:00:00", "r", s.inTransit}, false, false},
        {"48 h and a second", {"c", "2024-03-10 11:59:59", "r", s.inTransit}, true, true},
        {"no rule held, old", {"c", "2024-03-01 00:00:00", "r", ""}, true, true},
        {"signed, old", {"c", "2024-03-01 00:00:00", "r", s.signedFor}, false, false},
        {"failed", {s.queryFailed, "2024-03-01 00:00:00", "r", s.queryFailed}, false, true},
        {"stale, old", {"c", "2024-03-01 00:00:00", "r", s.inTransit, kStale}, false, true},
        {"stale signed", {"c", "2024-03-11 00:00:00", "r", s.signedFor, kStale}, false, true},
        {"exception, fresh", {"c", "2024-03-12 11:00:00", "r", s.refused}, false, true},
        {"unparsed time", {"c", Gbk("运单号已过期"), "r", s.inTransit}, false, false},
        {"not a real date", {"c", "2024-02-30 10:00:00", "r", s.inTransit}, false, false},
        {"fresh", {"c", "2024-03-12 11:00:00", "r", s.outForDelivery}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stalled.Applies(c.facts.View()), c.isStalled) << c.what;
        EXPECT_EQ(IsProblem(c.facts.View(), stalled), c.isProblem) << c.what;
    }
    EXPECT_TRUE(StalledRule(now, 2).Applies(Facts{"c", "2024-03-12 09:59:59", "r", s.inTransit}.View()));
}

TEST(RowRules, CarrierKeywordAndSignedQuiet) {
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    const Facts zto{Gbk("中通速递"), "2024-03-10 12:00:00", Gbk("快件已到达【杭州】"), s.inTransit};
    EXPECT_TRUE(CarrierIs(zto.View(), Gbk("中通速递")));
    EXPECT_FALSE(CarrierIs(zto.View(), Gbk("圆通速递")));
    EXPECT_EQ(CountedCarrier(zto.View()), Gbk("中通速递"));
    const Facts failed{s.queryFailed, "x", "x", s.queryFailed};
    EXPECT_TRUE(CountedCarrier(failed.View()).empty());
    struct Keyword {
        std::string keyword;
        bool found;
    };
    for (const Keyword& k : std::vector<Keyword>{
             {Gbk("杭州"), true}, {"", true}, {Gbk("上海"), false}, {Gbk("【"), true}}) {
        EXPECT_EQ(LastRecordContains(zto.View(), k.keyword), k.found) << k.keyword;
    }
    EXPECT_FALSE(LastRecordContains(Facts{}.View(), ""));  // no latest record at all

    const std::int64_t now = *ParseScanTime("2024-03-11 12:00:00");
    EXPECT_TRUE(IsSettledSignedFor(s.signedFor, "2024-03-10 12:00:00", now));
    EXPECT_FALSE(IsSettledSignedFor(s.signedFor, "2024-03-10 12:00:01", now));
    EXPECT_FALSE(IsSettledSignedFor(s.signedFor, "2024-02-30 12:00:00", now));
    EXPECT_FALSE(IsSettledSignedFor(s.inTransit, "2024-03-01 12:00:00", now));
    EXPECT_EQ(StalledHoursFromText("72"), 72);
    for (const char* bad : {"", "0", "-5", "abc", "12h"}) {
        EXPECT_EQ(StalledHoursFromText(bad), kDefaultStalledHours) << bad;
    }
}

}  // namespace
}  // namespace quillo::parcels
