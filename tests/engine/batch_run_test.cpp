#include "engine/batch_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch_gui_thread.h"
#include "demo_service.h"
#include "engine/in_memory_host.h"
#include "engine/run_outcomes.h"
#include "engine/waybill_columns.h"
#include "engine/web/web_request.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kSpacing(200);
// Generous: the machine running the tests may be loaded.
constexpr milliseconds kPatience(60'000);

// Polls `condition` until it holds or `kPatience` has passed.
bool Eventually(const std::function<bool()>& condition) {
    const auto giveUp = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

struct Event {
    std::string what;
    int value = 0;
    Clock::time_point at;
};

// The rows as the window holds them, counting what workers ask of them from
// their own threads: each such call would be a blocking hop to the GUI
// thread, each answer handed over one posted call. (A row colour is stored
// from any thread without a hop.)
class CountingRows : public InMemoryHost {
public:
    explicit CountingRows(const testing::GuiThread& gui) : gui_(gui) {}
    int RowCount() override {
        Count();
        return InMemoryHost::RowCount();
    }
    std::string GetCell(int row, int column) override {
        Count();
        return InMemoryHost::GetCell(row, column);
    }
    void SetCell(int row, int column, const std::string& text) override {
        Count();
        InMemoryHost::SetCell(row, column, text);
    }
    void AppendArrivalNotice(const std::string& notice) override {
        Count();
        InMemoryHost::AppendArrivalNotice(notice);
    }
    void AppendExceptionNotice(const std::string& notice) override {
        Count();
        InMemoryHost::AppendExceptionNotice(notice);
    }
    void ApplyAnswer(RowAnswer answer) override {
        if (!gui_.IsCurrent()) ++posted_;
        applying_ = true;
        InMemoryHost::ApplyAnswer(std::move(answer));
        applying_ = false;
    }
    int Blocking() const { return blocking_; }
    int Posted() const { return posted_; }

private:
    void Count() {
        if (!gui_.IsCurrent() && !applying_) ++blocking_;
    }
    const testing::GuiThread& gui_;
    std::atomic<int> blocking_{0};
    std::atomic<int> posted_{0};
    static thread_local bool applying_;
};
thread_local bool CountingRows::applying_ = false;

// The window side of a run: every call is served on a GUI thread of its own
// and recorded. Each run reads different service settings ("run1", "run2",
// ...), so a worker knows which run started it.
class RecordingHost : public BatchHost {
public:
    void Invoke(const std::function<void()>& call) override { gui_.Run(call); }

    QueryHost& Rows() override {
        CheckThread("Rows");
        return rows_;
    }
    std::string SelectorText() override {
        Record("SelectorText");
        std::lock_guard lock(mutex_);
        return selector_;
    }
    void SetAutoQueryTimerPeriod(int milliseconds) override { Record("TimerPeriod", milliseconds); }
    bool AutoQueryTicked() override {
        Record("Ticked");
        std::lock_guard lock(mutex_);
        return ticked_;
    }
    void ResetAutoQueryCountdown() override { Record("ResetCountdown"); }
    void SetProgressMaximum(int maximum) override { Record("ProgressMaximum", maximum); }
    void SetProgressPosition(int position) override { Record("ProgressPosition", position); }
    void ClearArrivalNotices() override { Record("ClearNotices"); }
    void ShowBalloon(const std::string& title, const std::string& text, int kind) override {
        EXPECT_EQ(title, text::Gbk("软件提示："));
        if (kind == 1) {
            EXPECT_EQ(text.rfind(text::Gbk("单号查询完毕"), 0), 0u) << text;
        }
        Record("Balloon", kind);
        std::lock_guard lock(mutex_);
        balloonTexts_.push_back(text);
    }
    ServiceSettings ReadServiceSettings() override {
        Record("ReadSettings");
        std::lock_guard lock(mutex_);
        ++runs_;
        if (serviceSet_) {
            return service_;
        }
        return {"127.0.0.1:1", "SIGN", "run" + std::to_string(runs_)};
    }

    void SetSelector(const std::string& utf8) {
        std::lock_guard lock(mutex_);
        selector_ = text::Gbk(utf8);
    }
    // Settings of a real service, the same for every run.
    void SetService(ServiceSettings service) {
        std::lock_guard lock(mutex_);
        service_ = std::move(service);
        serviceSet_ = true;
    }
    std::vector<std::string> BalloonTexts() const {
        std::lock_guard lock(mutex_);
        return balloonTexts_;
    }
    void SetTicked(bool ticked) {
        std::lock_guard lock(mutex_);
        ticked_ = ticked;
    }
    void AddRows(int count) {
        for (int i = 0; i < count; ++i) {
            rows_.AppendRow("YT" + std::to_string(1000 + i));
        }
    }

    // Runs `call` on the GUI thread, where BatchRun is driven, and notes the
    // moment in the record.
    void OnGui(const std::string& mark, const std::function<void()>& call) {
        gui_.Run([&] {
            Record(mark);
            call();
        });
    }

    CountingRows& Table() { return rows_; }
    std::vector<Event> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int LastProgressPosition() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    bool Saw(const std::string& what) const {
        std::lock_guard lock(mutex_);
        return std::any_of(events_.begin(), events_.end(), [&](const Event& e) { return e.what == what; });
    }
    std::vector<std::string> OffThreadCalls() const {
        std::lock_guard lock(mutex_);
        return offThread_;
    }

private:
    void CheckThread(const std::string& what) {
        if (!gui_.IsCurrent()) {
            std::lock_guard lock(mutex_);
            offThread_.push_back(what);
        }
    }
    void Record(const std::string& what, int value = 0) {
        CheckThread(what);
        std::lock_guard lock(mutex_);
        events_.push_back({what, value, Clock::now()});
        if (what == "ProgressPosition") {
            progress_ = value;
        }
    }

    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<std::string> offThread_;
    std::string selector_ = text::Gbk("接口一");
    bool ticked_ = false;
    ServiceSettings service_;
    bool serviceSet_ = false;
    std::vector<std::string> balloonTexts_;
    int runs_ = 0;
    int progress_ = 0;
    CountingRows rows_{gui_};
    testing::GuiThread gui_;  // last: stops before the state its calls touch
};

// What the probe worker saw of one row.
struct WorkerRecord {
    std::string run;  // the login of the settings it was handed
    int row = 0;
    int progressAtEntry = 0;
    Clock::time_point entered;
    Clock::time_point answered;  // just before it gave its permit back
    Clock::time_point ended;
    bool hasEnded = false;
};

// Test double of the query worker. A worker answers after `latency`, or, when
// the probe is gated, once the test releases its run's row (or everything).
// It counts the workers in flight per run: from entry until the permit is
// given back, as the tracking service would count requests.
class WorkerProbe {
public:
    void Reset(RecordingHost* host, milliseconds latency, bool gated) {
        std::lock_guard lock(mutex_);
        host_ = host;
        latency_ = latency;
        gated_ = gated;
        releaseAll_ = false;
        giveBackPermit_ = true;
        released_.clear();
        records_.clear();
        inFlight_.clear();
        maxInFlight_.clear();
    }
    void Release(const std::string& run, int row) {
        std::lock_guard lock(mutex_);
        released_.insert({run, row});
        changed_.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard lock(mutex_);
        releaseAll_ = true;
        changed_.notify_all();
    }
    void KeepPermits() {
        std::lock_guard lock(mutex_);
        giveBackPermit_ = false;
    }

    std::vector<WorkerRecord> Records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::vector<WorkerRecord> RecordsOf(const std::string& run) const {
        std::vector<WorkerRecord> of;
        for (const WorkerRecord& r : Records()) {
            if (r.run == run) of.push_back(r);
        }
        return of;
    }
    int Entered(const std::string& run) const { return static_cast<int>(RecordsOf(run).size()); }
    int Ended(const std::string& run) const {
        const auto records = RecordsOf(run);
        return static_cast<int>(std::count_if(records.begin(), records.end(),
                                              [](const WorkerRecord& r) { return r.hasEnded; }));
    }
    int MaxInFlight(const std::string& run) const {
        std::lock_guard lock(mutex_);
        const auto found = maxInFlight_.find(run);
        return found == maxInFlight_.end() ? 0 : found->second;
    }

    static RowOutcome Work(QueryHost& rows, const ServiceSettings& service, int row,
                           PermitRelease release) {
        Instance().DoWork(rows, service, row, std::move(release));
        return {};
    }

    static WorkerProbe& Instance() {
        static WorkerProbe probe;
        return probe;
    }

private:
    void DoWork(QueryHost& rows, const ServiceSettings& service, int row, PermitRelease release) {
        const std::string number = rows.GetCell(row, kColumnWaybill);
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            WorkerRecord record;
            record.run = service.login;
            record.row = row;
            record.progressAtEntry = host_->LastProgressPosition();
            record.entered = Clock::now();
            index = records_.size();
            records_.push_back(record);
            const int flying = ++inFlight_[service.login];
            maxInFlight_[service.login] = std::max(maxInFlight_[service.login], flying);

            const auto answerAt = record.entered + latency_;
            const auto mayAnswer = [&] {
                return releaseAll_ || released_.count({service.login, row}) > 0 ||
                       (!gated_ && Clock::now() >= answerAt);
            };
            while (!mayAnswer()) {
                if (gated_) {
                    changed_.wait(lock);
                } else {
                    changed_.wait_until(lock, answerAt);
                }
            }
        }
        rows.SetCell(row, kColumnStatus, service.login + ":" + number);
        bool giveBack = true;
        {
            std::lock_guard lock(mutex_);
            --inFlight_[service.login];
            records_[index].answered = Clock::now();
            giveBack = giveBackPermit_;
        }
        if (giveBack) {
            release();
        }
        std::lock_guard lock(mutex_);
        records_[index].ended = Clock::now();
        records_[index].hasEnded = true;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    RecordingHost* host_ = nullptr;
    milliseconds latency_{0};
    bool gated_ = false;
    bool releaseAll_ = false;
    bool giveBackPermit_ = true;
    std::set<std::pair<std::string, int>> released_;
    std::vector<WorkerRecord> records_;
    std::map<std::string, int> inFlight_;
    std::map<std::string, int> maxInFlight_;
};

// The host requests of one whole run of `rows` rows, from clearing the
// notices to the balloon.
std::vector<std::pair<std::string, int>> WholeRun(int rows, bool ticked) {
    std::vector<std::pair<std::string, int>> calls = {
        {"ClearNotices", 0},  {"SelectorText", 0},    {"TimerPeriod", 0},
        {"ProgressMaximum", rows}, {"ReadSettings", 0}};
    for (int i = 1; i <= rows; ++i) {
        calls.push_back({"ProgressPosition", i});
    }
    calls.push_back({"Ticked", 0});
    if (ticked) {
        calls.push_back({"TimerPeriod", 1000});
    }
    calls.push_back({"ResetCountdown", 0});
    calls.push_back({"Balloon", 1});
    return calls;
}

std::vector<std::pair<std::string, int>> Calls(const std::vector<Event>& events, std::size_t from = 0) {
    std::vector<std::pair<std::string, int>> calls;
    for (std::size_t i = from; i < events.size(); ++i) {
        calls.push_back({events[i].what, events[i].value});
    }
    return calls;
}

std::size_t IndexOf(const std::vector<Event>& events, const std::string& what) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].what == what) return i;
    }
    return events.size();
}

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override { Probe().Reset(&host_, milliseconds(0), false); }

    void TearDown() override {
        Probe().ReleaseAll();
        host_.OnGui("teardown", [&] { run_.reset(); });
        // The threads call the host: it must outlive them.
        EXPECT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));
        EXPECT_EQ(host_.OffThreadCalls(), std::vector<std::string>{});
    }

    static WorkerProbe& Probe() { return WorkerProbe::Instance(); }

    void Start() {
        host_.OnGui("start", [&] {
            if (!run_) {
                run_ = std::make_unique<BatchRun>(host_);
                run_->SetWorkerRoutineForTesting(routine_);
                if (spacing_) run_->SetStartSpacingForTesting(*spacing_);
            }
            run_->StartBatchRun();
        });
    }
    void Stop() {
        host_.OnGui("stop", [&] { run_->StopBatchRun(); });
    }
    bool IsRunning() {
        bool running = false;
        host_.OnGui("is running", [&] { running = run_->IsRunning(); });
        return running;
    }
    bool WaitForBalloons(int count) {
        return Eventually([&] {
            const auto events = host_.Events();
            return std::count_if(events.begin(), events.end(),
                                 [](const Event& e) { return e.what == "Balloon"; }) >= count;
        });
    }
    // Events of the run from its ClearNotices on, without test marks.
    std::vector<std::pair<std::string, int>> RunCalls(std::size_t from = 0) {
        auto calls = Calls(host_.Events(), from);
        std::erase_if(calls, [](const auto& c) {
            return c.first == "start" || c.first == "stop" || c.first == "is running";
        });
        return calls;
    }

    RecordingHost host_;
    WorkerRoutine routine_ = &WorkerProbe::Work;  // null: the real QueryWorker
    std::optional<milliseconds> spacing_;         // the default 200 ms when not set
    std::unique_ptr<BatchRun> run_;
};

