#include "engine/query_worker.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demo_service.h"
#include "demo_trace.h"
#include "engine/carrier_table.h"
#include "engine/in_memory_host.h"
#include "engine/status_families.h"
#include "engine/status_rules.h"
#include "engine/waybill_columns.h"
#include "engine/web/web_request.h"
#include "host_call_printer.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using namespace std::chrono_literals;
using text::Gbk;

constexpr const char* kSign = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kLogin = "13800138000";

// A port on 127.0.0.1 that refuses connections: bound but not listening.
// Holding the port keeps it out of the ephemeral range, so a client cannot
// end up connected to itself on it.
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

TEST(BuildTrackingUrlTest, OrdinaryNumbersGoOutUnchanged) {
    const ServiceSettings service{"track.example:8080", "ABCDEF0123456789ABCDEF0123456789",
                                  "13912345678"};
    EXPECT_EQ(BuildTrackingUrl(service, "YT1234567890"),
              "http://track.example:8080/gt_open/query/order/query.action?gtex_type=json"
              "&gtex_sign=ABCDEF0123456789ABCDEF0123456789&gtex_user_login=13912345678"
              "&gtex_method=getOrderByBillCode&timestamp=2015-02-01%2015:00:30"
              "&gtex_params=%7B\"gtex_bill_code\":\"YT1234567890\"%7D");
    EXPECT_NE(BuildTrackingUrl(service, "Ab-09._~").find("\"Ab-09._~\"%7D"), std::string::npos);
}

TEST(BuildTrackingUrlTest, HostKeepsItsSchemeOrGetsPlainHttp) {
    const struct {
        const char* host;
        const char* start;
    } cases[] = {
        {"127.0.0.1:8080", "http://127.0.0.1:8080/gt_open/"},
        {"track.example", "http://track.example/gt_open/"},
        {"https://track.example", "https://track.example/gt_open/"},
        {"HTTP://track.example:81/", "HTTP://track.example:81/gt_open/"},
        {"http://track.example//", "http://track.example/gt_open/"},
    };
    for (const auto& c : cases) {
        const std::string url = BuildTrackingUrl({c.host, "S", "L"}, "1");
        EXPECT_EQ(url.rfind(c.start, 0), 0u) << url;
    }
}

// The host is read as the settings panel reads it: a user, a path, a query
// or a fragment in it gives no request at all, never one split elsewhere.
TEST(BuildTrackingUrlTest, AHostThatIsNotPlainGivesNoRequest) {
    for (const char* host : {"user@track.example", "http://u:p@track.example:81", "track.example/x",
                             "track.example?x=1", "track.example#x", "http://track.example/x/"}) {
        EXPECT_EQ(BuildTrackingUrl({host, "S", "L"}, "1"), "") << host;
        EXPECT_FALSE(ServiceHostUsable({host, "S", "L"})) << host;
    }
}

// A number that would change the request is escaped as a JSON string value
// and percent-encoded, so it stays one gtex_bill_code value.
TEST(BuildTrackingUrlTest, HostileNumbersAreEscapedAndEncoded) {
    const struct {
        std::string number;
        const char* onWire;
    } cases[] = {
        {"A&B#C%D E", "A%26B%23C%25D%20E"},
        {"12\"34", "12%5C%2234"},
        {"a\\b", "a%5C%5Cb"},
        {"x\ny\tz\x01", "x%5Cny%5Ctz%5Cu0001"},
        {"1?gtex_sign=0&", "1%3Fgtex_sign%3D0%26"},
        // A GBK character whose trail byte is 0x5C is kept whole, not escaped.
        {"\x95\x5C" "1", "%95%5C1"},
    };
    for (const auto& c : cases) {
        const std::string url = BuildTrackingUrl({"h", "S", "L"}, c.number);
        const std::string expectedEnd = std::string("%7B\"gtex_bill_code\":\"") + c.onWire + "\"%7D";
        ASSERT_GE(url.size(), expectedEnd.size());
        EXPECT_EQ(url.substr(url.size() - expectedEnd.size()), expectedEnd) << c.onWire;
    }
}

class QueryWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service_.start()); }

    ServiceSettings Settings() const { return {service_.host(), kSign, kLogin}; }

    void Script(const std::string& number, const std::string& body,
                demo::Fault fault = demo::Fault::None) {
        demo::ScriptedAnswer answer;
        answer.body = body;
        answer.fault = fault;
        service_.script(number, answer);
    }

    // Runs the worker on a thread of its own, as a batch run does; the permit
    // release goes into the host's log as Mark(row, "permit").
    RowOutcome Run(int row, const ServiceSettings& settings) {
        RowOutcome outcome;
        std::thread worker([&] {
            outcome =
                QueryWorker(host_, settings, row, [this, row] { host_.RecordMark(row, "permit"); });
        });
        worker.join();
        return outcome;
    }
    RowOutcome Run(int row) { return Run(row, Settings()); }

    std::vector<std::string> Cells(int row) const {
        std::vector<std::string> cells;
        for (int column = 0; column < kColumnCount; ++column) cells.push_back(host_.Cell(row, column));
        return cells;
    }

    static std::vector<HostCall> Writes(int row, const std::string& carrier,
                                        const std::string& firstTime,
                                        const std::string& firstContent,
                                        const std::string& lastTime,
                                        const std::string& lastContent, const std::string& status,
                                        const std::string& route) {
        return {HostCall::Set(row, 3, firstTime),    HostCall::Set(row, 4, firstContent),
                HostCall::Set(row, 5, lastTime),     HostCall::Set(row, 2, carrier),
                HostCall::Set(row, 6, lastContent),  HostCall::Set(row, 7, status),
                HostCall::Set(row, 9, route),        HostCall::Mark(row, "permit")};
    }

    demo::DemoService service_;
    InMemoryHost host_;
};

TEST_F(QueryWorkerTest, TwoRecordsFillTheRowInOrderAfterColourAndNotice) {
    Script("1901234567890",
           R"({"result_code":"0","order":{"carrier_code":"yunda"},"gtex_traces":[)"
           R"({"time":"2015-02-03 08:10:00","content":"【苏州公司】的派件员正在派件"},)"
           R"({"time":"2015-02-01 15:00:30","content":"【广州公司】的收件员已收件"}]})");
    host_.AppendRow("first row");
    const int row = host_.AppendRow("1901234567890");

    EXPECT_EQ(Run(row).kind, RowOutcome::Kind::Answered);

    const std::string t2 = "2015-02-03 08:10:00", c2 = Gbk("【苏州公司】的派件员正在派件");
    const std::string t1 = "2015-02-01 15:00:30", c1 = Gbk("【广州公司】的收件员已收件");
    const std::string carrier = Gbk("韵达快运");
    const std::string route = t2 + " " + c2 + Gbk("[换行]") + t1 + " " + c1 + Gbk("[换行]");
    std::vector<HostCall> expected = {
        HostCall::Get(row, 1),
        HostCall::Colour(row, kColourRed, kColourDefault),
        HostCall::Notice(Gbk("快递名称：韵达快运 快递单号：1901234567890\r\n") + t2 + " " + c2 +
                         "\r\n"),
    };
    const auto writes = Writes(row, carrier, t1, c1, t2, c2, Gbk("正在派件中"), route);
    expected.insert(expected.end(), writes.begin(), writes.end());
    EXPECT_EQ(host_.Calls(), expected);
    EXPECT_EQ(Cells(row), (std::vector<std::string>{"2", "1901234567890", carrier, t1, c1, t2, c2,
                                                    Gbk("正在派件中"), "", route}));
    EXPECT_EQ(host_.ColourOf(row), (RowColour{kColourRed, kColourDefault}));
}

struct SuccessCase {
    const char* name;
    std::string body;  // UTF-8
    std::vector<std::string> cells;  // columns 2-7 and 9, UTF-8
    std::vector<std::uint32_t> colours;  // SetRowColour calls, in order
};

