// The statistics of the list without a display: carrier x family counts,
// days to signing and exception shares from one pass over the history, the
// carriers past the fifteenth gathered as 其他, and the work on a pool
// thread (a newer start wins, a destroyed owner gets nothing).
#include "parcels/list_statistics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::parcels {
namespace {

using engine::StatusFamily;
using text::Gbk;
using namespace std::chrono_literals;

// A row as the list shows it (texts UTF-8 here, GBK in the list).
struct ListRow {
    ListRow(std::string number, std::string carrier, std::string status,
            std::string firstTime = {}, std::optional<StatusFamily> family = {})
        : number(std::move(number)),
          carrier(std::move(carrier)),
          status(std::move(status)),
          firstTime(std::move(firstTime)),
          family(family) {}
    std::string number;
    std::string carrier;
    std::string status;
    std::string firstTime;
    std::optional<StatusFamily> family;  // decided by the row's state
};

StatisticsRows Rows(const std::vector<ListRow>& list) {
    StatisticsRows rows;
    for (const ListRow& row : list) {
        rows.Add(row.number, Gbk(row.carrier), row.firstTime, Gbk(row.status), row.family);
    }
    return rows;
}

// A history in memory, handed out as the store's pass does; it notes the
// thread that read it and can hold the reader until released.
class FakeHistory : public store::ResultsStore::HistoryPass {
public:
    struct Change {
        std::string number;
        std::string status;  // UTF-8, given to the pass as GBK
        std::string latestTime;
    };
    explicit FakeHistory(std::vector<Change> changes) : changes_(std::move(changes)) {}
    bool Next(std::string& number, store::HistoryEntry& entry) override {
        {
            std::unique_lock lock(mutex_);
            readOn_ = std::this_thread::get_id();
            released_.wait(lock, [this] { return !held_; });
        }
        ++reads_;
        if (next_ >= changes_.size()) return false;
        const Change& change = changes_[next_++];
        number = change.number;
        entry.status = Gbk(change.status);
        entry.latestTime = change.latestTime;
        return true;
    }
    bool Failed() const override { return false; }

    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    // Notified under the lock: the reader may end the pass (and destroy
    // this) as soon as it wakes, so nothing here may touch it after.
    void Release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        released_.notify_all();
    }
    std::thread::id ReadOn() {
        std::lock_guard lock(mutex_);
        return readOn_;
    }
    int Reads() const { return reads_; }

private:
    std::vector<Change> changes_;
    size_t next_ = 0;
    std::atomic<int> reads_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::thread::id readOn_;
};

int SumOf(const std::vector<CarrierFamilies>& lines) {
    int total = 0;
    for (const CarrierFamilies& line : lines) total += line.Total();
    return total;
}