std::vector<Clock::time_point> ProgressTimes(const std::vector<Event>& events) {
    std::vector<Clock::time_point> times;
    for (const Event& e : events) {
        if (e.what == "ProgressMaximum" || e.what == "ProgressPosition") times.push_back(e.at);
    }
    return times;
}

// The real worker against the loopback service, whose answers take longer
// than five starts: the service counts the requests in flight.
TEST_F(BatchRunTest, TwelveRowsAgainstTheServiceKeepFiveRequestsInFlight) {
    demo::DemoServiceOptions options;
    options.latency = milliseconds(1200);
    demo::DemoService service(options);
    ASSERT_TRUE(service.start());
    host_.SetService({service.host(), options.sign, options.login});
    routine_ = nullptr;
    host_.AddRows(12);

    Start();
    EXPECT_TRUE(IsRunning());
    ASSERT_TRUE(WaitForBalloons(1));
    EXPECT_FALSE(IsRunning());
    EXPECT_EQ(RunCalls(), WholeRun(12, false));

    const auto events = host_.Events();
    const auto starts = ProgressTimes(events);
    ASSERT_EQ(starts.size(), 13u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], kSpacing) << "start " << i;
    }

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 12u);
    EXPECT_LE(service.maxInFlight(), 5);
    std::sort(requests.begin(), requests.end(),
              [](const auto& a, const auto& b) { return a.arrived < b.arrived; });
    Clock::time_point firstFinished = Clock::time_point::max();
    Clock::time_point lastFinished = Clock::time_point::min();
    std::set<std::string> numbers;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_TRUE(requests[i].validShape) << requests[i].target;
        EXPECT_TRUE(requests[i].done);
        numbers.insert(requests[i].number);
        if (i < 5) firstFinished = std::min(firstFinished, requests[i].finished);
        lastFinished = std::max(lastFinished, requests[i].finished);
    }
    EXPECT_EQ(numbers.size(), 12u) << "every row queried once";
    EXPECT_GE(requests[5].arrived, firstFinished) << "the sixth waited for a permit";
    EXPECT_LT(starts.back(), lastFinished) << "progress reaches 12 before the last answer";
    EXPECT_GE(events[IndexOf(events, "Balloon")].at, lastFinished)
        << "balloon after every worker ended";
    for (int row = 0; row < 12; ++row) {
        EXPECT_FALSE(host_.Table().Cell(row, kColumnStatus).empty()) << "row " << row << " written";
    }
}

