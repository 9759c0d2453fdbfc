#include "engine/batch_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/pumped_wait.h"
#include "engine/row_answer_collector.h"
#include "engine/services/query_ledger.h"
#include "engine/services/registry.h"
#include "engine/waybill_columns.h"
#include "engine/run_outcomes.h"
#include "engine/run_permits.h"
#include "engine/service_checks.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAutoQueryTickMilliseconds = 1000;
constexpr int kBalloonInformation = 1;
constexpr int kBalloonError = 3;
// How long the starts wait after the service said it is busy.
constexpr std::chrono::seconds kBusyBackOff{5};

// Every manager and worker thread of every run, counted from just before it
// is created until its last statement, so that a test can wait until no
// thread is left that might still call its host.
class ThreadCensus {
public:
    void Enter() {
        std::lock_guard lock(mutex_);
        ++live_;
    }
    void Leave() {
        {
            std::lock_guard lock(mutex_);
            --live_;
        }
        ended_.notify_all();
    }
    bool WaitForNone(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, timeout, [this] { return live_ == 0; });
    }
    int Live() {
        std::lock_guard lock(mutex_);
        return live_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int live_ = 0;
};

ThreadCensus& Census() {
    // Never destroyed: detached threads may still leave after static destruction.
    static ThreadCensus* const census = new ThreadCensus;
    return *census;
}

const std::string& NoticeTitle() {
    static const std::string title = text::Gbk("软件提示：");
    return title;
}

// One run: created by StartBatchRun, shared by its manager and its workers.
struct Run {
    Run(BatchHost& batchHost, std::chrono::milliseconds startSpacing)
        : host(batchHost), spacing(startSpacing), permits(std::make_shared<RunPermits>()) {}

    BatchHost& host;
    const std::chrono::milliseconds spacing;
    // Requested on the GUI thread by StopBatchRun; the run's requests to the
    // window test it there, its waits wake on it.
    std::stop_source stop;
    const std::shared_ptr<RunPermits> permits;

    // Written by the manager's first request on the GUI thread, before any
    // worker starts; read-only afterwards.
    WorkerRoutine routine = nullptr;
    QueryHost* rows = nullptr;
    ServiceSettings settings;

    // Until when the next start waits because the service said it is busy
    // (steady clock, as nanoseconds since its epoch; 0 for none).
    std::atomic<Clock::rep> busyUntil{0};
    // The service's quota rules for this run; written with `settings`.
    QuotaRules quota;
    // Rows left alone by the service's per-number rules, for the end
    // notice. GUI thread only.
    int skippedTooSoon = 0;
    int skippedDayLimit = 0;
    int skippedInFlight = 0;

    std::mutex mutex;
    std::condition_variable_any workerEnded;
    int liveWorkers = 0;   // guarded by mutex
    std::set<int> rowsInFlight;  // guarded by mutex: rows whose worker has not ended
    RunOutcomes outcomes;  // guarded by mutex

    bool finished = false;  // GUI thread only
};

// Runs `call` on the GUI thread unless the run has been stopped, which is
// tested there, where StopBatchRun runs. True when `call` ran.
bool OnGuiThread(BatchHost& host, Run& run, const std::function<void()>& call) {
    if (run.stop.stop_requested()) {
        return false;
    }
    bool ran = false;
    host.Invoke([&] {
        if (run.stop.stop_requested()) {
            return;
        }
        call();
        ran = true;
    });
    return ran;
}

