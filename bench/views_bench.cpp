// The views of a large list and the longest the window goes without serving
// its events while each is made: 100 000 rows restored from results.db
// (twenty carriers, ten status changes of history each), then the family
// view, 问题件, a carrier, and the statistics window's tabs (computed off
// the GUI thread). A 1 ms timer measures the gaps, in wall time and in the
// GUI thread's CPU time (on a machine busy with other work a thread waits
// for a core, which stretches wall gaps but not CPU ones). Offscreen;
// prints figures, asserts nothing. Targets: a view <= 100 ms, no gap > 16 ms.
//
//   QT_QPA_PLATFORM=offscreen views_bench [rows] [history]   default: 100000 10
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <time.h>
#include <functional>
#include <random>
#include <string>

#include "engine/status_families.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/overview/statistics_window.h"
#include "query_window/window/query_window.h"
#include "store/results_store.h"
#include "text/gbk_text.h"
#include "toolkit/waybill_list_view.h"

namespace {

using namespace quillo;

constexpr std::uint64_t kSeed = 20261215;
constexpr std::int64_t kDay = 86400;

std::string Number(int i) { return "YT" + std::to_string(7200000000LL + i); }

std::string TimeText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// results.db (made by the store, so ours and current) with a result and
// `history` status changes for each of `rows` numbers.
bool Generate(const std::string& path, int rows, int history) {
    {
        store::OpenStatus status;
        if (!store::ResultsStore::Open(path, status)) return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    std::mt19937_64 random(kSeed);
    std::vector<std::string> carriers;
    for (int c = 0; c < 20; ++c) carriers.push_back(text::Gbk("快递公司" + std::to_string(c)));
    const std::vector<std::string> path_ = {text::Gbk("已揽收"), text::Gbk("运输中"),
                                            text::Gbk("派件中"), text::Gbk("已签收")};
    const std::string exception = text::Gbk("疑难件");
    const std::string failed = text::Gbk("查询失败");
    sqlite3_stmt* result = nullptr;
    sqlite3_stmt* change = nullptr;
    bool ok = sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr) ==
                  SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO results VALUES(?1,?2,?3,?4,?5,?6,?7,NULL,255,"
                                 "4278190080,1,?8,1,x'',NULL,NULL)",
                                 -1, &result, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO history(number, id, status, latest_time,"
                                 " latest_content, seen_at) VALUES(?1,?2,?3,?4,x'',?5)",
                                 -1, &change, nullptr) == SQLITE_OK;
    const auto bind = [](sqlite3_stmt* s, int index, const std::string& text) {
        sqlite3_bind_blob(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    };
    const std::int64_t start = std::time(nullptr) - 365 * kDay;
    for (int i = 0; ok && i < rows; ++i) {
        const std::string number = Number(i);
        // Carriers unevenly: the first ones carry most parcels.
        const size_t carrier = std::min<size_t>(random() % 20, random() % 20);
        const std::int64_t first = start + static_cast<std::int64_t>(random() % (360 * kDay));
        const bool throughException = random() % 10 == 0;
        std::string status;
        std::string lastTime;
        for (int k = 0; ok && k < history; ++k) {
            status = k == history / 2 && throughException
                         ? exception
                         : path_[static_cast<size_t>(std::min(k * 4 / std::max(history, 1), 3))];
            lastTime = TimeText(first + k * 8 * 3600 + static_cast<std::int64_t>(random() % 3600));
            sqlite3_reset(change);
            bind(change, 1, number);
            sqlite3_bind_int64(change, 2, k + 1);
            bind(change, 3, status);
            bind(change, 4, lastTime);
            sqlite3_bind_int64(change, 5, first + k * 8 * 3600);
            ok = sqlite3_step(change) == SQLITE_DONE;
        }
        const bool failedNow = random() % 25 == 0;
        sqlite3_reset(result);
        bind(result, 1, number);
        bind(result, 2, failedNow ? failed : carriers[carrier]);
        bind(result, 3, TimeText(first));
        bind(result, 4, text::Gbk("【上海】快件已揽收"));
        bind(result, 5, lastTime);
        bind(result, 6, text::Gbk("【北京】快件已到达北京转运中心，下一站海淀"));
        bind(result, 7, failedNow ? failed : status);
        sqlite3_bind_int64(result, 8, first + history * 8 * 3600);
        ok = ok && sqlite3_step(result) == SQLITE_DONE;
    }
    sqlite3_finalize(result);
    sqlite3_finalize(change);
    ok = ok && sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "generator: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

// CPU time of the calling thread: what the GUI thread spent, whatever else
// the machine is running.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest stretch without a tick of a 1 ms timer: in wall time, and in
// the GUI thread's own CPU time (what a loaded machine cannot stretch).
class GapMeter {
public:
    GapMeter() {
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
            const double cpu = ThreadCpuMs();
            longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
            lastCpu_ = cpu;
        });
        clock_.start();
        ticker_.start();
    }
    void Reset() {
        longest_ = 0;
        last_ = clock_.nsecsElapsed();
        longestCpu_ = 0;
        lastCpu_ = ThreadCpuMs();
    }
    double LongestMs() const { return longest_ / 1e6; }
    double LongestCpuMs() const { return longestCpu_; }

private:
    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    double lastCpu_ = 0;
    double longestCpu_ = 0;
};

// QUILLO_BENCH_SLOW_EVENTS=<ms> names every event that takes the GUI
// thread longer than that (CPU time), to find what makes a gap.
class DiagnosingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (slowMs_ <= 0 || depth_ > 0) return QApplication::notify(receiver, event);
        ++depth_;
        const double start = ThreadCpuMs();
        // Named before: the event may delete its receiver.
        const int type = event->type();
        const char* const className = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const bool done = QApplication::notify(receiver, event);
        const double spent = ThreadCpuMs() - start;
        --depth_;
        if (spent > slowMs_) {
            std::printf("    slow event: type %d to %s (%s): %.1f ms\n", type, className,
                        qPrintable(name), spent);
        }
        return done;
    }
    double slowMs_ = qEnvironmentVariableIntValue("QUILLO_BENCH_SLOW_EVENTS");

private:
    int depth_ = 0;
};