// An answered row reaches the rows as one answer, handed over without a
// wait: no worker asks the rows anything, none waits for the GUI thread.
TEST_F(BatchRunTest, EachAnsweredRowIsOneAnswerPostedOnce) {
    demo::DemoServiceOptions options;
    demo::DemoService service(options);
    ASSERT_TRUE(service.start());
    host_.SetService({service.host(), options.sign, options.login});
    routine_ = nullptr;
    host_.AddRows(12);
    Start();
    ASSERT_TRUE(WaitForBalloons(1));
    ASSERT_EQ(service.requests().size(), 12u);
    EXPECT_EQ(host_.Table().Posted(), 12);
    EXPECT_EQ(host_.Table().Blocking(), 0);
    for (int row = 0; row < 12; ++row) {
        EXPECT_FALSE(host_.Table().Cell(row, kColumnStatus).empty()) << "row " << row;
    }
}

TEST_F(BatchRunTest, SixthStartWaitsUntilAPermitIsGivenBack) {
    Probe().Reset(&host_, milliseconds(0), true);
    host_.AddRows(12);
    Start();
    ASSERT_TRUE(Eventually([] { return Probe().Entered("run1") == 5; }));
    // Long enough for several more starts if the permits did not hold them back.
    std::this_thread::sleep_for(4 * kSpacing);
    EXPECT_EQ(Probe().Entered("run1"), 5);
    EXPECT_EQ(host_.LastProgressPosition(), 5);

    Probe().Release("run1", 3);
    ASSERT_TRUE(Eventually([] { return Probe().Entered("run1") == 6; }));
    std::this_thread::sleep_for(4 * kSpacing);
    EXPECT_EQ(Probe().Entered("run1"), 6);
    std::map<int, WorkerRecord> workers;
    for (const WorkerRecord& r : Probe().RecordsOf("run1")) workers[r.row] = r;
    ASSERT_EQ(workers.count(5), 1u);
    EXPECT_GE(workers[5].entered, workers[3].answered);
    for (const auto& [row, worker] : workers) {
        EXPECT_GE(worker.progressAtEntry, row + 1) << "progress counts starts";
    }

    Probe().ReleaseAll();
    ASSERT_TRUE(WaitForBalloons(1));
    EXPECT_EQ(RunCalls(), WholeRun(12, false));
    EXPECT_LE(Probe().MaxInFlight("run1"), 5);
}