// Why a run cannot ask the service with `settings`, naming the setting;
// empty when it can.
std::string RunSettingsProblem(const ServiceSettings& settings) {
    static const std::string kNotAsked = text::Gbk("，本次没有查询。");
    if (const std::string problem = ServiceHostProblem(settings.host);
        !problem.empty() || !ServiceHostUsable(settings)) {
        static const std::string kNoHost = text::Gbk(
            "还没有设置跟踪服务，本次没有查询。请在设置面板的“服务账号”中选择服务并填写账号"
            "（也可在 softset.ini 的 [service_host] 一节写入服务地址）。");
        static const std::string kEmpty = text::Gbk("服务地址不能为空");
        if (problem.empty() || problem == kEmpty) return kNoHost;
        return text::Gbk("softset.ini 中的 service_host（跟踪服务地址）无法使用：") + problem +
               kNotAsked;
    }
    static const std::string kFix = text::Gbk("请在设置面板的“服务账号”中改正。");
    if (const std::string problem = ServiceSignProblem(settings.sign); !problem.empty()) {
        return text::Gbk("softset.ini 中的 service_sign：") + problem + kNotAsked + kFix;
    }
    if (const std::string problem = ServiceLoginProblem(settings.login); !problem.empty()) {
        return text::Gbk("softset.ini 中的 service_login：") + problem + kNotAsked + kFix;
    }
    return {};
}

// GUI thread, inside the run's request: the service answered none of the
// last rows, so asking it about the others would only make them fail one
// time-out after another. The run stops as "停止" stops it, leaving every row
// not yet started as it is; the automatic re-query stays armed, so it tries
// again at its next turn.
void StopUnreachable(Run& run, const std::string& reason) {
    static const std::string kBefore = text::Gbk("跟踪服务连续");
    static const std::string kTimes = text::Gbk("次无法连接（");
    static const std::string kAfter = text::Gbk("），本次查询已停止，其余单号保持原样。");
    run.stop.request_stop();
    run.finished = true;
    BatchHost& host = run.host;
    if (host.AutoQueryTicked()) host.SetAutoQueryTimerPeriod(kAutoQueryTickMilliseconds);
    host.ResetAutoQueryCountdown();
    host.ShowBalloon(
        NoticeTitle(),
        kBefore + std::to_string(RunOutcomes::kUnreachableStreak) + kTimes + reason + kAfter,
        kBalloonError);
    host.RunStoppedUnreachable();
}

// GUI thread, inside the run's request: the account cannot query (wrong
// signature, key expired, no balance, no plan, daily cap). Every further
// query would fail the same way and may cost quota: the run stops at once,
// the rows not reached stay as they were, and one balloon says what is wrong.
void StopAccount(Run& run, const std::string& reason, int firstRowInFlight) {
    static const std::string kAfter = text::Gbk("。本次查询已停止，其余单号保持原样。");
    run.stop.request_stop();
    run.finished = true;
    BatchHost& host = run.host;
    if (host.AutoQueryTicked()) host.SetAutoQueryTimerPeriod(kAutoQueryTickMilliseconds);
    host.ResetAutoQueryCountdown();
    host.ShowBalloon(NoticeTitle(), reason + kAfter, kBalloonError);
    host.RunStoppedAccount(reason, firstRowInFlight);
}

// Inside the run's request on the GUI thread: whether the service's rules
// leave row `row` alone this time (the query ledger's per-number rules, the
// number in flight, a signed-for row a day old). When they do not, the
// number is in flight from here until its worker ends; `number` is set.
bool QuotaSkips(Run& run, int row, std::string& number) {
    const ServiceKind kind = run.settings.kind;
    if (kind == ServiceKind::Default) return false;
    QueryHost& rows = *run.rows;
    QueryLedger& ledger = QueryLedger::Instance();
    number = rows.GetCell(row, kColumnWaybill);
    switch (ledger.Begin(kind, run.quota, number)) {
        case QueryLedger::Skip::None:
            // A row restored as signed for a day ago, from before the ledger knew it.
            if (!FinalAndSettled(rows.GetCell(row, kColumnStatus),
                                 rows.GetCell(row, kColumnLastTime), QueryLedger::Clock::now())) {
                return false;
            }
            ledger.End(kind, number);
            break;
        case QueryLedger::Skip::TooSoon: ++run.skippedTooSoon; break;
        case QueryLedger::Skip::DayLimit: ++run.skippedDayLimit; break;
        case QueryLedger::Skip::InFlight: ++run.skippedInFlight; break;
        case QueryLedger::Skip::NoResult:
        case QueryLedger::Skip::Settled: break;
    }
    number.clear();
    return true;
}