TEST_F(QueryWorkerTest, AnswersMapToCells) {
    const SuccessCase cases[] = {
        {"result_code 0 as a number, one record, unknown carrier",
         R"({"result_code":0,"order":{"carrier_code":"debang"},)"
         R"("gtex_traces":[{"time":"T1","content":"快件已揽收"}]})",
         {"debang", "T1", "快件已揽收", "T1", "快件已揽收", "运输中", "T1 快件已揽收[换行]"},
         {kColourPurple}},
        {"no order",
         R"({"result_code":"0","gtex_traces":[{"time":"T1","content":"已签收"}]})",
         {"", "T1", "已签收", "T1", "已签收", "已签收", "T1 已签收[换行]"},
         {kColourBlue, kColourBlue}},
        {"order without carrier_code",
         R"({"result_code":"0","order":{},"gtex_traces":[{"time":"T1","content":"x"}]})",
         {"", "T1", "x", "T1", "x", "", "T1 x[换行]"},
         {}},
        {"empty traces",
         R"({"result_code":"0","order":{"carrier_code":"ems"},"gtex_traces":[]})",
         {"EMS", "", "", "", "", "", ""},
         {}},
        {"no traces",
         R"({"result_code":"0","order":{"carrier_code":"快捷"}})",
         {"百世汇通", "", "", "", "", "", ""},
         {}},
        {"traces not an array",
         R"({"result_code":"0","order":{"carrier_code":"zjs"},"gtex_traces":"none"})",
         {"宅急送", "", "", "", "", "", ""},
         {}},
        {"records without time or content",
         R"({"result_code":"0","order":{"carrier_code":"ems"},)"
         R"("gtex_traces":[{"content":"到达"},{"time":"T0"}]})",
         {"EMS", "T0", "", "", "到达", "运输中", " 到达[换行]T0 [换行]"},
         {kColourBlack}},
        {"a character GBK cannot hold",
         R"({"result_code":"0","order":{"carrier_code":"ems"},)"
         R"("gtex_traces":[{"time":"T1","content":"已妥投 📦"}]})",
         {"EMS", "T1", "已妥投 ??", "T1", "已妥投 ??", "已签收", "T1 已妥投 ??[换行]"},
         {kColourBlue}},
    };
    int row = 0;
    for (const SuccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string number = "N" + std::to_string(row);
        Script(number, c.body);
        host_.AppendRow(number);
        host_.ClearCalls();
        Run(row);

        std::vector<std::string> gbk;
        for (const std::string& cell : c.cells) gbk.push_back(Gbk(cell));
        std::vector<HostCall> expected = {HostCall::Get(row, 1)};
        for (const std::uint32_t colour : c.colours) {
            expected.push_back(HostCall::Colour(row, colour, kColourDefault));
        }
        const auto writes = Writes(row, gbk[0], gbk[1], gbk[2], gbk[3], gbk[4], gbk[5], gbk[6]);
        expected.insert(expected.end(), writes.begin(), writes.end());
        EXPECT_EQ(host_.Calls(), expected);
        if (c.colours.empty()) {
            EXPECT_FALSE(host_.ColourOf(row).has_value());
        }
        ++row;
    }
}

// Every failure ends the same way: the failure texts, black, column 9 kept.
// A failed row says 查询失败 in columns 2 and 7 and why in columns 3 to 6;
// "运单号已过期" only when the service answered that it knows no such number.
TEST_F(QueryWorkerTest, FailuresWriteTheReasonAndKeepTheRoute) {
    struct FailureCase {
        const char* name;
        std::string body;
        demo::Fault fault;
        const char* reason;
    };
    const FailureCase cases[] = {
        {"result_code 1", R"({"result_code":"1","message":"没有查询到此运单的信息"})",
         demo::Fault::None, "运单号已过期"},
        {"result_code 1 as a number", R"({"result_code":1})", demo::Fault::None, "运单号已过期"},
        {"service error with its message", R"({"result_code":"1001","message":"签名验证失败"})",
         demo::Fault::None, "接口错误：签名验证失败"},
        {"no result_code", R"({"order":{"carrier_code":"ems"},"gtex_traces":[]})",
         demo::Fault::None, "返回内容无法识别"},
        {"result_code 00", R"({"result_code":"00"})", demo::Fault::None, "接口错误：代码00"},
        {"empty body", "", demo::Fault::EmptyBody, "服务返回空内容"},
        {"HTML", "", demo::Fault::Html, "返回内容无法识别"},
        {"error status", "", demo::Fault::ErrorStatus, "服务返回HTTP 500"},
        {"cut body", R"({"result_code":"0","order":{"carrier_code":"ems"},"gtex_traces":[]})",
         demo::Fault::CutBody, "返回内容无法识别"},
    };
    const std::string failed = Gbk("查询失败");
    int row = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reason = Gbk(c.reason);
        const std::string number = "F" + std::to_string(row);
        Script(number, c.body, c.fault);
        host_.AppendRow(number);
        host_.SetCell(row, kColumnRoute, "T0 old route" + Gbk("[换行]"));
        host_.ClearCalls();
        const RowOutcome outcome = Run(row);
        // The service answered: no sign of an outage.
        EXPECT_EQ(outcome.kind, RowOutcome::Kind::Failed);
        EXPECT_EQ(outcome.reason, reason);
        EXPECT_EQ(host_.Calls(),
                  (std::vector<HostCall>{
                      HostCall::Get(row, 1), HostCall::Set(row, 2, failed),
                      HostCall::Set(row, 3, reason), HostCall::Set(row, 4, reason),
                      HostCall::Set(row, 5, reason), HostCall::Set(row, 6, reason),
                      HostCall::Set(row, 7, failed),
                      HostCall::Colour(row, kColourBlack, kColourDefault),
                      HostCall::Mark(row, "permit")}));
        EXPECT_EQ(host_.Cell(row, kColumnRoute), "T0 old route" + Gbk("[换行]"));
        ++row;
    }
}