TEST_F(BatchRunTest, EmptyTableShowsTheBalloonAtOnce) {
    Start();
    ASSERT_TRUE(WaitForBalloons(1));
    EXPECT_EQ(RunCalls(), WholeRun(0, false));
    EXPECT_TRUE(Probe().Records().empty());
    EXPECT_FALSE(IsRunning());
}

TEST_F(BatchRunTest, WithoutUsableServiceSettingsNothingIsAskedAndTheRowsStay) {
    routine_ = nullptr;  // the real QueryWorker
    host_.AddRows(3);
    host_.Table().SetCell(1, kColumnStatus, "kept");
    constexpr const char* kSign = "0123456789ABCDEF0123456789abcdef";
    constexpr const char* kLogin = "13800138000";
    struct Case {
        std::string host, sign, login;
        const char* named;  // the setting the notice names
    };
    const std::vector<Case> cases = {
        {"", kSign, kLogin, "service_host"},
        {"   ", kSign, kLogin, "service_host"},
        {"http:// bad host", kSign, kLogin, "service_host"},
        {"http://", kSign, kLogin, "service_host"},
        {"https:///", kSign, kLogin, "service_host"},
        {"host\r\nX-Injected: 1", kSign, kLogin, "service_host"},
        // Read as the settings panel reads it: no user, no path.
        {"user@127.0.0.1:9", kSign, kLogin, "service_host"},
        {"http://127.0.0.1:9/x", kSign, kLogin, "service_host"},
        // A signature or login that would change the request's parameters.
        {"127.0.0.1:9", "ABC&gtex_user_login=evil", kLogin, "service_sign"},
        {"127.0.0.1:9", "", kLogin, "service_sign"},
        {"127.0.0.1:9", kSign, "1380013800#", "service_login"},
        {"127.0.0.1:9", kSign, "", "service_login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("service_host=\"" + c.host + "\" sign=\"" + c.sign + "\" login=\"" + c.login +
                     "\"");
        host_.SetService({c.host, c.sign, c.login});
        const std::size_t from = host_.Events().size();
        const std::size_t balloonsBefore = host_.BalloonTexts().size();
        Start();
        ASSERT_TRUE(Eventually([&] { return host_.BalloonTexts().size() > balloonsBefore; }));
        EXPECT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));
        EXPECT_FALSE(IsRunning());
        // No row was started: no progress, and every cell as it was.
        EXPECT_EQ(RunCalls(from), (std::vector<std::pair<std::string, int>>{
                                      {"ClearNotices", 0},
                                      {"SelectorText", 0},
                                      {"TimerPeriod", 0},
                                      {"ProgressMaximum", 3},
                                      {"ReadSettings", 0},
                                      {"Balloon", 3},
                                      {"Ticked", 0},
                                      {"ResetCountdown", 0}}));
        const std::string said = host_.BalloonTexts().back();
        EXPECT_NE(said.find("softset.ini"), std::string::npos);
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(host_.Table().GetCell(row, kColumnStatus), row == 1 ? "kept" : "") << row;
            EXPECT_EQ(host_.Table().GetCell(row, kColumnCarrier), "") << row;
        }
    }
}

