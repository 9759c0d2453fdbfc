// 快递100 and 快递鸟 end to end over real HTTP against the demo service:
// signatures, each kind of failure, trace order, recognition, the phone
// refusal, and the run-level rules (account failures stop the run, one query
// per number an hour, the daily cap).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch_gui_thread.h"
#include "courier_wires.h"
#include "demo_service.h"
#include "engine/batch_run.h"
#include "engine/in_memory_host.h"
#include "engine/carrier_codes.h"
#include "engine/services/kuaidi100/kuaidi100_service.h"
#include "engine/services/query_ledger.h"
#include "engine/services/registry.h"
#include "engine/query_worker.h"
#include "engine/service_checks.h"
#include "engine/service_probe.h"
#include "engine/service_state_rules.h"
#include "engine/waybill_columns.h"
#include "engine/status_rules.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPatience(60'000);

bool Eventually(const std::function<bool()>& condition) {
    const auto giveUp = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Rows with the per-number details a window keeps.
class DetailedRows : public InMemoryHost {
public:
    ParcelHints HintsFor(const std::string& number) override {
        std::lock_guard lock(mutex_);
        return hints_[number];
    }
    void RememberCarrier(const std::string& number, const std::string& carrier) override {
        std::lock_guard lock(mutex_);
        hints_[number].carrier = carrier;
    }
    void SetHints(const std::string& number, ParcelHints hints) {
        std::lock_guard lock(mutex_);
        hints_[number] = std::move(hints);
    }

private:
    std::mutex mutex_;
    std::map<std::string, ParcelHints> hints_;
};

struct Wire {
    const char* name;
    ServiceKind kind;
};

class CourierServicesTest : public ::testing::TestWithParam<Wire> {
protected:
    void SetUp() override {
        QueryLedger::Instance().ResetForTesting();
        ASSERT_TRUE(service_.start());
    }
    void TearDown() override { QueryLedger::Instance().ResetForTesting(); }

    ServiceSettings Settings() const {
        ServiceSettings settings;
        settings.kind = GetParam().kind;
        settings.k100Customer = demo::kK100Customer;
        settings.k100Key = demo::kK100Key;
        settings.k100Url = service_.k100QueryUrl();
        settings.k100AutoUrl = service_.k100AutoUrl();
        settings.kdnId = demo::kKdnId;
        settings.kdnKey = demo::kKdnKey;
        settings.kdnUrl = service_.kdnUrl();
        return settings;
    }

    RowOutcome Run(int row, const ServiceSettings& settings) {
        RowOutcome outcome;
        std::thread worker([&] { outcome = QueryWorker(rows_, settings, row, [] {}); });
        worker.join();
        return outcome;
    }

    bool K100() const { return GetParam().kind == ServiceKind::Kuaidi100; }

    demo::DemoService service_;
    DetailedRows rows_;
};

// Every state the demo gives for its sample numbers fills the row from the
// state table, newest trace first, with the carrier the service recognised.
TEST_P(CourierServicesTest, SampleNumbersFillEveryRowFromTheirState) {
    const std::vector<std::string> numbers = demo::CourierDemoNumbers(!K100());
    const std::vector<int>& states =
        K100() ? demo::CourierWires::Kuaidi100States() : demo::CourierWires::KdniaoStates();
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(numbers[i]);
        const int row = rows_.AppendRow(numbers[i]);
        ASSERT_EQ(Run(row, Settings()).kind, RowOutcome::Kind::Answered);
        const StateStatus expected =
            ServiceStateRules::Status(GetParam().kind, std::to_string(states[i]));
        ASSERT_NE(expected.status, nullptr);
        EXPECT_EQ(rows_.Cell(row, kColumnStatus), *expected.status);
        // Newest first, whatever order the service sent.
        EXPECT_GT(rows_.Cell(row, kColumnLastTime), rows_.Cell(row, kColumnFirstTime));
        EXPECT_EQ(rows_.Cell(row, kColumnFirstContent), Gbk("【深圳市】快件已被揽收"));
        EXPECT_FALSE(rows_.Cell(row, kColumnCarrier).empty());
        // The recognised carrier is kept for the number.
        EXPECT_FALSE(rows_.HintsFor(numbers[i]).carrier.empty());
    }
    // One recognition and one query per number.
    EXPECT_EQ(service_.courierRecognitions(), static_cast<int>(states.size()));
    EXPECT_EQ(service_.courierQueries(), static_cast<int>(states.size()));
}

