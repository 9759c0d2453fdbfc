#include "demo_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demo_trace.h"
#include "engine/in_memory_host.h"
#include "engine/status_rules.h"
#include "text/gbk_text.h"
#include "tracking_request.h"

namespace quillo::demo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSign = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kLogin = "13800138000";

std::string Target(const std::string& numberOnWire, const std::string& sign = kSign,
                   const std::string& login = kLogin) {
    return "/gt_open/query/order/query.action?gtex_type=json&gtex_sign=" + sign +
           "&gtex_user_login=" + login +
           "&gtex_method=getOrderByBillCode&timestamp=2015-02-01%2015:00:30"
           "&gtex_params=%7B\"gtex_bill_code\":\"" +
           numberOnWire + "\"%7D";
}

struct RawAnswer {
    bool connected = false;
    bool closed = false;  // the server closed the connection before the time-out
    std::string bytes;    // everything received
    int Status() const {
        return bytes.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(bytes.c_str() + 9) : 0;
    }
    std::string Header(const std::string& name) const {
        const std::size_t at = bytes.find("\r\n" + name + ": ");
        if (at == std::string::npos) return {};
        const std::size_t start = at + name.size() + 4;
        return bytes.substr(start, bytes.find("\r\n", start) - start);
    }
    std::string Body() const {
        const std::size_t end = bytes.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : bytes.substr(end + 4);
    }
};

// Sends one request exactly as given and reads until the server closes the
// connection or `timeout` passes.
RawAnswer RawRequest(int port, const std::string& method, const std::string& target,
                     std::chrono::milliseconds timeout = 30s) {
    RawAnswer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return answer;
    }
    answer.connected = true;
    const std::string request = method + " " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
                                "Content-Length: 0\r\n\r\n";
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            answer.closed = true;
            break;
        }
        answer.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

TEST(TrackingRequestTest, ChecksTheShapeOfTheRequest) {
    struct Case {
        const char* name;
        std::string method;
        std::string target;
        bool valid;
        std::string number;
    };
    const std::string good = Target("1901234567890");
    const Case cases[] = {
        {"ordinary", "POST", good, true, "1901234567890"},
        {"escaped hostile number", "POST", Target("A%26B%23C%25D%20E%5C%22F"), true,
         "A&B#C%D E\"F"},
        {"GET", "GET", good, false, ""},
        {"wrong path", "POST", "/gt_open/query.action" + good.substr(good.find('?')), false, ""},
        {"no query", "POST", "/gt_open/query/order/query.action", false, ""},
        {"wrong sign", "POST", Target("1", "0123456789ABCDEF0123456789ABCDEE"), false, ""},
        {"wrong login", "POST", Target("1", kSign, "13800138001"), false, ""},
        {"keys out of order", "POST",
         "/gt_open/query/order/query.action?gtex_sign=" + std::string(kSign) +
             "&gtex_type=json&gtex_user_login=13800138000&gtex_method=getOrderByBillCode"
             "&timestamp=2015-02-01%2015:00:30&gtex_params=%7B\"gtex_bill_code\":\"1\"%7D",
         false, ""},
        {"other method", "POST",
         "/gt_open/query/order/query.action?gtex_type=json&gtex_sign=" + std::string(kSign) +
             "&gtex_user_login=13800138000&gtex_method=getOrder"
             "&timestamp=2015-02-01%2015:00:30&gtex_params=%7B\"gtex_bill_code\":\"1\"%7D",
         false, ""},
        {"current time", "POST",
         "/gt_open/query/order/query.action?gtex_type=json&gtex_sign=" + std::string(kSign) +
             "&gtex_user_login=13800138000&gtex_method=getOrderByBillCode"
             "&timestamp=2024-05-01%2010:00:00&gtex_params=%7B\"gtex_bill_code\":\"1\"%7D",
         false, ""},
        {"extra key", "POST", good + "&x=1", false, ""},
        {"raw quote in number", "POST", Target("12\"34"), false, ""},
        {"raw ampersand in number", "POST", Target("12&34"), false, ""},
        {"number not a string", "POST",
         good.substr(0, good.find("gtex_params=")) + "gtex_params=%7B\"gtex_bill_code\":12%7D",
         false, ""},
        {"second member", "POST",
         good.substr(0, good.find("gtex_params=")) +
             "gtex_params=%7B\"gtex_bill_code\":\"1\",\"x\":1%7D",
         false, ""},
    };
    for (const Case& c : cases) {
        const TrackingRequest request = CheckTrackingRequest(c.method, c.target, kSign, kLogin);
        EXPECT_EQ(request.valid, c.valid) << c.name;
        EXPECT_EQ(request.number, c.number) << c.name;
        if (!c.valid) {
            EXPECT_NE(request.errorCode, 0) << c.name;
            EXPECT_FALSE(request.message.empty()) << c.name;
        }
    }
}