TEST_F(BatchRunTest, TimerRunsAgainOnlyWhenAutoQueryIsTicked) {
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "ticked" : "not ticked");
        host_.SetTicked(ticked);
        const std::size_t from = host_.Events().size();
        const int balloons = ticked ? 2 : 1;
        if (ticked) {
            host_.AddRows(2);
        }
        Start();
        ASSERT_TRUE(WaitForBalloons(balloons));
        EXPECT_EQ(RunCalls(from), WholeRun(ticked ? 2 : 0, ticked));
    }
}

TEST_F(BatchRunTest, NewRunReplacesTheRunningOne) {
    Probe().Reset(&host_, milliseconds(0), true);
    host_.AddRows(12);
    Start();
    ASSERT_TRUE(Eventually([] { return Probe().Entered("run1") == 5; }));

    Start();  // as "查一下" pressed during the run
    std::size_t secondStart = 0;
    {
        const auto events = host_.Events();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].what == "start") secondStart = i;
        }
    }
    ASSERT_GT(secondStart, 0u);
    ASSERT_TRUE(Eventually([] { return Probe().Entered("run2") == 5; }));
    std::set<int> newRows;
    for (const WorkerRecord& r : Probe().RecordsOf("run2")) newRows.insert(r.row);
    EXPECT_EQ(newRows, (std::set<int>{0, 1, 2, 3, 4})) << "the new run starts again at row 0";

    // The old run's workers give their permits back to their own run: the
    // new run, holding its five, starts no sixth.
    Probe().Release("run1", 0);
    Probe().Release("run1", 1);
    Probe().Release("run1", 2);
    ASSERT_TRUE(Eventually([] { return Probe().Ended("run1") == 3; }));
    std::this_thread::sleep_for(4 * kSpacing);
    EXPECT_EQ(Probe().Entered("run2"), 5);
    EXPECT_EQ(Probe().Entered("run1"), 5) << "the stopped manager starts no worker";

    Probe().ReleaseAll();
    ASSERT_TRUE(WaitForBalloons(1));
    ASSERT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));
    EXPECT_EQ(RunCalls(secondStart), WholeRun(12, false))
        << "the old run shows no balloon and asks nothing more of the window";
    EXPECT_EQ(Probe().Ended("run1"), 5) << "its workers finish on their own";
    EXPECT_LE(Probe().MaxInFlight("run2"), 5);
}