TEST_P(CourierServicesTest, CarrierFromTheDetailsIsUsedWithoutRecognition) {
    const int row = rows_.AppendRow("YT9876543210");
    rows_.SetHints("YT9876543210", {Gbk("圆通"), ""});
    ASSERT_EQ(Run(row, Settings()).kind, RowOutcome::Kind::Answered);
    EXPECT_EQ(service_.courierRecognitions(), 0);
    EXPECT_EQ(rows_.Cell(row, kColumnCarrier), Gbk("圆通速递"));
}

TEST_P(CourierServicesTest, NumberFailuresSayWhatTheNumberNeeds) {
    // No carrier recognised: the number's query is not spent. An empty
    // 快递100 recognition checks the account, once (a wrong key is answered
    // with an empty list there).
    ForgetAccountChecksForTesting();
    const int check = K100() ? 1 : 0;
    const int unknown = rows_.AppendRow("UNK123456789");
    EXPECT_EQ(Run(unknown, Settings()).kind, RowOutcome::Kind::Failed);
    EXPECT_EQ(rows_.Cell(unknown, kColumnStatus), TrackStatus().queryFailed);
    EXPECT_EQ(rows_.Cell(unknown, kColumnLastContent), Gbk("无法识别快递公司"));
    EXPECT_EQ(service_.courierQueries(), check);
    EXPECT_EQ(service_.courierQueriesOf("UNK123456789"), 0);
    EXPECT_EQ(Run(unknown, Settings()).kind, RowOutcome::Kind::Failed);
    EXPECT_EQ(service_.courierQueries(), check);

    // 顺丰 without the phone's last four digits: asked nothing.
    const int sf = rows_.AppendRow("SF1400000001");
    EXPECT_EQ(Run(sf, Settings()).kind, RowOutcome::Kind::Failed);
    EXPECT_EQ(rows_.Cell(sf, kColumnLastContent), Gbk("需要收件人手机后四位"));
    EXPECT_EQ(service_.courierQueries(), check);
    // A wrong tail: the service refuses it, and the row says the same.
    rows_.SetHints("SF1400000001", {Gbk("顺丰速运"), "1234"});
    EXPECT_EQ(Run(sf, Settings()).kind, RowOutcome::Kind::Failed);
    EXPECT_EQ(rows_.Cell(sf, kColumnLastContent), Gbk("需要收件人手机后四位"));
    EXPECT_EQ(service_.courierQueries(), check + 1);
    // The right one answers.
    rows_.SetHints("SF1400000001", {Gbk("顺丰速运"), demo::kDemoPhoneTail});
    QueryLedger::Instance().ResetForTesting();
    EXPECT_EQ(Run(sf, Settings()).kind, RowOutcome::Kind::Answered);
    EXPECT_EQ(rows_.Cell(sf, kColumnCarrier), Gbk("顺丰速运"));

    // No traces yet for a number whose carrier is known: an answer without
    // scans (暂无轨迹) showing the carrier, and the number waits an hour.
    const int none = rows_.AppendRow("NONE00000001");
    EXPECT_EQ(Run(none, Settings()).kind, RowOutcome::Kind::Answered);
    EXPECT_FALSE(rows_.Cell(none, kColumnCarrier).empty());
    EXPECT_NE(rows_.Cell(none, kColumnCarrier), TrackStatus().queryFailed);
    EXPECT_EQ(rows_.Cell(none, kColumnStatus), "");
    EXPECT_EQ(rows_.Cell(none, kColumnLastContent), "");
    const ServiceSettings settings = Settings();
    EXPECT_EQ(QueryLedger::Instance().Peek(GetParam().kind, QuotaRulesFor(settings), "NONE00000001"),
              QueryLedger::Skip::TooSoon);
    QuotaRules noInterval = QuotaRulesFor(settings);
    noInterval.perNumberInterval = std::chrono::minutes(0);
    EXPECT_EQ(QueryLedger::Instance().Peek(GetParam().kind, noInterval, "NONE00000001"),
              QueryLedger::Skip::NoResult);
}