// "1小时" or "30分钟".
std::string IntervalText(std::chrono::minutes interval) {
    const auto minutes = interval.count();
    if (minutes > 0 && minutes % 60 == 0) {
        return std::to_string(minutes / 60) + text::Gbk("小时");
    }
    return std::to_string(minutes) + text::Gbk("分钟");
}

// What the end notice says of the rows the per-number rules left alone.
std::string SkippedText(const Run& run) {
    std::string said;
    if (run.skippedTooSoon > 0) {
        said += std::to_string(run.skippedTooSoon) + text::Gbk("单距上次查询不足") +
                IntervalText(run.quota.perNumberInterval) + text::Gbk("，未重复查询");
    }
    if (run.skippedDayLimit > 0) {
        if (!said.empty()) said += text::Gbk("；");
        said += std::to_string(run.skippedDayLimit) + text::Gbk("单24小时内已查询") +
                std::to_string(run.quota.limitIn24Hours) +
                text::Gbk("次，暂不查询（再查会被锁单）");
    }
    if (run.skippedInFlight > 0) {
        if (!said.empty()) said += text::Gbk("；");
        said += std::to_string(run.skippedInFlight) + text::Gbk("单正在查询中，未重复发送");
    }
    return said;
}

void WorkerMain(std::shared_ptr<Run> run, int rowIndex, const std::string& number,
                std::string shownNumber) {
    const std::shared_ptr<RunPermits> permits = run->permits;
    const auto given = std::make_shared<std::atomic_flag>();
    const PermitRelease release = [permits, given] {
        if (!given->test_and_set()) {
            permits->Release();
        }
    };
    // The row's answer reaches the rows once, whole, after the routine.
    const RowOutcome outcome = [&] {
        RowAnswerCollector rows(*run->rows, rowIndex, std::move(shownNumber));
        RowOutcome ended = run->routine(rows, run->settings, rowIndex, release);
        rows.Deliver();
        return ended;
    }();
    // A routine that returned without giving its permit back would make the
    // run hang after five such rows.
    release();
    if (!number.empty()) QueryLedger::Instance().End(run->settings.kind, number);
    bool unreachable = false;
    std::string reason;
    {
        std::lock_guard lock(run->mutex);
        unreachable = run->outcomes.Add(outcome);
        if (unreachable) reason = run->outcomes.UnreachableReason();
    }
    if (outcome.backOff) {
        const auto until = (Clock::now() + kBusyBackOff).time_since_epoch().count();
        Clock::rep previous = run->busyUntil.load();
        while (previous < until && !run->busyUntil.compare_exchange_weak(previous, until)) {
        }
    }
    // Before this worker counts as ended, so the manager cannot reach the
    // end of the run (and its balloon) first.
    if (outcome.kind == RowOutcome::Kind::AccountFailed) {
        // The rows in flight with it meet the same account: none of them is
        // written, so 继续 starts again from the first of them.
        int firstRow = rowIndex;
        {
            std::lock_guard lock(run->mutex);
            if (!run->rowsInFlight.empty()) firstRow = std::min(firstRow, *run->rowsInFlight.begin());
        }
        OnGuiThread(run->host, *run, [&] { StopAccount(*run, outcome.reason, firstRow); });
    } else if (unreachable) {
        OnGuiThread(run->host, *run, [&] { StopUnreachable(*run, reason); });
    }
    {
        std::lock_guard lock(run->mutex);
        --run->liveWorkers;
        run->rowsInFlight.erase(rowIndex);
    }
    run->workerEnded.notify_all();
}