TEST(ListStatisticsTest, RowsPerCarrierAndFamilyTheMostFirstAndTheRowsWithoutCarrierLast) {
    const std::vector<ListRow> list = {
        {"A1", "圆通速递", "已签收"},
        {"A2", "", ""},
        {"A3", "中通速递", "运输中"},
        {"A4", "中通速递", "已签收"},
        {"A5", "查询失败", "查询失败"},
        {"A6", "中通速递", "某种新状态"},  // a status the table does not know: 异常
        // A failed query that kept an older result keeps its carrier and
        // counts as 查询失败 there.
        {"A7", "圆通速递", "运输中", "", StatusFamily::Failed},
    };
    const StatisticsRows rows = Rows(list);
    const ListFigures figures = ListStatistics::Compute(rows, nullptr);
    EXPECT_FALSE(figures.historyRead);
    EXPECT_TRUE(figures.history.empty());
    ASSERT_EQ(figures.families.size(), 3u);
    EXPECT_EQ(figures.families[0].carrier, Gbk("中通速递"));
    EXPECT_EQ(figures.families[0].counts, (std::array<int, 7>{1, 0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(figures.families[1].carrier, Gbk("圆通速递"));
    EXPECT_EQ(figures.families[1].counts, (std::array<int, 7>{1, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(figures.families[2].group, CarrierGroup::NoCarrier);
    EXPECT_TRUE(figures.families[2].carrier.empty());
    EXPECT_EQ(figures.families[2].counts, (std::array<int, 7>{0, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(SumOf(figures.families), static_cast<int>(list.size()));
}

// Rows copied from the list count in the family the list counts them in:
// an older result kept after a failed query is 查询失败 under its carrier,
// an answer without a scan is 暂无轨迹 (and an answer with scans but no
// status named 在途), whatever their status texts say; a copy taken in
// slices adds up to the list's own counts.
TEST(ListStatisticsTest, RowsCopiedFromTheListCountInTheirOwnFamily) {
    ParcelRows list;
    const auto add = [&list](const char* number, const char* carrier, const char* lastTime,
                             const char* status) {
        Cells cells;
        cells[engine::kColumnWaybill] = number;
        cells[engine::kColumnCarrier] = Gbk(carrier);
        cells[engine::kColumnFirstTime] = lastTime;
        cells[engine::kColumnLastTime] = lastTime;
        cells[engine::kColumnStatus] = Gbk(status);
        list.Append(std::move(cells));
        return list.Count() - 1;
    };
    add("S1", "中通速递", "2024-03-01 08:00:00", "已签收");
    list.MarkAnswered(add("S2", "中通速递", "2024-03-01 08:00:00", "运输中"), false);
    list.MarkStale(add("S3", "中通速递", "2024-03-01 08:00:00", "运输中"), "timeout", 1710000000);
    list.MarkAnswered(add("S4", "圆通速递", "", ""), true);
    list.MarkAnswered(add("S5", "圆通速递", "2024-03-01 08:00:00", ""), false);
    add("S6", "", "", "");

    StatisticsRows rows;
    rows.AddRows(list, -5, 2, true);
    rows.AddRows(list, 2, 100, true);
    ASSERT_EQ(rows.Size(), 6u);
    const ListFigures figures = ListStatistics::Compute(rows, nullptr);
    ASSERT_EQ(figures.families.size(), 3u);
    EXPECT_EQ(figures.families[0].carrier, Gbk("中通速递"));
    // 已签收 派送中 在途 异常 查询失败 暂无轨迹 未查询
    EXPECT_EQ(figures.families[0].counts, (std::array<int, 7>{1, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(figures.families[1].carrier, Gbk("圆通速递"));
    EXPECT_EQ(figures.families[1].counts, (std::array<int, 7>{0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(figures.families[2].group, CarrierGroup::NoCarrier);
    std::array<int, 7> sums{};
    for (const CarrierFamilies& line : figures.families) {
        for (size_t f = 0; f < sums.size(); ++f) sums[f] += line.counts[f];
    }
    EXPECT_EQ(sums, list.FamilyCounts());
}

// The copy holds each text once and never a view of the caller's texts: a
// buffer the caller writes again for every row reads right.
TEST(ListStatisticsTest, TheCopyOfTheRowsKeepsNoViewOfTheCallersTexts) {
    StatisticsRows rows;
    std::string carrier;
    std::string status;
    const char* const carriers[] = {"中通速递", "中通速递", "圆通速递", "中通速递", "圆通速递"};
    const char* const statuses[] = {"已签收", "已签收", "运输中", "运输中", "已签收"};
    for (int i = 0; i < 5; ++i) {
        carrier = Gbk(carriers[i]);
        status = Gbk(statuses[i]);
        rows.Add("N" + std::to_string(i), carrier, "", status);
        carrier.assign(carrier.size(), 'x');  // the caller's buffer changes
        status.assign(status.size(), 'y');
    }
    const ListFigures figures = ListStatistics::Compute(rows, nullptr);
    ASSERT_EQ(figures.families.size(), 2u);
    EXPECT_EQ(figures.families[0].carrier, Gbk("中通速递"));
    EXPECT_EQ(figures.families[0].counts, (std::array<int, 7>{2, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(figures.families[1].carrier, Gbk("圆通速递"));
    EXPECT_EQ(figures.families[1].counts, (std::array<int, 7>{1, 0, 1, 0, 0, 0, 0}));
}

// Twenty carriers and the failed rows: the chart keeps fifteen carriers,
// gathers the five smallest as 其他 and keeps the rows without a carrier,
// so every row of the list is in a bar.
TEST(ListStatisticsTest, CarriersPastTheFifteenthAreGatheredNotDropped) {
    std::vector<ListRow> list;
    for (int carrier = 0; carrier < 20; ++carrier) {
        // Carrier c has 21 - c rows, one of them a failure that kept an
        // older result.
        for (int i = 0; i < 21 - carrier; ++i) {
            list.push_back({"N" + std::to_string(list.size()), "快递" + std::to_string(carrier),
                            "运输中", "",
                            i == 0 ? std::optional(StatusFamily::Failed) : std::nullopt});
        }
    }
    for (int i = 0; i < 7; ++i) list.push_back({"F" + std::to_string(i), "查询失败", "查询失败"});
    const ListFigures figures = ListStatistics::Compute(Rows(list), nullptr);
    ASSERT_EQ(figures.families.size(), 21u);  // the whole table: every carrier

    const std::vector<CarrierFamilies> drawn = ListStatistics::Drawn(figures.families);
    ASSERT_EQ(drawn.size(), 17u);
    for (int bar = 0; bar < 15; ++bar) {
        EXPECT_EQ(drawn[static_cast<size_t>(bar)].carrier, Gbk("快递" + std::to_string(bar)));
    }
    const CarrierFamilies& others = drawn[15];
    EXPECT_EQ(others.group, CarrierGroup::Others);
    // Carriers 15..19: 6 + 5 + 4 + 3 + 2 rows, one failure each.
    EXPECT_EQ(others.Total(), 20);
    EXPECT_EQ(others.counts[static_cast<size_t>(engine::StatusFamilies::Index(StatusFamily::Failed))],
              5);
    EXPECT_EQ(drawn[16].group, CarrierGroup::NoCarrier);
    EXPECT_EQ(drawn[16].Total(), 7);
    EXPECT_EQ(SumOf(drawn), static_cast<int>(list.size()));

    // Fifteen or fewer carriers: nothing to gather.
    const std::vector<CarrierFamilies> few = ListStatistics::Drawn(
        ListStatistics::Compute(Rows({list.begin(), list.begin() + 40}), nullptr).families);
    for (const CarrierFamilies& line : few) EXPECT_NE(line.group, CarrierGroup::Others);
}

// One number's history against the row that lists it: what the row adds
// to its carrier's days to signing and exception share.
TEST(ListStatisticsTest, OneNumbersHistoryGivesDaysToSigningAndExceptions) {
    struct Case {
        const char* name;
        std::string firstTime;  // the row's first scan
        std::vector<std::pair<const char*, const char*>> changes;  // status, latest time
        std::vector<double> days;                                   // expected
        bool exception;
    };
    const std::vector<Case> cases = {
        {"signed two days after the first scan", "2024-03-01 10:00:00",
         {{"运输中", "2024-03-01 10:00:00"}, {"已签收", "2024-03-03 10:00:00"}}, {2.0}, false},
        {"half days count", "2024-03-01 00:00:00", {{"已签收", "2024-03-02 12:00:00"}}, {1.5}, false},
        {"through 异常 before signing", "2024-03-01 10:00:00",
         {{"签收异常", "2024-03-02 10:00:00"}, {"已签收", "2024-03-05 10:00:00"}}, {4.0}, true},
        {"the first signed change counts, not a later one", "2024-03-01 00:00:00",
         {{"已签收", "2024-03-02 00:00:00"}, {"已签收", "2024-03-09 00:00:00"}}, {1.0}, false},
        {"across the end of February in a leap year", "2024-02-28 00:00:00",
         {{"已签收", "2024-03-01 00:00:00"}}, {2.0}, false},
        {"across a year's end", "2023-12-31 12:00:00", {{"已签收", "2024-01-01 00:00:00"}}, {0.5},
         false},
        {"not signed yet", "2024-03-01 10:00:00", {{"运输中", "2024-03-02 10:00:00"}}, {}, false},
        {"no first scan", "", {{"已签收", "2024-03-02 10:00:00"}}, {}, false},
        {"a date that does not exist", "2024-02-30 10:00:00", {{"已签收", "2024-03-02 10:00:00"}},
         {}, false},
        {"February 29th of a year without it", "2023-02-27 00:00:00",
         {{"已签收", "2023-02-29 00:00:00"}}, {}, false},
        {"signed before the first scan", "2024-03-05 10:00:00",
         {{"已签收", "2024-03-02 10:00:00"}}, {}, false},
        {"a time that is not a scan time", "2024-03-01 10:00", {{"已签收", "2024-03-02 10:00:00"}},
         {}, false},
        {"an unknown status is an exception", "2024-03-01 10:00:00",
         {{"某种新状态", "2024-03-02 10:00:00"}}, {}, true},
    };
    for (const Case& c : cases) {
        std::vector<FakeHistory::Change> changes;
        for (const auto& [status, time] : c.changes) changes.push_back({"Z1", status, time});
        FakeHistory history(std::move(changes));
        const ListFigures figures = ListStatistics::Compute(
            Rows({{"Z1", "中通速递", "已签收", c.firstTime}}), &history);
        ASSERT_TRUE(figures.historyRead) << c.name;
        ASSERT_EQ(figures.history.size(), 1u) << c.name;
        const CarrierHistory& line = figures.history[0];
        EXPECT_EQ(line.carrier, Gbk("中通速递")) << c.name;
        EXPECT_EQ(line.withHistory, 1) << c.name;
        EXPECT_EQ(line.throughException, c.exception ? 1 : 0) << c.name;
        EXPECT_EQ(line.days, c.days) << c.name;
    }
}

// The history of many numbers in one pass, merged with the list: numbers
// not in the list are skipped, a number listed twice counts for each row,
// rows without a carrier are left out, and the pass is read exactly once.
TEST(ListStatisticsTest, OnePassOverTheHistoryServesTheWholeList) {
    const StatisticsRows rows = Rows({
        {"D4", "韵达快递", "已签收", "2024-03-01 00:00:00"},
        {"B2", "中通速递", "已签收", "2024-03-01 00:00:00"},
        {"A1", "中通速递", "已签收", "2024-03-01 00:00:00"},
        {"C3", "查询失败", "查询失败"},
        {"B2", "中通速递", "已签收", "2024-03-02 00:00:00"},  // listed twice
        {"E5", "韵达快递", "运输中"},                         // no history
    });
    FakeHistory history({
        {"A1", "已签收", "2024-03-04 00:00:00"},
        {"A9", "签收异常", "2024-03-04 00:00:00"},  // not in the list
        {"B2", "疑难件", "2024-03-02 00:00:00"},
        {"B2", "已签收", "2024-03-05 00:00:00"},
        {"C3", "已签收", "2024-03-05 00:00:00"},  // its row has no carrier
        {"D4", "运输中", "2024-03-05 00:00:00"},
        {"Z0", "已签收", "2024-03-05 00:00:00"},  // after every listed number
    });
    const ListFigures figures = ListStatistics::Compute(rows, &history);
    EXPECT_FALSE(figures.historyFailed);
    EXPECT_EQ(history.Reads(), 8);  // seven changes and the end
    ASSERT_EQ(figures.history.size(), 2u);
    const CarrierHistory& zto = figures.history[0];
    EXPECT_EQ(zto.carrier, Gbk("中通速递"));
    EXPECT_EQ(zto.withHistory, 3);
    EXPECT_EQ(zto.throughException, 2);
    EXPECT_EQ(zto.days, (std::vector<double>{3.0, 3.0, 4.0}));
    const CarrierHistory& yunda = figures.history[1];
    EXPECT_EQ(yunda.carrier, Gbk("韵达快递"));
    EXPECT_EQ(yunda.withHistory, 1);
    EXPECT_TRUE(yunda.days.empty());
}

TEST(ListStatisticsTest, HistoryOfCarriersPastTheFifteenthIsPooledAsOthers) {
    std::vector<CarrierHistory> lines;
    for (int c = 0; c < 18; ++c) {
        lines.push_back(CarrierHistory{"C" + std::to_string(c), CarrierGroup::Carrier,
                                       {std::min(c, 30 - c) * 1.0, std::max(c, 30 - c) * 1.0},
                                       20 - c, 1});
    }
    const std::vector<CarrierHistory> drawn = ListStatistics::Drawn(lines);
    ASSERT_EQ(drawn.size(), 16u);
    const CarrierHistory& others = drawn.back();
    EXPECT_EQ(others.group, CarrierGroup::Others);
    EXPECT_EQ(others.withHistory, 5 + 4 + 3);
    EXPECT_EQ(others.throughException, 3);
    EXPECT_EQ(others.days, (std::vector<double>{13, 14, 15, 15, 16, 17}));
}

TEST(QuartilesTest, InterpolateBetweenValues) {
    const Quartiles q = QuartilesOf({1, 2, 3, 4, 5});
    EXPECT_DOUBLE_EQ(q.minimum, 1);
    EXPECT_DOUBLE_EQ(q.lower, 2);
    EXPECT_DOUBLE_EQ(q.median, 3);
    EXPECT_DOUBLE_EQ(q.upper, 4);
    EXPECT_DOUBLE_EQ(q.maximum, 5);
    EXPECT_DOUBLE_EQ(QuartilesOf({2, 4}).median, 3);
    EXPECT_DOUBLE_EQ(QuartilesOf({}).median, 0);
}

// Serves this thread's events until `done` or a generous limit.
bool ServeUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// The work runs on another thread while this one serves events; a start
// made while another runs wins, and the older figures never arrive.
TEST(ListStatisticsTest, FiguresArriveFromAnotherThreadAndOnlyTheNewest) {
    ListStatistics statistics;
    int ready = 0;
    QObject::connect(&statistics, &ListStatistics::figuresReady, [&] { ++ready; });

    auto held = std::make_unique<FakeHistory>(
        std::vector<FakeHistory::Change>{{"A1", "签收异常", "2024-03-02 00:00:00"}});
    FakeHistory* older = held.get();
    older->Hold();
    statistics.Start(Rows({{"A1", "圆通速递", "签收异常"}}), std::move(held));
    EXPECT_TRUE(statistics.Computing());
    // The reader waits on the pool thread, not here.
    ASSERT_TRUE(ServeUntil([&] { return older->ReadOn() != std::thread::id(); }));
    EXPECT_NE(older->ReadOn(), std::this_thread::get_id());

    auto newer = std::make_unique<FakeHistory>(
        std::vector<FakeHistory::Change>{{"B1", "已签收", "2024-03-02 00:00:00"}});
    statistics.Start(Rows({{"B1", "中通速递", "已签收", "2024-03-01 00:00:00"}}),
                     std::move(newer));
    ASSERT_TRUE(ServeUntil([&] { return !statistics.Computing(); }));
    EXPECT_EQ(ready, 1);
    ASSERT_EQ(statistics.Figures().families.size(), 1u);
    EXPECT_EQ(statistics.Figures().families[0].carrier, Gbk("中通速递"));
    ASSERT_EQ(statistics.Figures().history.size(), 1u);
    EXPECT_EQ(statistics.Figures().history[0].days, std::vector<double>{1.0});

    // The abandoned work ends once let go, and its figures never come.
    older->Release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(statistics.Figures().families[0].carrier, Gbk("中通速递"));
}

// An owner destroyed while its work runs: the work ends and hands nothing
// to the object that is gone.
TEST(ListStatisticsTest, AnOwnerGoneBeforeItsFiguresGetsNothing) {
    auto held = std::make_unique<FakeHistory>(
        std::vector<FakeHistory::Change>{{"A1", "已签收", "2024-03-02 00:00:00"}});
    FakeHistory* history = held.get();
    history->Hold();
    auto statistics = std::make_unique<ListStatistics>();
    statistics->Start(Rows({{"A1", "圆通速递", "已签收"}}), std::move(held));
    ASSERT_TRUE(ServeUntil([&] { return history->ReadOn() != std::thread::id(); }));
    statistics.reset();
    history->Release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();  // nothing is delivered to the gone object
    SUCCEED();
}

// Against a real store: the pass the store hands out runs on the pool
// thread and gives the same figures as reading it here.
TEST(ListStatisticsTest, ReadsTheStoredHistoryOffTheCallingThread) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quillo-statistics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    store::OpenStatus status;
    auto store = store::ResultsStore::Open((dir / "results.db").string(), status);
    ASSERT_TRUE(store);
    std::vector<ListRow> list;
    for (int i = 0; i < 3000; ++i) {
        const std::string number = "YT" + std::to_string(1000000 + i);
        const bool exception = i % 3 == 0;
        list.push_back({number, i % 2 ? "中通速递" : "圆通速递", "已签收", "2024-03-01 00:00:00"});
        for (const char* s : {exception ? "签收异常" : "运输中", "已签收"}) {
            store::StoredResult result;
            result.number = number;
            result.cells.status = Gbk(s);
            result.cells.lastTime = std::string(s) == "已签收" ? "2024-03-0" +
                                                                     std::to_string(2 + i % 7) +
                                                                     " 00:00:00"
                                                               : "2024-03-01 12:00:00";
            result.cells.lastContent = "x";
            result.succeeded = true;
            store->Record(result);
        }
    }
    ASSERT_TRUE(store->Flush(30s));
    const ListFigures here = ListStatistics::Compute(Rows(list), store->ReadAllHistory().get());
    ListStatistics statistics;
    statistics.Start(Rows(list), store->ReadAllHistory());
    ASSERT_TRUE(ServeUntil([&] { return !statistics.Computing(); }));
    const ListFigures& there = statistics.Figures();
    ASSERT_EQ(there.history.size(), 2u);
    int withHistory = 0, exceptions = 0;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(there.history[i].days, here.history[i].days);
        EXPECT_EQ(there.history[i].days.size(), 1500u);
        withHistory += there.history[i].withHistory;
        exceptions += there.history[i].throughException;
    }
    EXPECT_EQ(withHistory, 3000);
    EXPECT_EQ(exceptions, 1000);
    store.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::parcels

int main(int argc, char** argv) {
    // Events only: no display, no platform plugin.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