TEST_P(CourierServicesTest, AccountFailuresLeaveTheRowAndNameTheProblem) {
    const int row = rows_.AppendRow("YT1111111111");
    rows_.SetCell(row, kColumnStatus, "kept");
    rows_.SetHints("YT1111111111", {Gbk("圆通速递"), ""});

    ServiceSettings wrongKey = Settings();
    wrongKey.k100Key = "WRONG";
    wrongKey.kdnKey = "WRONG";
    RowOutcome outcome = Run(row, wrongKey);
    EXPECT_EQ(outcome.kind, RowOutcome::Kind::AccountFailed);
    EXPECT_NE(outcome.reason.find(Gbk("签名错误")), std::string::npos);
    EXPECT_EQ(rows_.Cell(row, kColumnStatus), "kept");

    ServiceSettings other = Settings();
    other.k100Customer = demo::kK100ExpiredCustomer;
    other.k100Key = demo::kK100ExpiredKey;
    other.kdnId = demo::kKdnNoPlanId;
    other.kdnKey = demo::kKdnNoPlanKey;
    QueryLedger::Instance().ResetForTesting();
    outcome = Run(row, other);
    EXPECT_EQ(outcome.kind, RowOutcome::Kind::AccountFailed);
    EXPECT_NE(outcome.reason.find(Gbk(K100() ? "key已过期或余额不足" : "没有可用套餐")),
              std::string::npos);
    EXPECT_EQ(rows_.Cell(row, kColumnStatus), "kept");
}

TEST_P(CourierServicesTest, ABusyOrGarbledServiceIsPassing) {
    const int row = rows_.AppendRow("YT2222222222");
    rows_.SetHints("YT2222222222", {Gbk("圆通速递"), ""});
    demo::ScriptedAnswer busy;
    busy.body = K100() ? R"({"result":false,"returnCode":"502","message":"服务器繁忙"})"
                       : R"({"Success":false,"Reason":"系统繁忙"})";
    service_.script("YT2222222222", busy);
    const RowOutcome outcome = Run(row, Settings());
    EXPECT_EQ(outcome.kind, RowOutcome::Kind::Failed);
    EXPECT_TRUE(outcome.backOff);
    EXPECT_EQ(rows_.Cell(row, kColumnStatus), TrackStatus().queryFailed);
}

// The carrier shows under the carriers table's one name whichever service
// answered: 韵达快递, not the freight company 韵达快运; 中通快递 and 申通快递,
// as the list, 统计, exports and the customer reply show them.
TEST_P(CourierServicesTest, CarriersShowUnderTheTablesOneName) {
    for (const auto& [number, carrier] : std::vector<std::pair<std::string, const char*>>{
             {"YD3100000001", "韵达快递"}, {"ZT3100000002", "中通快递"}, {"ST3100000003", "申通快递"}}) {
        SCOPED_TRACE(number);
        const int row = rows_.AppendRow(number);
        rows_.SetHints(number, {Gbk(carrier), ""});
        ASSERT_EQ(Run(row, Settings()).kind, RowOutcome::Kind::Answered);
        EXPECT_EQ(rows_.Cell(row, kColumnCarrier), Gbk(carrier));
    }
}

// A failed query of a number whose carrier is known keeps showing the carrier.
TEST_P(CourierServicesTest, AFailedRowKeepsItsCarrier) {
    const int row = rows_.AppendRow("YT4100000001");
    rows_.SetHints("YT4100000001", {Gbk("圆通速递"), ""});
    demo::ScriptedAnswer broken;
    broken.status = 500;
    broken.body = "<html>error</html>";
    broken.contentType = "text/html";
    service_.script("YT4100000001", broken);
    EXPECT_EQ(Run(row, Settings()).kind, RowOutcome::Kind::Failed);
    EXPECT_EQ(rows_.Cell(row, kColumnCarrier), Gbk("圆通速递"));
    EXPECT_EQ(rows_.Cell(row, kColumnStatus), TrackStatus().queryFailed);
}