TEST(DemoTraceTest, SameNumberSameAnswerAndEveryKindOccurs) {
    std::set<int> scenarios;
    std::set<std::string> carriers;
    std::set<std::size_t> counts;
    bool unknown = false, numeric = false, text = false, unencodable = false;
    for (int i = 0; i < 3000; ++i) {
        const std::string number = "7" + std::to_string(100000000000LL + i * 104729LL);
        const DemoTrace trace = SyntheticTrace(number);
        const DemoTrace again = SyntheticTrace(number);
        ASSERT_EQ(AnswerBody(number, trace), AnswerBody(number, again)) << number;
        (trace.resultCodeAsNumber ? numeric : text) = true;
        if (!trace.known) {
            unknown = true;
            continue;
        }
        carriers.insert(trace.carrierCode);
        counts.insert(trace.records.size());
        if (!trace.records.empty()) scenarios.insert(trace.scenario);
        for (std::size_t r = 0; r < trace.records.size(); ++r) {
            if (r > 0) {
                EXPECT_GT(trace.records[r - 1].time, trace.records[r].time) << number;
            }
            if (text::Utf8ToGbk(trace.records[r].content).find('?') != std::string::npos) {
                unencodable = true;
            }
        }
    }
    EXPECT_EQ(scenarios.size(), DemoScenarios().size());
    EXPECT_EQ(carriers.size(), DemoCarrierCodes().size());
    EXPECT_EQ(counts, (std::set<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(unknown && numeric && text && unencodable);
}

// Every latest scan the service invents gives the status and colour its
// scenario promises, whatever places and names fill it.
TEST(DemoTraceTest, LatestScanGivesTheScenarioStatusAndColour) {
    std::set<std::pair<std::string, std::uint32_t>> seen;
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string number = std::to_string(5000000000000LL + i * 7919LL);
        const DemoTrace trace = SyntheticTrace(number);
        if (trace.records.empty()) continue;
        const DemoScenario& scenario = DemoScenarios()[trace.scenario];
        engine::InMemoryHost host;
        host.AppendRow(number);
        const std::string content = text::Utf8ToGbk(trace.records.front().content);
        const std::string status =
            engine::StatusRules::Apply(host, engine::StatusInput{0, content, "t", number, "c"});
        ASSERT_EQ(status, text::Gbk(scenario.status)) << trace.records.front().content;
        const auto colour = host.ColourOf(0);
        ASSERT_EQ(colour.has_value(), scenario.colour.has_value()) << trace.records.front().content;
        if (colour) {
            ASSERT_EQ(colour->text, *scenario.colour) << trace.records.front().content;
            seen.insert({scenario.status, colour->text});
        }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
    // 已签收 blue, 拒绝签收, 运输中 black and purple, 已到达最后网点,
    // 已到达最后目的网点, 正在派件中, 签收异常.
    EXPECT_EQ(seen.size(), 8u);
}

TEST(DemoTraceTest, DemoNumbersCoverEveryStatusAndOneUnknown) {
    const std::vector<std::string> numbers = DemoNumbers();
    EXPECT_EQ(numbers, DemoNumbers());
    std::set<std::pair<std::string, std::uint32_t>> kinds;
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        const DemoTrace trace = SyntheticTrace(numbers[i]);
        ASSERT_TRUE(trace.known);
        ASSERT_GE(trace.records.size(), 2u);
        const DemoScenario& scenario = DemoScenarios()[trace.scenario];
        kinds.insert({scenario.status, scenario.colour.value_or(0xFFFFFFFF)});
    }
    EXPECT_EQ(kinds.size(), numbers.size() - 1);
    EXPECT_EQ(kinds.size(), 9u);  // eight coloured statuses and "no rule holds"
    EXPECT_FALSE(SyntheticTrace(numbers.back()).known);
}

class DemoServiceTest : public ::testing::Test {
protected:
    void Start(DemoServiceOptions options = {}) {
        service_ = std::make_unique<DemoService>(std::move(options));
        ASSERT_TRUE(service_->start());
        ASSERT_GT(service_->port(), 0);
    }
    RawAnswer Post(const std::string& numberOnWire, std::chrono::milliseconds timeout = 30s) {
        return RawRequest(service_->port(), "POST", Target(numberOnWire), timeout);
    }
    std::unique_ptr<DemoService> service_;
};

TEST_F(DemoServiceTest, AnswersTheSyntheticTraceAndRecordsTheRequest) {
    Start();
    const RawAnswer answer = Post("1901234567890");
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.Status(), 200);
    EXPECT_EQ(answer.Body(), AnswerBody("1901234567890", SyntheticTrace("1901234567890")));

    const RawAnswer wrong = RawRequest(service_->port(), "POST", Target("1", "X"));
    EXPECT_EQ(wrong.Status(), 200);
    EXPECT_NE(wrong.Body().find("\"result_code\":\"1001\""), std::string::npos) << wrong.Body();

    ASSERT_TRUE(service_->waitForFinished(2, 30s));
    const std::vector<RequestRecord> records = service_->requests();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].number, "1901234567890");
    EXPECT_EQ(records[0].target, Target("1901234567890"));
    EXPECT_TRUE(records[0].validShape);
    EXPECT_TRUE(records[0].done);
    EXPECT_LE(records[0].arrived, records[0].finished);
    EXPECT_FALSE(records[1].validShape);
    EXPECT_EQ(service_->maxInFlight(), 1);
}

