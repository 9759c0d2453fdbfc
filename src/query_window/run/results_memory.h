// The QueryWindow's memory of results, behind four settings of the panel,
// all off by default (then the window behaves as if this did not exist):
//   "保存查询结果"     results.db keeps each finished row; at start-up the rows
//                     show their stored result; a failed re-query keeps a
//                     row's good result whole (cells and colour) and marks it
//                     as not current: its status in italics, the status
//                     tooltip says what failed and when the result shown is
//                     from. The store records the failure beside the result.
//   "已签收的不再查询" a run counts rows already "已签收" but does not query
//                     them once their latest scan is a day old.
//   "只提示新变化"     an arrival notice only when the parcel's latest record
//                     changed since its last notice (kept in results.db when
//                     it is open, else while the program runs).
//   stalled hours      for the filter "显示停滞件" (always there).
// results.db follows the list: at start-up only the listed numbers are read,
// the rows in view before the window is up and the others a slice at a time
// while the window serves its events (the rows scrolled into view first);
// a run asked for meanwhile starts once they are all in. Routes are
// fetched when a row's route is read,
// and numbers gone from the list for more than `keep_days` days (softset.ini,
// default 30) are forgotten on the store's writer thread.
// It is also the workers' ResultObserver: those calls come from worker
// threads and never wait for the GUI thread.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/result_observer.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTimer;

namespace quillo::store {
class ResultsStore;
struct HistoryEntry;
}  // namespace quillo::store

namespace quillo::ui {

class QueryWindow;

class ResultsMemory : public QObject, public engine::ResultObserver {
    Q_OBJECT
public:
    // Seconds since 1970; tests put a fixed clock in.
    using Clock = std::function<std::int64_t()>;

    // Adds the settings and the stalled filter to `window` (built, not yet
    // loaded). GUI thread.
    explicit ResultsMemory(QueryWindow& window);
    ~ResultsMemory() override;

    // After the number list has loaded: opens results.db and fills the rows
    // from it when "保存查询结果" is on, the rows in view at once and the
    // others in slices after (restored() says when). GUI thread.
    void Start();
    // True while stored results are still being put into rows.
    bool Restoring() const { return restore_ != nullptr; }
    // Shutdown: waits for the rows still queued for results.db, at least as
    // long as a write may wait for another program holding the file.
    void Flush();
    // Days a number may be gone from the list before results.db forgets it.
    int KeepDays() const;
    static constexpr int kDefaultKeepDays = 30;

    // GUI thread: true when the run should count `row` without querying it.
    bool SkipsRow(int row) const;
    // GUI thread: the status changes stored for `number`, one per line, the
    // newest first (GBK); empty when there are none.
    std::string HistoryText(const std::string& number);
    // The lines of HistoryText for `history` (in the store's order): the
    // entries with a status, by scan time, the newest first, at most 12.
    static std::string HistoryLines(const std::vector<store::HistoryEntry>& history);

    void SetClockForTesting(Clock clock) { clock_ = std::move(clock); }
    // How long after start-up the pruning of results.db begins (it then
    // runs on the store's writer thread beside everything else).
    static void SetPruneDelayForTesting(std::chrono::milliseconds delay) { pruneDelay_ = delay; }
    std::int64_t Now() const;
    int StalledHours() const;

    QCheckBox* SaveSwitch() const { return saveSwitch_; }
    QCheckBox* SkipSignedSwitch() const { return skipSignedSwitch_; }
    QCheckBox* ChangesOnlySwitch() const { return changesOnlySwitch_; }
    QLineEdit* StalledHoursField() const { return stalledHoursField_; }
    QRadioButton* ShowStalledRadio() const { return showStalledRadio_; }  // 单选框_显示停滞件
    // Null while results.db is not open.
    store::ResultsStore* Store() const { return store_.get(); }

    // ---- engine::ResultObserver (worker threads)
    bool KeepsGoodResult(const std::array<std::string, engine::kColumnCount>& cells) override;
    bool WantsNotice(const std::string& number, const std::string& notice) override;
    void RowFinished(const engine::FinishedRow& row) override;

signals:
    // Every row has its stored result (or the restore gave up on a read error).
    void restored();

private:
    // The result a number's rows show, and a failed query since then.
    struct QueryInfo {
        std::int64_t queriedAt = 0;  // of the result shown; 0: held by results.db
        bool succeeded = true;
        std::string reason;
        std::int64_t failedAt = 0;  // 0: the result shown is current
        std::string failureReason;
    };

    // Opens results.db once; a refused file keeps the store off until the
    // next start and says why.
    bool OpenStore();
    void Restore();
    // Puts the stored results of `rows` into them; rows already showing an
    // answer keep it.
    void RestoreRows(const std::vector<int>& rows);
    // One slice of the restore: the rows in view first, then in list order.
    void RestoreSlice();
    void FinishRestore();
    // Rows removed or moved during the restore: the rows still empty are
    // the ones left to restore.
    void RestoreRowsMoved();
    QString ToolTip(int row, int column) const;

    static inline std::chrono::milliseconds pruneDelay_{10000};

    QueryWindow& window_;
    Clock clock_;
    std::unique_ptr<store::ResultsStore> store_;
    bool storeTried_ = false;
    struct RestoreState;
    std::unique_ptr<RestoreState> restore_;  // null once every row is in
    QTimer* restoreSlice_ = nullptr;

    std::atomic<bool> saveOn_{false};
    std::atomic<bool> skipSignedOn_{false};
    std::atomic<bool> changesOnlyOn_{false};
    // Set on the GUI thread before any worker can see it; read by workers.
    std::atomic<store::ResultsStore*> liveStore_{nullptr};

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::string> lastNotice_;  // number -> notice text
    std::unordered_map<std::string, QueryInfo> queried_;       // number -> last query

    QCheckBox* saveSwitch_ = nullptr;
    QCheckBox* skipSignedSwitch_ = nullptr;
    QCheckBox* changesOnlySwitch_ = nullptr;
    QLineEdit* stalledHoursField_ = nullptr;
    QRadioButton* showStalledRadio_ = nullptr;
};

}  // namespace quillo::ui