INSTANTIATE_TEST_SUITE_P(Wires, CourierServicesTest,
                         ::testing::Values(Wire{"kuaidi100", ServiceKind::Kuaidi100},
                                           Wire{"kdniao", ServiceKind::Kdniao}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window side of a run, on a GUI thread of its own.
class RunHost : public BatchHost {
public:
    explicit RunHost(DetailedRows& rows) : rows_(rows) {}
    void Invoke(const std::function<void()>& call) override { gui_.Run(call); }
    QueryHost& Rows() override { return rows_; }
    std::string SelectorText() override { return Gbk("接口一"); }
    void SetAutoQueryTimerPeriod(int) override {}
    bool AutoQueryTicked() override { return false; }
    void ResetAutoQueryCountdown() override {}
    void SetProgressMaximum(int) override {}
    void SetProgressPosition(int) override {}
    void ClearArrivalNotices() override {}
    void ShowBalloon(const std::string&, const std::string& text, int kind) override {
        std::lock_guard lock(mutex_);
        balloons_.push_back({text, kind});
    }
    ServiceSettings ReadServiceSettings() override { return settings; }
    void RunStoppedAccount(const std::string& reason, int /*firstRowNotWritten*/) override {
        std::lock_guard lock(mutex_);
        accountStop_ = reason;
    }
    std::string AccountStop() {
        std::lock_guard lock(mutex_);
        return accountStop_;
    }

    std::vector<std::pair<std::string, int>> Balloons() {
        std::lock_guard lock(mutex_);
        return balloons_;
    }

    ServiceSettings settings;

private:
    DetailedRows& rows_;
    testing::GuiThread gui_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, int>> balloons_;
    std::string accountStop_;
};

class CourierRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        QueryLedger::Instance().ResetForTesting();
        ASSERT_TRUE(service_.start());
    }
    void TearDown() override {
        EXPECT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));
        QueryLedger::Instance().ResetForTesting();
    }

    ServiceSettings Settings(ServiceKind kind) const {
        ServiceSettings settings;
        settings.kind = kind;
        settings.k100Customer = demo::kK100Customer;
        settings.k100Key = demo::kK100Key;
        settings.k100Url = service_.k100QueryUrl();
        settings.k100AutoUrl = service_.k100AutoUrl();
        settings.kdnId = demo::kKdnId;
        settings.kdnKey = demo::kKdnKey;
        settings.kdnUrl = service_.kdnUrl();
        return settings;
    }

    // Starts a run and waits for its closing balloon.
    std::string RunOnce(RunHost& host, BatchRun& run) {
        const std::size_t before = host.Balloons().size();
        host.Invoke([&] { run.StartBatchRun(); });
        EXPECT_TRUE(Eventually([&] { return host.Balloons().size() > before; }));
        EXPECT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));
        return host.Balloons().empty() ? std::string() : host.Balloons().back().first;
    }

    demo::DemoService service_{[] {
        demo::DemoServiceOptions options;
        options.kdnDailyCap = 6;
        return options;
    }()};
};

// A second run within the hour spends no 快递100 query on the same numbers,
// and its notice counts them.
TEST_F(CourierRunTest, Kuaidi100SecondRunWithinTheHourAsksNothing) {
    DetailedRows rows;
    for (int i = 0; i < 8; ++i) rows.AppendRow("YT55500000" + std::to_string(10 + i));
    RunHost host(rows);
    host.settings = Settings(ServiceKind::Kuaidi100);
    BatchRun run(host);
    host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    RunOnce(host, run);
    EXPECT_EQ(service_.courierQueries(), 8);
    const std::string second = RunOnce(host, run);
    EXPECT_EQ(service_.courierQueries(), 8);
    EXPECT_EQ(service_.courierRapidRepeats(), 0);
    EXPECT_NE(second.find(Gbk("8单距上次查询不足1小时，未重复查询")), std::string::npos) << second;
    host.Invoke([&] { run.StopBatchRun(); });
}

// 快递鸟 1002 stops at the day's cap with one error balloon; the rows past it
// stay as they were.
TEST_F(CourierRunTest, KdniaoRunStopsAtTheDailyCap) {
    DetailedRows rows;
    for (int i = 0; i < 10; ++i) rows.AppendRow("YT66600000" + std::to_string(10 + i));
    RunHost host(rows);
    host.settings = Settings(ServiceKind::Kdniao);
    host.settings.kdnDailyCap = 4;
    BatchRun run(host);
    host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    const std::string said = RunOnce(host, run);
    EXPECT_NE(said.find(Gbk("每日上限")), std::string::npos) << said;
    EXPECT_EQ(host.Balloons().size(), 1u);
    EXPECT_EQ(host.Balloons().back().second, 3);
    EXPECT_EQ(service_.courierQueries(), 4);
    int untouched = 0;
    for (int row = 0; row < 10; ++row) untouched += rows.Cell(row, kColumnStatus).empty();
    EXPECT_EQ(untouched, 6);
    EXPECT_EQ(QueryLedger::Instance().Today(ServiceKind::Kdniao), 4);
}

// The service's own cap (when the local count was lost) stops it the same way.
TEST_F(CourierRunTest, KdniaoServiceCapIsAnAccountFailure) {
    DetailedRows rows;
    for (int i = 0; i < 10; ++i) rows.AppendRow("YT77700000" + std::to_string(10 + i));
    RunHost host(rows);
    host.settings = Settings(ServiceKind::Kdniao);
    BatchRun run(host);
    host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    const std::string said = RunOnce(host, run);
    EXPECT_NE(said.find(Gbk("今日查询次数已用完")), std::string::npos) << said;
    EXPECT_EQ(host.Balloons().size(), 1u);
    EXPECT_LE(service_.courierQueries(), 6 + 5);
}

