// One batch run of N rows against the loopback tracking service, at a few
// answer latencies. The floor is the time no run can beat: the N-th start
// comes after N waits of 200 ms and its answer takes the latency. Prints the
// wall time, the floor and their ratio; it asserts nothing.
//
//   batch_run_bench [rows] [latency ms ...]      default: 50 rows, 0 and 1000 ms
//
// With "signed" first it measures the saving of "已签收的不再查询" instead: a
// full run of a list whose given share is signed for, then a re-run that
// skips those rows; prints both times and their ratio.
//
//   batch_run_bench signed [rows] [percent signed] [latency ms]   default: 500 60 300
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "batch_gui_thread.h"
#include "demo_service.h"
#include "demo_trace.h"
#include "engine/batch_run.h"
#include "engine/in_memory_host.h"
#include "engine/waybill_columns.h"
#include "engine/web/web_request.h"
#include "text/gbk_text.h"

namespace {

using namespace quillo;
using Clock = std::chrono::steady_clock;

// The window side: calls served on a GUI thread of its own; only the balloon
// and the progress are kept.
class BenchHost : public engine::BatchHost {
public:
    explicit BenchHost(engine::ServiceSettings settings) : settings_(std::move(settings)) {}

    void Invoke(const std::function<void()>& call) override { gui_.Run(call); }
    engine::QueryHost& Rows() override { return rows_; }
    std::string SelectorText() override { return text::Gbk("接口一"); }
    void SetAutoQueryTimerPeriod(int) override {}
    bool AutoQueryTicked() override { return false; }
    void ResetAutoQueryCountdown() override {}
    void SetProgressMaximum(int) override {}
    void SetProgressPosition(int) override {}
    void ClearArrivalNotices() override {}
    void ShowBalloon(const std::string&, const std::string&, int) override {
        std::lock_guard lock(mutex_);
        done_ = true;
        doneChanged_.notify_all();
    }
    engine::ServiceSettings ReadServiceSettings() override { return settings_; }
    // As the window does with "已签收的不再查询" on.
    bool SkipsRow(int row) override {
        return skipSigned && rows_.Cell(row, engine::kColumnStatus) ==
                                 engine::TrackStatus().signedFor;
    }
    bool skipSigned = false;

    engine::InMemoryHost& Table() { return rows_; }
    void OnGui(const std::function<void()>& call) { gui_.Run(call); }
    void WaitForBalloon() {
        std::unique_lock lock(mutex_);
        doneChanged_.wait(lock, [this] { return done_; });
        done_ = false;
    }

private:
    engine::ServiceSettings settings_;
    std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    engine::InMemoryHost rows_;
    engine::testing::GuiThread gui_;
};

struct Figures {
    double wallSeconds = 0;
    double floorSeconds = 0;
    int maxInFlight = 0;
    int answered = 0;
    int notFound = 0;  // rows the service does not know ("查询失败")
};

Figures RunOnce(int rows, std::chrono::milliseconds latency) {
    demo::DemoServiceOptions options;
    options.latency = latency;
    demo::DemoService service(options);
    if (!service.start()) {
        std::fprintf(stderr, "the demo service could not start\n");
        std::exit(1);
    }
    BenchHost host({service.host(), options.sign, options.login});
    for (int i = 0; i < rows; ++i) {
        host.Table().AppendRow("YT" + std::to_string(7'000'000'000LL + i));
    }

    std::unique_ptr<engine::BatchRun> run;
    Clock::time_point begin;
    host.OnGui([&] {
        run = std::make_unique<engine::BatchRun>(host);
        begin = Clock::now();
        run->StartBatchRun();
    });
    host.WaitForBalloon();
    const auto end = Clock::now();
    host.OnGui([&] { run.reset(); });
    engine::BatchRun::WaitForIdleForTesting(std::chrono::minutes(10));

    Figures figures;
    figures.wallSeconds = std::chrono::duration<double>(end - begin).count();
    figures.floorSeconds = rows * 0.2 + latency.count() / 1000.0;
    figures.maxInFlight = service.maxInFlight();
    const std::string failed = engine::TrackStatus().queryFailed;
    for (int i = 0; i < rows; ++i) {
        if (host.Table().Cell(i, engine::kColumnStatus) == failed) ++figures.notFound;
    }
    for (const demo::RequestRecord& request : service.requests()) {
        if (request.done) ++figures.answered;
    }
    return figures;
}

double TimedRun(BenchHost& host) {
    std::unique_ptr<engine::BatchRun> run;
    Clock::time_point begin;
    host.OnGui([&] {
        run = std::make_unique<engine::BatchRun>(host);
        begin = Clock::now();
        run->StartBatchRun();
    });
    host.WaitForBalloon();
    const auto end = Clock::now();
    host.OnGui([&] { run.reset(); });
    engine::BatchRun::WaitForIdleForTesting(std::chrono::minutes(10));
    return std::chrono::duration<double>(end - begin).count();
}

int SignedRerun(int rows, int percentSigned, int latency) {
    demo::DemoServiceOptions options;
    options.latency = std::chrono::milliseconds(latency);
    demo::DemoService service(options);
    if (!service.start()) {
        std::fprintf(stderr, "the demo service could not start\n");
        return 1;
    }
    BenchHost host({service.host(), options.sign, options.login});
    for (int i = 0; i < rows; ++i) {
        const std::string number = "YT" + std::to_string(7'000'000'000LL + i);
        host.Table().AppendRow(number);
        demo::DemoTrace trace;
        trace.carrierCode = "yuantong";
        const bool signedFor = i * 100 < rows * percentSigned;
        trace.records = {{"2024-03-02 09:00:00", signedFor ? "已签收，签收人：本人" : "快件已发往 北京"},
                         {"2024-03-01 08:00:00", "已揽收"}};
        service.script(number, demo::ScriptedAnswer{200, demo::AnswerBody(number, trace)});
    }
    const double full = TimedRun(host);
    const size_t fullRequests = service.requests().size();
    host.skipSigned = true;
    const double rerun = TimedRun(host);
    const size_t rerunRequests = service.requests().size() - fullRequests;
    std::printf("%d rows, %d %% signed for, latency %d ms\n", rows, percentSigned, latency);
    std::printf("full run   %8.3f s, %zu requests\n", full, fullRequests);
    std::printf("re-run     %8.3f s, %zu requests (signed-for rows skipped)\n", rerun,
                rerunRequests);
    std::printf("ratio      %8.3f\n", rerun / full);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "signed") {
        engine::InitWebRequests();
        return SignedRerun(argc > 2 ? std::atoi(argv[2]) : 500, argc > 3 ? std::atoi(argv[3]) : 60,
                           argc > 4 ? std::atoi(argv[4]) : 300);
    }
    int rows = 50;
    std::vector<int> latencies;
    if (argc > 1) rows = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) latencies.push_back(std::atoi(argv[i]));
    if (latencies.empty()) latencies = {0, 1000};

    engine::InitWebRequests();
    std::printf("batch run of %d rows against the loopback service\n", rows);
    std::printf("%10s %10s %10s %8s %10s %9s %10s\n", "latency", "wall s", "floor s", "ratio",
                "in flight", "answered", "not found");
    for (const int latency : latencies) {
        const Figures f = RunOnce(rows, std::chrono::milliseconds(latency));
        std::printf("%8d ms %10.3f %10.3f %8.4f %10d %9d %10d\n", latency, f.wallSeconds,
                    f.floorSeconds, f.wallSeconds / f.floorSeconds, f.maxInFlight, f.answered,
                    f.notFound);
        std::fflush(stdout);
    }
    return 0;
}