TEST_F(BatchRunTest, StopWhileWaitingForAPermit) {
    Probe().Reset(&host_, milliseconds(0), true);
    host_.AddRows(12);
    Start();
    ASSERT_TRUE(Eventually([] { return Probe().Entered("run1") == 5; }));
    std::this_thread::sleep_for(2 * kSpacing);  // the manager is now waiting for a permit
    Stop();
    const std::size_t stopped = host_.Events().size();
    EXPECT_FALSE(IsRunning());

    // The manager wakes and ends while all five workers still hold their permits.
    ASSERT_TRUE(Eventually([] { return BatchRun::LiveThreadsForTesting() == 5; }));
    Probe().ReleaseAll();
    ASSERT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));

    EXPECT_EQ(Calls(host_.Events(), stopped), (std::vector<std::pair<std::string, int>>{{"is running", 0}}));
    EXPECT_EQ(Probe().Entered("run1"), 5);
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(host_.Table().Cell(row, kColumnStatus).empty(), row >= 5)
            << "workers of a stopped run still write their row " << row;
    }
}

TEST_F(BatchRunTest, StopWhileWaitingForWorkers) {
    Probe().Reset(&host_, milliseconds(0), true);
    host_.AddRows(3);
    Start();
    ASSERT_TRUE(Eventually([] { return Probe().Entered("run1") == 3; }));
    Stop();
    const std::size_t stopped = host_.Events().size();

    ASSERT_TRUE(Eventually([] { return BatchRun::LiveThreadsForTesting() == 3; }));
    // The run is over, but its workers still hold row indexes.
    bool running = true, rowsInUse = false;
    host_.OnGui("rows in use", [&] {
        running = run_->IsRunning();
        rowsInUse = run_->RowsInUse();
    });
    EXPECT_FALSE(running);
    EXPECT_TRUE(rowsInUse);
    Probe().ReleaseAll();
    ASSERT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));
    host_.OnGui("rows in use", [&] { rowsInUse = run_->RowsInUse(); });
    EXPECT_FALSE(rowsInUse);
    auto afterStop = Calls(host_.Events(), stopped);
    std::erase_if(afterStop, [](const auto& c) { return c.first == "rows in use"; });
    EXPECT_EQ(afterStop, (std::vector<std::pair<std::string, int>>{}))
        << "no timer, countdown or balloon after the stop";
    EXPECT_EQ(Probe().Ended("run1"), 3);
}