// 快递鸟 1002 gives only the coarse State (2 在途): the scan's text decides
// within it (正在派件中 with its arrival notice, 待取件), never against it (a
// text that reads as signed for stays 运输中 under a 在途 state).
TEST_F(CourierRunTest, KdniaoFreePlanReadsTheTextWithinTheCoarseState) {
    DetailedRows rows;
    const std::vector<std::pair<std::string, const char*>> texts = {
        {"YT8800000001", "【北京市朝阳区】快递员张三正在为您派件，电话13800000000"},
        {"YT8800000002", "【北京市】您的快件已放入丰巢快递柜，请凭取件码取件"},
        {"YT8800000003", "【北京市】已签收，签收人：本人"},
        {"YT8800000004", "【杭州市】快件离开杭州中转中心，发往北京"},
    };
    for (const auto& [number, text] : texts) {
        rows.AppendRow(number);
        rows.SetHints(number, {Gbk("圆通速递"), ""});
        demo::ScriptedAnswer answer;
        answer.body = std::string(R"({"EBusinessID":"1237100","ShipperCode":"YTO","LogisticCode":")") +
                      number + R"(","Success":true,"State":"2","Traces":[)" +
                      R"({"AcceptTime":"2026-11-01 08:00:00","AcceptStation":"【深圳市】快件已被揽收"},)" +
                      R"({"AcceptTime":"2026-11-02 09:00:00","AcceptStation":")" + text + R"("}]})";
        service_.script(number, answer);
    }
    RunHost host(rows);
    host.settings = Settings(ServiceKind::Kdniao);
    BatchRun run(host);
    host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    RunOnce(host, run);
    EXPECT_EQ(rows.Cell(0, kColumnStatus), TrackStatus().outForDelivery);
    EXPECT_EQ(rows.Cell(1, kColumnStatus), Gbk("待取件"));
    EXPECT_EQ(rows.Cell(2, kColumnStatus), TrackStatus().inTransit);
    EXPECT_EQ(rows.Cell(3, kColumnStatus), TrackStatus().inTransit);
    EXPECT_NE(rows.ArrivalNotices().find("YT8800000001"), std::string::npos);
    EXPECT_EQ(rows.ArrivalNotices().find("YT8800000003"), std::string::npos);
    host.Invoke([&] { run.StopBatchRun(); });
}

// A service out of reach spends none of the day's calls: the run stops
// after ten rows without an answer, and the count is where it was.
TEST_F(CourierRunTest, AnOfflineRunSpendsNoneOfTheDaysCalls) {
    for (const ServiceKind kind : {ServiceKind::Kdniao, ServiceKind::Kuaidi100}) {
        SCOPED_TRACE(std::string(kind.Key()));
        DetailedRows rows;
        for (int i = 0; i < 14; ++i) {
            const std::string number = "YT99000000" + std::to_string(10 + i);
            rows.AppendRow(number);
            rows.SetHints(number, {Gbk("圆通速递"), ""});
        }
        RunHost host(rows);
        host.settings = Settings(kind);
        // Nothing listens on port 1.
        host.settings.kdnUrl = "http://127.0.0.1:1/Ebusiness/EbusinessOrderHandle.aspx";
        host.settings.k100Url = "http://127.0.0.1:1/poll/query.do";
        BatchRun run(host);
        host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(2)); });
        const std::string said = RunOnce(host, run);
        EXPECT_NE(said.find(Gbk("无法连接")), std::string::npos) << text::GbkToUtf8(said);
        EXPECT_EQ(QueryLedger::Instance().Today(kind), 0);
        // And nothing of the numbers' intervals was spent either.
        EXPECT_EQ(QueryLedger::Instance().MinutesSinceAsked(kind, "YT9900000010"), -1);
        host.Invoke([&] { run.StopBatchRun(); });
    }
}