TEST_F(QueryWorkerTest, UnreachableServiceIsAFailedQuery) {
    const RefusingPort refusing;
    host_.AppendRow("1901234567890");
    const RowOutcome outcome =
        Run(0, {"127.0.0.1:" + std::to_string(refusing.port()), kSign, kLogin});
    const std::string reason = Gbk("网络连接失败");
    EXPECT_EQ(outcome.kind, RowOutcome::Kind::Unreachable);
    EXPECT_EQ(outcome.reason, reason);
    EXPECT_EQ(Cells(0), (std::vector<std::string>{"1", "1901234567890", Gbk("查询失败"), reason,
                                                  reason, reason, reason, Gbk("查询失败"), "",
                                                  ""}));
    EXPECT_EQ(host_.Calls().back(), HostCall::Mark(0, "permit"));
}

TEST_F(QueryWorkerTest, WrongCredentialsSayWhatTheServiceSaid) {
    host_.AppendRow("1901234567890");
    Run(0, {service_.host(), kSign, "13800138001"});
    EXPECT_EQ(host_.Cell(0, kColumnStatus), Gbk("查询失败"));
    EXPECT_EQ(host_.Cell(0, kColumnLastContent), Gbk("接口错误：签名验证失败"));
}

TEST_F(QueryWorkerTest, AServiceThatNeverAnswersIsATimeOut) {
    const WebRequestTimeouts saved = GetWebRequestTimeouts();
    SetWebRequestTimeouts({2000, 30, 1});
    Script("1901234567890", "", demo::Fault::Hang);
    host_.AppendRow("1901234567890");
    EXPECT_EQ(Run(0).kind, RowOutcome::Kind::Unreachable);
    SetWebRequestTimeouts(saved);
    EXPECT_EQ(host_.Cell(0, kColumnLastContent), Gbk("服务无响应（超时）"));
    EXPECT_EQ(host_.Cell(0, kColumnStatus), Gbk("查询失败"));
}

// The service sees an ordinary number exactly as the request shape writes
// it, and a hostile one as one intact gtex_bill_code value.
TEST_F(QueryWorkerTest, NumbersReachTheServiceIntact) {
    const std::vector<std::string> numbers = {"1901234567890", "12\"34", "A&gtex_sign=1#x% y",
                                              "back\\slash"};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        Script(numbers[i], R"({"result_code":"0","order":{"carrier_code":"ems"},)"
                           R"("gtex_traces":[{"time":"T","content":"已妥投"}]})");
        host_.AppendRow(numbers[i]);
        Run(static_cast<int>(i));
        EXPECT_EQ(host_.Cell(static_cast<int>(i), kColumnStatus), Gbk("已签收")) << numbers[i];
    }
    ASSERT_TRUE(service_.waitForFinished(numbers.size(), 30s));
    const std::vector<demo::RequestRecord> requests = service_.requests();
    ASSERT_EQ(requests.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_TRUE(requests[i].validShape) << requests[i].target;
        EXPECT_EQ(requests[i].number, numbers[i]);
    }
    EXPECT_EQ(requests[0].target,
              "/gt_open/query/order/query.action?gtex_type=json"
              "&gtex_sign=0123456789ABCDEF0123456789ABCDEF&gtex_user_login=13800138000"
              "&gtex_method=getOrderByBillCode&timestamp=2015-02-01%2015:00:30"
              "&gtex_params=%7B\"gtex_bill_code\":\"1901234567890\"%7D");
}