// Starts a step, serves events until it is done, prints its time, the GUI
// thread's CPU time and the longest gap.
void Measure(GapMeter& gaps, const char* name, const std::function<void()>& start,
             const std::function<bool()>& done) {
    // Settle what earlier steps left queued.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    gaps.Reset();
    QElapsedTimer timer;
    timer.start();
    const double cpu = ThreadCpuMs();
    start();
    QApplication::processEvents();
    while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    const double guiCpu = ThreadCpuMs() - cpu;
    // The gap closes at the next tick.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 5) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    std::printf("  %-30s %8.1f ms, GUI thread CPU %7.1f ms; longest gap %6.1f ms, in CPU %6.1f ms\n",
                name, ms, guiCpu, gaps.LongestMs(), gaps.LongestCpuMs());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    DiagnosingApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int history = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    QTemporaryDir dir;
    const QDir folder(dir.path());
    std::string dat;
    for (int i = 0; i < rows; ++i) dat += Number(i) + "&\r\n";
    files::WriteFileAtomically(folder.filePath(QStringLiteral("dat.dat")), dat);
    files::IniFile::WriteKey(folder.filePath(QStringLiteral("softset.ini")), "save_results",
                             "save_results", "1");
    if (!Generate(folder.filePath(QStringLiteral("results.db")).toStdString(), rows, history)) {
        return 1;
    }
    std::printf("views on %d rows restored from results.db (%d status changes each)\n", rows,
                history);

    GapMeter gaps;
    ui::QueryWindow window(dir.path());
    window.show();
    {
        QElapsedTimer timer;
        timer.start();
        gaps.Reset();
        window.RunCreationSteps();
        QApplication::processEvents();
        std::printf("  %-30s %8.1f ms; longest gap %6.1f ms, in CPU %6.1f ms\n",
                    "start-up with the restore", timer.nsecsElapsed() / 1e6, gaps.LongestMs(),
                    gaps.LongestCpuMs());
    }
    const auto immediately = [] { return true; };
    ui::OverviewFilters& overview = *window.Overview();
    Measure(
        gaps, "family view 异常",
        [&] { overview.ShowFamily(engine::StatusFamily::Exception); }, immediately);
    Measure(gaps, "back to every row", [&] { overview.ShowAll(); }, immediately);
    Measure(gaps, "问题件 view", [&] { overview.ShowProblems(); }, immediately);
    Measure(gaps, "back to every row", [&] { overview.ShowAll(); }, immediately);
    Measure(
        gaps, "carrier view",
        [&] { overview.SetCarrier(text::Gbk("快递公司3")); }, immediately);
    Measure(gaps, "every carrier again", [&] { overview.SetCarrier({}); }, immediately);

    Measure(
        gaps, "统计: 状态分布", [&] { overview.ShowStatistics(); },
        [&] { return !overview.Statistics()->Computing(); });
    Measure(
        gaps, "统计: 签收用时 (history)",
        [&] { overview.Statistics()->Tabs()->setCurrentIndex(1); },
        [&] { return !overview.Statistics()->Computing(); });
    Measure(
        gaps, "统计: a run ends on 异常比例",
        [&] {
            overview.Statistics()->Tabs()->setCurrentIndex(2);
            emit window.runEnded();
        },
        [&] { return !overview.Statistics()->Computing(); });
    std::printf("peak memory: %.1f MB\n", PeakKiB() / 1024.0);
    return 0;
}