TEST_F(DemoServiceTest, ScriptedAnswerReplacesTheSyntheticOne) {
    Start();
    ScriptedAnswer scripted;
    scripted.status = 202;
    scripted.body = "{\"result_code\":\"7\"}";
    scripted.contentType = "text/plain";
    scripted.delay = 50ms;
    service_->script("42", scripted);
    const RawAnswer answer = Post("42");
    EXPECT_EQ(answer.Status(), 202);
    EXPECT_EQ(answer.Body(), scripted.body);
    EXPECT_EQ(answer.Header("Content-Type"), "text/plain");
    ASSERT_TRUE(service_->waitForFinished(1, 30s));
    EXPECT_GE(service_->requests()[0].finished - service_->requests()[0].arrived, 50ms);

    service_->clearScripts();
    EXPECT_EQ(Post("42").Body(), AnswerBody("42", SyntheticTrace("42")));
}

TEST_F(DemoServiceTest, FaultsMisbehaveAsAsked) {
    const std::string number = "1901234567890";
    const std::string whole = AnswerBody(number, SyntheticTrace(number));
    struct Case {
        Fault fault;
        int status;
        bool bodyIsWhole;
    };
    for (const Case c : {Case{Fault::ErrorStatus, 502, false}, Case{Fault::Html, 200, false},
                         Case{Fault::EmptyBody, 200, false}, Case{Fault::CutBody, 200, false},
                         Case{Fault::SlowBody, 200, true}}) {
        DemoServiceOptions options;
        options.fault = c.fault;
        options.errorStatus = 502;
        options.slowBodyDuration = 300ms;
        Start(options);
        const RawAnswer answer = Post(number);
        SCOPED_TRACE(static_cast<int>(c.fault));
        EXPECT_TRUE(answer.closed);
        EXPECT_EQ(answer.Status(), c.status);
        EXPECT_EQ(answer.Body() == whole, c.bodyIsWhole);
        ASSERT_TRUE(service_->waitForFinished(1, 30s));
        switch (c.fault) {
            case Fault::ErrorStatus:
            case Fault::Html:
                EXPECT_NE(answer.Body().find("<html"), std::string::npos);
                break;
            case Fault::EmptyBody:
                EXPECT_EQ(answer.Body(), "");
                EXPECT_EQ(answer.Header("Content-Length"), "0");
                break;
            case Fault::CutBody:
                EXPECT_EQ(answer.Header("Content-Length"), std::to_string(whole.size()));
                EXPECT_EQ(answer.Body(), whole.substr(0, whole.size() / 2));
                break;
            case Fault::SlowBody:
                EXPECT_GE(service_->requests()[0].finished - service_->requests()[0].arrived,
                          300ms);
                break;
            default:
                break;
        }
        service_->stop();
    }
}