// What a row should hold after the service answered `number` with its
// synthetic trace.
std::vector<std::string> ExpectedRow(const std::string& number, int row) {
    const demo::DemoTrace trace = demo::SyntheticTrace(number);
    std::vector<std::string> cells(kColumnCount);
    cells[0] = std::to_string(row + 1);
    cells[1] = number;
    if (!trace.known) {
        cells[2] = cells[7] = Gbk("查询失败");
        cells[3] = cells[4] = cells[5] = cells[6] = Gbk("运单号已过期");
        return cells;
    }
    cells[2] = CarrierTable::DisplayName(Gbk(trace.carrierCode));
    if (trace.records.empty()) return cells;
    cells[3] = Gbk(trace.records.back().time);
    cells[4] = Gbk(trace.records.back().content);
    cells[5] = Gbk(trace.records.front().time);
    cells[6] = Gbk(trace.records.front().content);
    cells[7] = Gbk(demo::DemoScenarios()[trace.scenario].status);
    for (const demo::DemoTraceRecord& record : trace.records) {
        cells[9] += Gbk(record.time + " " + record.content + "[换行]");
    }
    return cells;
}

// Five workers on one host at once, as a batch run holds them: each row
// gets its own answer, in the fixed order, and each permit comes back once,
// after the row's last write.
TEST_F(QueryWorkerTest, FiveWorkersAtOnceOnOneHost) {
    demo::DemoServiceOptions options;
    options.latency = 20ms;
    options.jitter = 30ms;
    demo::DemoService slow(options);
    ASSERT_TRUE(slow.start());
    const ServiceSettings settings{slow.host(), kSign, kLogin};

    std::vector<std::string> numbers = demo::DemoNumbers();
    for (int i = 0; numbers.size() < 15; ++i) numbers.push_back("7" + std::to_string(i));
    for (const std::string& number : numbers) host_.AppendRow(number);

    std::atomic<int> released{0};
    for (std::size_t first = 0; first < numbers.size(); first += 5) {
        std::vector<std::thread> workers;
        for (std::size_t row = first; row < first + 5 && row < numbers.size(); ++row) {
            const int index = static_cast<int>(row);
            workers.emplace_back(QueryWorker, std::ref(host_), settings, index,
                                 [this, index, &released] {
                                     host_.RecordMark(index, "permit");
                                     ++released;
                                 });
        }
        for (std::thread& worker : workers) worker.join();
    }
    EXPECT_EQ(released.load(), static_cast<int>(numbers.size()));
    EXPECT_LE(slow.maxInFlight(), 5);

    for (std::size_t r = 0; r < numbers.size(); ++r) {
        const int row = static_cast<int>(r);
        SCOPED_TRACE(numbers[r]);
        EXPECT_EQ(Cells(row), ExpectedRow(numbers[r], row));
        // Per row: the read, the colours, then the writes and the permit.
        std::vector<HostCall> calls = host_.CallsForRow(row);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), HostCall::Get(row, 1));
        std::vector<int> columns;
        bool wroteCell = false;
        for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
            if (calls[i].kind == HostCall::Kind::SetCell) {
                columns.push_back(calls[i].column);
                wroteCell = true;
            } else {
                EXPECT_EQ(calls[i].kind, HostCall::Kind::SetRowColour);
                // Colours come before any write on success; after them on failure.
                EXPECT_EQ(wroteCell, !demo::SyntheticTrace(numbers[r]).known);
            }
        }
        EXPECT_EQ(calls.back(), HostCall::Mark(row, "permit"));
        if (demo::SyntheticTrace(numbers[r]).known) {
            EXPECT_EQ(columns, (std::vector<int>{3, 4, 5, 2, 6, 7, 9}));
        } else {
            EXPECT_EQ(columns, (std::vector<int>{2, 3, 4, 5, 6, 7}));
        }
    }
}

}  // namespace
}  // namespace quillo::engine