// A number listed twice is sent once; 停止 and 查一下 while the answers are
// slow do not send the numbers in flight again; a second 快递鸟 run within
// half an hour asks nothing.
TEST_F(CourierRunTest, EachNumberIsAskedOnceWhateverTheRowsAndRuns) {
    DetailedRows rows;
    for (const char* number : {"YT5100000001", "YT5100000001", "YT5100000002", "YT5100000003"}) {
        rows.AppendRow(number);
        rows.SetHints(number, {Gbk("圆通速递"), ""});
    }
    demo::ScriptedAnswer slow;
    slow.delay = std::chrono::milliseconds(600);
    slow.body = R"({"EBusinessID":"1237100","ShipperCode":"YTO","Success":true,"State":"2",)"
                R"("Traces":[{"AcceptTime":"2026-11-02 09:00:00","AcceptStation":"运输中"}]})";
    for (const char* number : {"YT5100000001", "YT5100000002", "YT5100000003"}) {
        service_.script(number, slow);
    }
    RunHost host(rows);
    host.settings = Settings(ServiceKind::Kdniao);
    BatchRun run(host);
    host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    host.Invoke([&] { run.StartBatchRun(); });
    ASSERT_TRUE(service_.waitForRequests(3, kPatience));
    // 停止, then 查一下 at once: the three numbers are still in flight.
    host.Invoke([&] {
        run.StopBatchRun();
        run.StartBatchRun();
    });
    EXPECT_TRUE(Eventually([&] { return !host.Balloons().empty(); }));
    EXPECT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));
    EXPECT_EQ(service_.courierQueries(), 3);
    EXPECT_NE(host.Balloons().back().first.find(Gbk("正在查询中，未重复发送")), std::string::npos)
        << text::GbkToUtf8(host.Balloons().back().first);
    // A third run within the half hour: nothing.
    const std::string third = RunOnce(host, run);
    EXPECT_EQ(service_.courierQueries(), 3);
    EXPECT_NE(third.find(Gbk("单距上次查询不足30分钟，未重复查询")), std::string::npos)
        << text::GbkToUtf8(third);
    host.Invoke([&] { run.StopBatchRun(); });
}

QueryLedger::Clock::time_point g_later;
QueryLedger::Clock::time_point Later() { return g_later; }

// Signed for, refused and returned parcels (the state table's final mark)
// whose latest scan is a day old are not asked again, and paid for, in the
// next round; a parcel on its way is.
TEST_F(CourierRunTest, FinalStatesADayOldAreNotAskedAgain) {
    DetailedRows rows;
    for (const char* number :
         {"QL0004000001", "QL0014000002", "QL0401000003", "QL0301000004", "QL1002000005"}) {
        rows.AppendRow(number);
        rows.SetHints(number, {Gbk("圆通速递"), ""});
    }
    RunHost host(rows);
    host.settings = Settings(ServiceKind::Kuaidi100);
    BatchRun run(host);
    host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    RunOnce(host, run);
    ASSERT_EQ(service_.courierQueries(), 5);
    // An hour and a minute later (the demo's scans are weeks old).
    g_later = QueryLedger::Clock::now() + std::chrono::minutes(61);
    QueryLedger::Instance().SetClockForTesting(&Later);
    RunOnce(host, run);
    QueryLedger::Instance().SetClockForTesting(nullptr);
    EXPECT_EQ(service_.courierQueries(), 6);
    EXPECT_EQ(service_.courierQueriesOf("QL1002000005"), 2);
    host.Invoke([&] { run.StopBatchRun(); });
}

// An account stop tells the window, which offers 继续 once it is fixed.
TEST_F(CourierRunTest, AnAccountStopIsToldToTheHost) {
    DetailedRows rows;
    for (int i = 0; i < 6; ++i) {
        const std::string number = "YT61000000" + std::to_string(10 + i);
        rows.AppendRow(number);
        rows.SetHints(number, {Gbk("圆通速递"), ""});
    }
    RunHost host(rows);
    host.settings = Settings(ServiceKind::Kuaidi100);
    host.settings.k100Customer = demo::kK100ExpiredCustomer;
    host.settings.k100Key = demo::kK100ExpiredKey;
    BatchRun run(host);
    host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    RunOnce(host, run);
    EXPECT_NE(host.AccountStop().find(Gbk("key已过期或余额不足")), std::string::npos);
    host.Invoke([&] { EXPECT_FALSE(run.IsRunning()); });
}

// A fourth service is one profile registered with the registry: its
// settings fields, its states, its quota rules and its column of the
// carriers table are the ones the worker and the run use. (This one speaks
// the 快递100 wire of the demo service under a key of its own.)
constexpr ServiceKind kTestKind{"testsvc"};