// GUI thread, inside the run's request. Starts the worker for `rowIndex`,
// handing it the permit the manager holds; false when no worker started (the
// permit is still the manager's). A thread the system cannot create leaves
// its row as it is: the run goes on with the next row instead of hanging.
bool StartWorker(const std::shared_ptr<Run>& run, int rowIndex, const std::string& number) {
    // On the GUI thread here: the number the worker asks for first, read now.
    std::string shownNumber = number.empty() ? run->rows->GetCell(rowIndex, kColumnWaybill) : number;
    {
        std::lock_guard lock(run->mutex);
        ++run->liveWorkers;
        run->rowsInFlight.insert(rowIndex);
    }
    Census().Enter();
    try {
        std::thread([run, rowIndex, number, shownNumber = std::move(shownNumber)]() mutable {
            WorkerMain(std::move(run), rowIndex, number, std::move(shownNumber));
            Census().Leave();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        Census().Leave();
        if (!number.empty()) QueryLedger::Instance().End(run->settings.kind, number);
        std::lock_guard lock(run->mutex);
        --run->liveWorkers;
        run->rowsInFlight.erase(rowIndex);
        return false;
    }
}

}  // namespace

struct BatchRun::State {
    explicit State(BatchHost& batchHost) : host(batchHost) {}

    static void Manage(std::shared_ptr<State> state, std::shared_ptr<Run> run);

    BatchHost& host;
    // GUI thread only.
    WorkerRoutine selectedWorker = nullptr;  // SelectedWorker: empty until a run sees "接口一"
    WorkerRoutine interfaceOneWorker = &QueryWorker;
    std::chrono::milliseconds spacing{200};
    std::shared_ptr<Run> current;  // the current or last run; reset when stopped
};

void BatchRun::State::Manage(std::shared_ptr<State> state, std::shared_ptr<Run> run) {
    BatchHost& host = state->host;

    int rowCount = 0;
    bool noService = false;
    const bool begun = OnGuiThread(host, *run, [&] {
        static const std::string kInterfaceOne = text::Gbk("接口一");
        if (host.SelectorText() == kInterfaceOne) {
            state->selectedWorker = state->interfaceOneWorker;
        }
        run->routine = state->selectedWorker;
        host.SetAutoQueryTimerPeriod(0);
        run->rows = &host.Rows();
        rowCount = std::max(run->rows->RowCount(), 0);
        host.SetProgressMaximum(rowCount);
        run->settings = host.ReadServiceSettings();
        run->quota = QuotaRulesFor(run->settings);
        // Without a service to ask, every row would only fail: the run asks
        // nothing, leaves the rows as they are and says which setting is wrong.
        // A signature or login of the wrong shape is refused here too: it
        // would change the request's other parameters. The other services
        // need their own account fields.
        std::string problem;
        if (run->routine == &QueryWorker && rowCount > 0) {
            if (run->settings.kind == ServiceKind::Default) {
                problem = RunSettingsProblem(run->settings);
            } else if (std::string missing = ServiceSetupProblem(run->settings);
                       !missing.empty()) {
                problem = missing + text::Gbk("，本次没有查询。");
            }
        }
        if (!problem.empty()) {
            host.ShowBalloon(NoticeTitle(), problem, kBalloonError);
            if (host.AutoQueryTicked()) host.SetAutoQueryTimerPeriod(kAutoQueryTickMilliseconds);
            host.ResetAutoQueryCountdown();
            run->finished = true;
            noService = true;
        }
    });
    if (!begun || noService) {
        return;
    }

    // With no worker selected yet there is nothing to start for the rows;
    // the run ends as an empty one would.
    const int starts = run->routine ? rowCount : 0;
    // The spacing runs from the moment of the previous start, so the time the
    // manager spends between a start and its next wait is not added on top.
    Clock::time_point previousStart = Clock::now();
    for (int position = 1; position <= starts; ++position) {
        if (!PumpedWaitUntil(previousStart + run->spacing, run->stop.get_token())) {
            return;
        }
        const Clock::time_point busyUntil{Clock::duration(run->busyUntil.load())};
        if (busyUntil > Clock::now() && !PumpedWaitUntil(busyUntil, run->stop.get_token())) {
            return;
        }
        if (!run->permits->Acquire(run->stop.get_token())) {
            return;
        }
        bool permitHandedOn = false;
        const bool live = OnGuiThread(host, *run, [&] {
            host.SetProgressPosition(position);
            // The window may have served events inside that call; a stop
            // among them still prevents the start.
            if (run->stop.stop_requested()) {
                return;
            }
            if (host.SkipsRow(position - 1)) return;  // the spacing runs on from the last start
            std::string number;
            if (QuotaSkips(*run, position - 1, number)) return;
            previousStart = Clock::now();
            permitHandedOn = StartWorker(run, position - 1, number);
        });
        if (!permitHandedOn) {
            run->permits->Release();
        }
        if (!live) {
            return;
        }
    }

    {
        std::unique_lock lock(run->mutex);
        if (!run->workerEnded.wait(lock, run->stop.get_token(),
                                   [&] { return run->liveWorkers == 0; })) {
            return;
        }
    }
    if (run->stop.stop_requested()) {
        return;
    }

#if defined(__GLIBC__)
    malloc_trim(0);
#endif

    int finished = 0;
    int failed = 0;
    {
        std::lock_guard lock(run->mutex);
        finished = run->outcomes.Finished();
        failed = run->outcomes.Failed();
    }
    OnGuiThread(host, *run, [&] {
        static const std::string kDone = text::Gbk("单号查询完毕！");
        if (host.AutoQueryTicked()) {
            host.SetAutoQueryTimerPeriod(kAutoQueryTickMilliseconds);
        }
        host.ResetAutoQueryCountdown();
        // Rows the service's per-number rules kept from being asked again.
        const std::string skipped = SkippedText(*run);
        if (failed == 0) {
            host.ShowBalloon(NoticeTitle(), skipped.empty() ? kDone : kDone + skipped,
                             kBalloonInformation);
        } else {
            // Failed rows are no success to report: the notice says how many,
            // and is an error when no row got a result.
            static const std::string kSome = text::Gbk("单号查询完毕，其中");
            static const std::string kFailed = text::Gbk("单查询失败。");
            host.ShowBalloon(NoticeTitle(), kSome + std::to_string(failed) + kFailed + skipped,
                             failed < finished ? kBalloonInformation : kBalloonError);
        }
        run->finished = true;
    });
}

BatchRun::BatchRun(BatchHost& host) : state_(std::make_shared<State>(host)) {}

BatchRun::~BatchRun() { StopBatchRun(); }

void BatchRun::StartBatchRun() {
    StopBatchRun();
    BatchHost& host = state_->host;
    host.Invoke([&host] { host.ClearArrivalNotices(); });

    std::shared_ptr<Run> run;
    try {
        run = std::make_shared<Run>(host, state_->spacing);
    } catch (const std::exception&) {
        return;  // no permits, no run: the auto-query timer is left as it was
    }

    Census().Enter();
    try {
        std::thread([state = state_, run]() mutable {
            State::Manage(std::move(state), std::move(run));
            Census().Leave();
        }).detach();
    } catch (const std::system_error&) {
        Census().Leave();
        return;
    }
    state_->current = std::move(run);
}

void BatchRun::StopBatchRun() {
    if (!state_->current) {
        return;
    }
    state_->current->stop.request_stop();
    state_->current.reset();
}

bool BatchRun::IsRunning() const { return state_->current && !state_->current->finished; }

bool BatchRun::RowsInUse() const { return IsRunning() || Census().Live() > 0; }

void BatchRun::SetWorkerRoutineForTesting(WorkerRoutine routine) {
    state_->interfaceOneWorker = routine ? routine : &QueryWorker;
}

void BatchRun::SetStartSpacingForTesting(std::chrono::milliseconds spacing) {
    state_->spacing = spacing;
}

bool BatchRun::WaitForIdleForTesting(std::chrono::milliseconds timeout) {
    return Census().WaitForNone(timeout);
}

int BatchRun::LiveThreadsForTesting() { return Census().Live(); }

}  // namespace quillo::engine