namespace quillo::engine {
namespace {

// The demo service's extended wordings through the worker: with the switch
// off the row is written as the status rules alone decide it (no status, the
// colour untouched, no notice); with it on the extended status, its colour
// and, for a notice status, one arrival notice; an exception (签收异常, 拒绝签收,
// 退回) one exception notice and never an arrival notice.
TEST(ExtendedStatusWorkerTest, SwitchOffLeavesTheRowAsBeforeSwitchOnClassifies) {
    demo::DemoServiceOptions options;
    options.extendedWordings = true;
    demo::DemoService service(options);
    ASSERT_TRUE(service.start());
    ServiceSettings settings{service.host(), kSign, kLogin};
    static const std::set<std::string> kNoticeStatuses = {"待取件", "正在派件中"};
    static const std::set<std::string> kExceptions = {"签收异常", "拒绝签收", "退回"};

    for (const std::string& number : demo::ExtendedDemoNumbers()) {
        SCOPED_TRACE(number);
        const demo::DemoTrace trace = demo::ExtendedTrace(number);
        const demo::DemoScenario& scenario = demo::ExtendedDemoScenarios()[trace.scenario];
        for (const bool on : {false, true}) {
            settings.extendedStatus = on;
            InMemoryHost host;
            const int row = host.AppendRow(number);
            std::thread(QueryWorker, std::ref(host), settings, row, [] {}).join();

            EXPECT_EQ(host.Cell(row, kColumnLastContent), Gbk(trace.records.front().content));
            EXPECT_EQ(host.Cell(row, kColumnStatus), on ? Gbk(scenario.status) : "");
            if (on) {
                EXPECT_EQ(host.ColourOf(row), (RowColour{*scenario.colour, kColourDefault}));
            } else {
                EXPECT_FALSE(host.ColourOf(row).has_value());
            }
            const bool notice = on && kNoticeStatuses.count(scenario.status) > 0;
            EXPECT_EQ(host.ArrivalNotices().empty(), !notice) << scenario.status;
            const bool exception = on && kExceptions.count(scenario.status) > 0;
            EXPECT_EQ(host.ExceptionNotices().empty(), !exception) << scenario.status;
        }
    }
}

// Without extended wordings a "KZ" number gets its ordinary synthetic answer.
TEST(ExtendedStatusWorkerTest, ExtendedWordingsAreOptIn) {
    demo::DemoService service;
    ASSERT_TRUE(service.start());
    const std::string number = demo::ExtendedDemoNumbers().front();
    InMemoryHost host;
    const int row = host.AppendRow(number);
    std::thread(QueryWorker, std::ref(host), ServiceSettings{service.host(), kSign, kLogin}, row,
                [] {})
        .join();
    EXPECT_EQ(host.Cell(row, kColumnLastContent), ExpectedRow(number, row)[kColumnLastContent]);
}

}  // namespace
}  // namespace quillo::engine

namespace quillo::engine {
namespace {

// A known misread of the status rules through the worker: with the switch off
// the row shows what they give, with it on the corrected status and colour.
TEST(ExtendedStatusWorkerTest, SwitchOnCorrectsAKnownMisreadSwitchOffKeepsIt) {
    demo::DemoService service;
    ASSERT_TRUE(service.start());
    const std::string number = "7700000000023";
    demo::DemoTrace trace;
    trace.carrierCode = "zhongtong";
    trace.records = {
        {"2024-03-02 09:00:00", "由于收件人不在，暂时未投递成功，请联系快递员预约签收"},
        {"2024-03-01 08:00:00", "已揽收"}};
    service.script(number, demo::ScriptedAnswer{200, demo::AnswerBody(number, trace)});
    ServiceSettings settings{service.host(), kSign, kLogin};
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        settings.extendedStatus = on;
        InMemoryHost host;
        const int row = host.AppendRow(number);
        std::thread(QueryWorker, std::ref(host), settings, row, [] {}).join();
        EXPECT_EQ(host.Cell(row, kColumnStatus), Gbk(on ? "签收异常" : "已签收"));
        // Corrected to an exception: its own colour and an exception notice.
        EXPECT_EQ(host.ColourOf(row),
                  (RowColour{on ? kColourException : kColourBlue, kColourDefault}));
        EXPECT_EQ(host.ArrivalNotices(), "");
        EXPECT_EQ(host.ExceptionNotices().empty(), !on);
    }
}

}  // namespace
}  // namespace quillo::engine