TEST_F(BatchRunTest, SelectorChoosesTheWorkerAndOtherTextsKeepTheLastChoice) {
    host_.AddRows(1);
    struct Case {
        const char* selector;
        int workersSoFar;
    };
    // Before any run saw "接口一" there is no worker: the rows are left alone.
    const std::vector<Case> cases = {{"接口二", 0}, {"接口一", 1}, {"接口三", 2}, {"", 3}};
    int balloons = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        host_.SetSelector(c.selector);
        Start();
        ASSERT_TRUE(WaitForBalloons(++balloons));
        EXPECT_EQ(static_cast<int>(Probe().Records().size()), c.workersSoFar);
    }
}

TEST_F(BatchRunTest, WorkerThatKeepsItsPermitCannotHangTheRun) {
    Probe().Reset(&host_, milliseconds(0), false);
    Probe().KeepPermits();
    host_.AddRows(7);
    Start();
    ASSERT_TRUE(WaitForBalloons(1));
    EXPECT_EQ(Probe().Ended("run1"), 7);
}

// The streak that stops a run: rows without any answer from the service, in
// the order they finished. U no answer, F an answer that was no result
// (HTTP error, the service's own error), A a result.
TEST(RunOutcomesTest, TenRowsInARowWithoutAnAnswerMakeTheServiceUnreachable) {
    const struct {
        const char* rows;
        int trippedAt;  // 1-based row that completes the streak; 0 none
        int failed;
    } cases[] = {
        // clang-format off
        {"UUUUUUUUUU", 10, 10},
        {"UUUUUUUUU", 0, 9},
        {"UUUUUUUUUUUUUUU", 10, 15},  // says it once
        {"AAAUUUUUUUUUUA", 13, 10},
        {"UUUUUUUUUAUUUUUUUUU", 0, 18},
        {"UUUUUUUUUFUUUUUUUUU", 0, 19},  // an HTTP error is an answer
        {"FFFFFFFFFFFFFFFFFFFF", 0, 20},
        {"UUUUUFUUUUUUUUUU", 16, 16},
        {"AAAAAAAAAAAA", 0, 0},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        RunOutcomes outcomes;
        int trippedAt = 0;
        int row = 0;
        for (const char* r = c.rows; *r != '\0'; ++r) {
            ++row;
            RowOutcome outcome;
            if (*r == 'U') outcome = {RowOutcome::Kind::Unreachable, "U" + std::to_string(row)};
            if (*r == 'F') outcome = {RowOutcome::Kind::Failed, "F"};
            if (outcomes.Add(outcome)) {
                EXPECT_EQ(trippedAt, 0) << "said twice";
                trippedAt = row;
                EXPECT_EQ(outcomes.UnreachableReason(), "U" + std::to_string(row));
            }
        }
        EXPECT_EQ(trippedAt, c.trippedAt);
        EXPECT_EQ(outcomes.Unreachable(), c.trippedAt != 0);
        EXPECT_EQ(outcomes.Failed(), c.failed);
        EXPECT_EQ(outcomes.Finished(), row);
    }
}