TEST_F(DemoServiceTest, FaultPercentHitsOnlySomeNumbers) {
    DemoServiceOptions options;
    options.fault = Fault::EmptyBody;
    options.faultPercent = 50;
    Start(options);
    int empty = 0;
    for (int i = 0; i < 20; ++i) {
        if (Post(std::to_string(1000 + i)).Body().empty()) ++empty;
    }
    EXPECT_GT(empty, 0);
    EXPECT_LT(empty, 20);
}

// Hanging requests hold their connections until stop, which releases them
// and returns; five at once are all in flight together.
TEST_F(DemoServiceTest, HangingRequestsAreCountedInFlightAndStopReleasesThem) {
    DemoServiceOptions options;
    options.fault = Fault::Hang;
    Start(options);
    std::vector<std::future<RawAnswer>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::async(std::launch::async, [this, i] {
            return RawRequest(service_->port(), "POST", Target(std::to_string(i)), 60s);
        }));
    }
    ASSERT_TRUE(service_->waitForRequests(5, 30s));
    EXPECT_EQ(service_->inFlight(), 5);
    EXPECT_EQ(service_->maxInFlight(), 5);
    for (const RequestRecord& record : service_->requests()) {
        EXPECT_FALSE(record.done);
    }

    auto stopped = std::async(std::launch::async, [this] { service_->stop(); });
    ASSERT_EQ(stopped.wait_for(30s), std::future_status::ready);
    for (auto& client : clients) {
        ASSERT_EQ(client.wait_for(30s), std::future_status::ready);
        const RawAnswer answer = client.get();
        EXPECT_TRUE(answer.closed);
        EXPECT_NE(answer.Status(), 200);
    }
    EXPECT_EQ(service_->inFlight(), 0);
}

TEST_F(DemoServiceTest, StopEndsASlowBodyEarly) {
    DemoServiceOptions options;
    options.fault = Fault::SlowBody;
    options.slowBodyDuration = 600s;
    Start(options);
    auto client = std::async(std::launch::async, [this] { return Post("5", 600s); });
    ASSERT_TRUE(service_->waitForRequests(1, 30s));
    auto stopped = std::async(std::launch::async, [this] { service_->stop(); });
    ASSERT_EQ(stopped.wait_for(30s), std::future_status::ready);
    ASSERT_EQ(client.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(client.get().closed);
}

}  // namespace
}  // namespace quillo::demo