class TestService : public Kuaidi100Service {
public:
    explicit TestService(const ServiceSettings& settings) : Kuaidi100Service(Wired(settings)) {}
    ServiceKind Kind() const override { return kTestKind; }

private:
    static ServiceSettings Wired(ServiceSettings settings) {
        settings.k100Customer = settings.Value("tst_customer");
        settings.k100Key = settings.Value("tst_key");
        settings.k100Url = settings.Value("tst_url");
        return settings;
    }
};

const ServiceProfile& TestProfile() {
    static const ServiceProfile profile = [] {
        ServiceProfile p;
        p.kind = kTestKind;
        p.displayName = "测试服务";
        p.fields = {{"tst_customer", "账号"}, {"tst_key", "密钥", true}};
        p.hiddenKeys = {"tst_url"};
        p.states = {{1002, StateKind::InTransit}, {5, StateKind::OutForDelivery},
                    {301, StateKind::Signed, true}};
        p.phoneCarriers = {"lu-sf"};
        p.carrierColumn = "testsvc";
        p.quota = [](const ServiceSettings&) {
            QuotaRules rules;
            rules.perNumberInterval = std::chrono::minutes(10);
            rules.dailyCap = 3;
            return rules;
        };
        p.make = [](const ServiceSettings& settings) -> std::unique_ptr<TrackingService> {
            return std::make_unique<TestService>(settings);
        };
        p.setupProblem = [](const ServiceSettings& settings) {
            return settings.Value("tst_key").empty() ? std::string("no key") : std::string();
        };
        return p;
    }();
    return profile;
}

TEST_F(CourierRunTest, AFourthServiceIsOneProfileInTheRegistry) {
    ServiceRegistry::Register(TestProfile());
    EXPECT_EQ(ServiceKindFromKey("testsvc"), kTestKind);
    EXPECT_EQ(&ServiceRegistry::Of(kTestKind), &TestProfile());
    const std::shared_ptr<const CarrierCodes> before = CarrierCodes::Current();
    CarrierCodes::SetCurrent(CarrierCodes::Parse(
        Gbk("名称\tkuaidi100\ttestsvc\t其他叫法\n小鹿快递\t-\tlu-yd\t小鹿\n")));

    DetailedRows rows;
    for (const char* number : {"QL1002000001", "QL0005000002", "QL0301000003"}) {
        rows.AppendRow(number);
        rows.SetHints(number, {Gbk("小鹿"), ""});
    }
    RunHost host(rows);
    host.settings.kind = kTestKind;
    host.settings.values = {{"tst_customer", demo::kK100Customer},
                            {"tst_key", demo::kK100Key},
                            {"tst_url", service_.k100QueryUrl()}};
    BatchRun run(host);
    host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    RunOnce(host, run);
    // Its own states and carrier names.
    EXPECT_EQ(rows.Cell(0, kColumnStatus), TrackStatus().inTransit);
    EXPECT_EQ(rows.Cell(1, kColumnStatus), TrackStatus().outForDelivery);
    EXPECT_EQ(rows.Cell(2, kColumnStatus), TrackStatus().signedFor);
    EXPECT_EQ(rows.Cell(0, kColumnCarrier), Gbk("小鹿快递"));
    EXPECT_EQ(service_.courierQueries(), 3);
    // Its cap of three calls a day stops the next number.
    rows.AppendRow("QL1002000004");
    rows.SetHints("QL1002000004", {Gbk("小鹿"), ""});
    const std::string said = RunOnce(host, run);
    EXPECT_EQ(service_.courierQueries(), 3);
    EXPECT_NE(said.find(Gbk("测试服务今天已用满3次")), std::string::npos) << text::GbkToUtf8(said);
    EXPECT_EQ(QueryLedger::Instance().Today(kTestKind), 3);
    // Its per-number interval.
    EXPECT_EQ(QueryLedger::Instance().Peek(kTestKind, QuotaRulesFor(host.settings), "QL1002000001"),
              QueryLedger::Skip::TooSoon);
    CarrierCodes::SetCurrent(CarrierCodes(*before));
}