// The real worker against a service that gives no answer: the run stops
// after ten rows as "停止" stops it, says why once, leaves the rows it never
// started exactly as they were and keeps the automatic re-query armed.
TEST_F(BatchRunTest, AServiceOutOfReachStopsTheRunAndLeavesTheOtherRows) {
    demo::DemoService hanging([] {
        demo::DemoServiceOptions options;
        options.fault = demo::Fault::Hang;
        return options;
    }());
    ASSERT_TRUE(hanging.start());
    const struct {
        const char* name;
        std::string host;
        const char* reason;
    } cases[] = {
        {"refused", "127.0.0.1:1", "网络连接失败"},
        {"time-out", hanging.host(), "服务无响应（超时）"},
    };
    const WebRequestTimeouts saved = GetWebRequestTimeouts();
    SetWebRequestTimeouts({2000, 30, 1});
    routine_ = nullptr;
    spacing_ = milliseconds(10);
    host_.SetTicked(true);
    constexpr int kRows = 40;
    host_.AddRows(kRows);
    int balloons = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = "before " + std::string(c.name);
        for (int row = 0; row < kRows; ++row) {
            for (int column = 2; column < kColumnCount; ++column) {
                host_.Table().SetCell(row, column, before);
            }
        }
        host_.SetService({c.host, "0123456789ABCDEF0123456789ABCDEF", "13800138000"});
        const std::size_t from = host_.Events().size();
        Start();
        ASSERT_TRUE(WaitForBalloons(++balloons));
        EXPECT_FALSE(IsRunning());
        ASSERT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));
        std::this_thread::sleep_for(milliseconds(100));

        const std::vector<std::string> texts = host_.BalloonTexts();
        ASSERT_EQ(static_cast<int>(texts.size()), balloons) << "one notice, no end notice";
        EXPECT_EQ(texts.back(), text::Gbk(std::string("跟踪服务连续10次无法连接（") + c.reason +
                                          "），本次查询已停止，其余单号保持原样。"));
        const auto calls = RunCalls(from);
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(
            std::vector(calls.end() - 4, calls.end()),
            (std::vector<std::pair<std::string, int>>{
                {"Ticked", 0}, {"TimerPeriod", 1000}, {"ResetCountdown", 0}, {"Balloon", 3}}));

        int queried = 0;
        for (int row = 0; row < kRows; ++row) {
            SCOPED_TRACE(row);
            if (host_.Table().Cell(row, kColumnStatus) == before) {
                for (int column = 2; column < kColumnCount; ++column) {
                    EXPECT_EQ(host_.Table().Cell(row, column), before) << column;
                }
            } else {
                ++queried;
                EXPECT_EQ(host_.Table().Cell(row, kColumnStatus), text::Gbk("查询失败"));
                EXPECT_EQ(host_.Table().Cell(row, kColumnLastContent), text::Gbk(c.reason));
            }
        }
        // Ten finished; the five permits bound what was already on its way
        // (the tenth gives its permit back just before it reports).
        EXPECT_GE(queried, 10);
        EXPECT_LE(queried, 15);
        EXPECT_EQ(host_.LastProgressPosition(), queried);
    }
    SetWebRequestTimeouts(saved);
}

// Answers that are no result do not stop a run; the end notice says how many
// rows failed instead of reporting a success.
TEST_F(BatchRunTest, FailedRowsAreCountedInTheEndNotice) {
    const struct {
        int faultPercent;
        int kind;
    } cases[] = {{100, 3}, {50, 1}, {0, 1}};
    routine_ = nullptr;
    spacing_ = milliseconds(10);
    constexpr int kRows = 24;
    host_.AddRows(kRows);
    int balloons = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faultPercent);
        demo::DemoServiceOptions options;
        options.fault = demo::Fault::ErrorStatus;
        options.faultPercent = c.faultPercent;
        demo::DemoService service(options);
        ASSERT_TRUE(service.start());
        host_.SetService({service.host(), options.sign, options.login});
        const std::size_t from = host_.Events().size();
        Start();
        ASSERT_TRUE(WaitForBalloons(++balloons));
        ASSERT_TRUE(BatchRun::WaitForIdleForTesting(kPatience));
        EXPECT_EQ(service.requests().size(), static_cast<std::size_t>(kRows));
        int failed = 0;
        for (int row = 0; row < kRows; ++row) {
            failed += host_.Table().Cell(row, kColumnStatus) == text::Gbk("查询失败") ? 1 : 0;
        }
        if (c.faultPercent == 50) {
            EXPECT_GT(failed, 0);
            EXPECT_LT(failed, kRows);
        }
        const std::string expected = failed == 0
                                         ? text::Gbk("单号查询完毕！")
                                         : text::Gbk("单号查询完毕，其中") +
                                               std::to_string(failed) + text::Gbk("单查询失败。");
        EXPECT_EQ(host_.BalloonTexts().back(), expected);
        EXPECT_EQ(RunCalls(from).back(), (std::pair<std::string, int>{"Balloon", c.kind}));
        service.stop();
    }
}

}  // namespace
}  // namespace quillo::engine
