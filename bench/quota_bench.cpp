// What a list costs in queries on 快递100 and 快递鸟: a list queried twice,
// an hour apart, with a share of it signed for after the first run. Prints
// the queries (and recognitions) each run spent against the demo service.
//
// Usage: quota_bench [numbers] [signed percent]   (defaults 300 and 40)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "batch_gui_thread.h"
#include "courier_wires.h"
#include "demo_service.h"
#include "engine/batch_run.h"
#include "engine/in_memory_host.h"
#include "engine/services/query_ledger.h"
#include "text/gbk_text.h"

namespace {

using namespace quillo;
using namespace quillo::engine;

class ListRows : public InMemoryHost {
public:
    ParcelHints HintsFor(const std::string& number) override {
        std::lock_guard lock(mutex_);
        return hints_[number];
    }
    void RememberCarrier(const std::string& number, const std::string& carrier) override {
        std::lock_guard lock(mutex_);
        hints_[number].carrier = carrier;
    }

private:
    std::mutex mutex_;
    std::map<std::string, ParcelHints> hints_;
};

class Host : public BatchHost {
public:
    explicit Host(ListRows& rows) : rows_(rows) {}
    void Invoke(const std::function<void()>& call) override { gui_.Run(call); }
    QueryHost& Rows() override { return rows_; }
    std::string SelectorText() override { return text::Gbk("接口一"); }
    void SetAutoQueryTimerPeriod(int) override {}
    bool AutoQueryTicked() override { return false; }
    void ResetAutoQueryCountdown() override {}
    void SetProgressMaximum(int) override {}
    void SetProgressPosition(int) override {}
    void ClearArrivalNotices() override {}
    void ShowBalloon(const std::string&, const std::string& text, int) override {
        std::lock_guard lock(mutex_);
        last_ = text::GbkToUtf8(text);
        ++balloons_;
    }
    ServiceSettings ReadServiceSettings() override { return settings; }
    int Balloons() {
        std::lock_guard lock(mutex_);
        return balloons_;
    }
    std::string Last() {
        std::lock_guard lock(mutex_);
        return last_;
    }
    ServiceSettings settings;

private:
    ListRows& rows_;
    testing::GuiThread gui_;
    std::mutex mutex_;
    int balloons_ = 0;
    std::string last_;
};

QueryLedger::Clock::time_point g_now;
QueryLedger::Clock::time_point Now() { return g_now; }

void RunOnce(Host& host, BatchRun& run) {
    const int before = host.Balloons();
    host.Invoke([&] { run.StartBatchRun(); });
    while (host.Balloons() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    BatchRun::WaitForIdleForTesting(std::chrono::minutes(5));
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 300;
    const int signedPercent = argc > 2 ? std::atoi(argv[2]) : 40;
    for (const ServiceKind kind : {ServiceKind::Kuaidi100, ServiceKind::Kdniao}) {
        demo::DemoService service;
        service.start();
        QueryLedger::Instance().ResetForTesting();
        // Ten in the morning, so the runs stay within one local day.
        {
            const std::time_t t = QueryLedger::Clock::to_time_t(QueryLedger::Clock::now());
            std::tm local{};
            localtime_r(&t, &local);
            local.tm_hour = 10;
            local.tm_min = 0;
            local.tm_sec = 0;
            g_now = QueryLedger::Clock::from_time_t(std::mktime(&local));
        }
        QueryLedger::Instance().SetClockForTesting(&Now);

        // The first `signed` numbers are signed for by the second run (a
        // state 301 / 3 number); the others stay in transit (1002 / 2).
        const int signedCount = count * signedPercent / 100;
        ListRows rows;
        for (int i = 0; i < count; ++i) {
            char number[32];
            const bool isSigned = i < signedCount;
            const int state = kind == ServiceKind::Kuaidi100 ? (isSigned ? 301 : 1002)
                                                             : (isSigned ? 3 : 2);
            std::snprintf(number, sizeof number, "QL%04d%06d", state, i);
            rows.AppendRow(number);
        }
        Host host(rows);
        host.settings.kind = kind;
        host.settings.k100Customer = demo::kK100Customer;
        host.settings.k100Key = demo::kK100Key;
        host.settings.k100Url = service.k100QueryUrl();
        host.settings.k100AutoUrl = service.k100AutoUrl();
        host.settings.kdnId = demo::kKdnId;
        host.settings.kdnKey = demo::kKdnKey;
        host.settings.kdnUrl = service.kdnUrl();
        BatchRun run(host);
        host.Invoke([&] { run.SetStartSpacingForTesting(std::chrono::milliseconds(2)); });

        RunOnce(host, run);
        const int firstQueries = service.courierQueries();
        const int firstRecognitions = service.courierRecognitions();
        g_now += std::chrono::minutes(60);
        RunOnce(host, run);
        const int secondQueries = service.courierQueries() - firstQueries;
        const int secondRecognitions = service.courierRecognitions() - firstRecognitions;
        // And a third try only half an hour later.
        g_now += std::chrono::minutes(30);
        RunOnce(host, run);
        const int thirdQueries = service.courierQueries() - firstQueries - secondQueries;

        std::printf("%s: %d numbers, %d%% signed after run 1\n",
                    kind == ServiceKind::Kuaidi100 ? "kuaidi100" : "kdniao", count,
                    signedPercent);
        std::printf("  run 1: %d queries, %d recognitions\n", firstQueries, firstRecognitions);
        std::printf("  run 2 (+60 min): %d queries, %d recognitions\n", secondQueries,
                    secondRecognitions);
        std::printf("  run 3 (+30 min more): %d queries; end notice: %s\n", thirdQueries,
                    host.Last().c_str());
        std::printf("  total queries: %d; counted today: %d\n",
                    firstQueries + secondQueries + thirdQueries,
                    QueryLedger::Instance().Today(kind));
        host.Invoke([&] { run.StopBatchRun(); });
        BatchRun::WaitForIdleForTesting(std::chrono::minutes(1));
        QueryLedger::Instance().SetClockForTesting(nullptr);
    }
    return 0;
}