// A wrong 快递100 key gets an empty list from the number recognition: the
// run checks the account once (as 测试连接 does) and stops with the
// account's notice, instead of every row reading 无法识别快递公司.
TEST_F(CourierRunTest, AWrongKuaidi100KeyIsToldWhenRecognitionsComeBackEmpty) {
    ForgetAccountChecksForTesting();
    DetailedRows rows;
    for (int i = 0; i < 30; ++i) rows.AppendRow("YT99900000" + std::to_string(10 + i));
    RunHost host(rows);
    host.settings = Settings(ServiceKind::Kuaidi100);
    host.settings.k100Key = "WRONGKEY";
    BatchRun run(host);
    host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    const std::string said = RunOnce(host, run);
    EXPECT_NE(said.find(Gbk("签名错误")), std::string::npos) << said;
    EXPECT_EQ(host.Balloons().size(), 1u);
    EXPECT_EQ(host.Balloons().back().second, 3);
    // The rows in flight when the check answered, at most.
    EXPECT_LE(service_.courierRecognitions(), 6);
    int unrecognised = 0;
    for (int row = 0; row < 30; ++row) {
        unrecognised += rows.Cell(row, kColumnLastContent) == Gbk("无法识别快递公司");
    }
    EXPECT_EQ(unrecognised, 0);

    // With the right key, a number no carrier gives out reads as before, and
    // the account is asked once however many rows come back empty.
    ForgetAccountChecksForTesting();
    DetailedRows unknown;
    for (int i = 0; i < 4; ++i) unknown.AppendRow("UNK00000000" + std::to_string(i));
    RunHost good(unknown);
    good.settings = Settings(ServiceKind::Kuaidi100);
    BatchRun second(good);
    good.Invoke([&] { second.SetStartSpacingForTesting(std::chrono::milliseconds(5)); });
    const int before = service_.courierQueries();
    RunOnce(good, second);
    EXPECT_EQ(service_.courierQueries(), before + 1);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(unknown.Cell(row, kColumnLastContent), Gbk("无法识别快递公司"));
    }
}

// Every service address goes through the one host parser: user info
// (which sent the signed body to the host before the "@" and the port after
// it) and other schemes are refused; a path and query are kept.
TEST(ServiceUrlTest, AddressesAreReadByTheOneHostParser) {
    const struct {
        const char* address;
        const char* url;  // empty: refused
    } cases[] = {
        {"https://poll.kuaidi100.com/poll/query.do", "https://poll.kuaidi100.com/poll/query.do"},
        {" http://127.0.0.1:8080/poll/query.do?x=1 ", "http://127.0.0.1:8080/poll/query.do?x=1"},
        {"127.0.0.1:8080/api", "http://127.0.0.1:8080/api"},
        {"http://[::1]:8080/a", "http://[::1]:8080/a"},
        {"http://host?q", "http://host/?q"},
        {"http://a:1@b:2/poll/query.do", ""},
        {"http://user@host/x", ""},
        {"ftp://host/x", ""},
        {"file:///etc/passwd", ""},
        {"http://host:99999/x", ""},
        {"http://host/a b", ""},
        {"http://host/a#frag", ""},
        {"http://host/a\\b", ""},
        {"http://ho st/x", ""},
        {"http://host/\xE4\xB8\xAD", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        std::string url;
        const std::string problem = ParseServiceUrl(c.address, url);
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(problem.empty(), *c.url != '\0');
    }
    EXPECT_EQ(ServiceUrlOr("", "https://built.in/x"), "https://built.in/x");
    EXPECT_EQ(ServiceUrlOr("http://a:1@b:2/x", "https://built.in/x"), "");
}

// An address with user info stops the run at its start, naming the key:
// nothing is asked of anyone.
TEST_F(CourierRunTest, AnAddressWithUserInfoIsRefusedAtTheStartOfTheRun) {
    const std::string port = service_.host().substr(service_.host().rfind(':') + 1);
    const std::string tricked = "http://127.0.0.1:" + port + "@127.0.0.2:" + port + "/poll/query.do";
    for (const char* key : {"k100_url", "k100_auto_url", "kdn_url"}) {
        SCOPED_TRACE(key);
        DetailedRows rows;
        rows.AppendRow("YT8880000001");
        RunHost host(rows);
        const std::string which = key;
        host.settings = Settings(which == "kdn_url" ? ServiceKind::Kdniao : ServiceKind::Kuaidi100);
        (which == "k100_url"        ? host.settings.k100Url
         : which == "k100_auto_url" ? host.settings.k100AutoUrl
                                    : host.settings.kdnUrl) = tricked;
        BatchRun run(host);
        const std::string said = RunOnce(host, run);
        EXPECT_NE(said.find(which), std::string::npos) << said;
        EXPECT_NE(said.find("@"), std::string::npos) << said;
        EXPECT_EQ(host.Balloons().back().second, 3);
        EXPECT_EQ(service_.courierQueries(), 0);
        EXPECT_TRUE(service_.requests().empty());
        EXPECT_TRUE(rows.Cell(0, kColumnStatus).empty());
    }
}

}  // namespace
}  // namespace quillo::engine
