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
// What is kept and what a result means is parcels::ResultsRecorder's, which
// is also the workers' ResultObserver; this class holds its controls, the
// tooltip and the restore's slices.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parcels/results_recorder.h"

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QRadioButton;
class QTimer;

namespace quillo::store {
class ResultsStore;
struct HistoryEntry;
}  // namespace quillo::store

namespace quillo::toolkit {
class WaybillListView;
class WaybillTableModel;
}  // namespace quillo::toolkit

namespace quillo::ui {

class ExtraSwitches;

// What the results memory works on: the settings its switches go into, the
// filter row its 显示停滞件 radio goes into (left of 显示全部), both lists
// (their routes come from results.db), where results.db and softset.ini
// are, and whether the number list was read whole (pruning waits for that).
struct ResultsControls {
    ExtraSwitches* settings = nullptr;
    QGroupBox* filterGroup = nullptr;
    QHBoxLayout* filterRow = nullptr;
    QRadioButton* showAll = nullptr;
    toolkit::WaybillListView* mainList = nullptr;
    toolkit::WaybillListView* filteredList = nullptr;
    QString runDirectory;
    QString settingsPath;
    std::function<bool()> numberListRead;
};

class ResultsMemory : public QObject {
    Q_OBJECT
public:
    using Clock = parcels::ResultsRecorder::Clock;

    // Adds the settings and the stalled filter (controls built, the list not
    // yet loaded). GUI thread.
    ResultsMemory(QObject* parent, ResultsControls controls);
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
    static constexpr int kDefaultKeepDays = parcels::ResultsRecorder::kDefaultKeepDays;

    // GUI thread: true when the run should count `row` without querying it.
    bool SkipsRow(int row) const;
    // GUI thread: the status changes stored for `number`, one per line, the
    // newest first (GBK); empty when there are none.
    std::string HistoryText(const std::string& number);
    // The lines of HistoryText for `history` (in the store's order): the
    // entries with a status, by scan time, the newest first, at most 12.
    static std::string HistoryLines(const std::vector<store::HistoryEntry>& history) {
        return parcels::ResultsRecorder::HistoryLines(history);
    }

    void SetClockForTesting(Clock clock) { recorder_->SetClock(std::move(clock)); }
    // How long after start-up the pruning of results.db begins (it then
    // runs on the store's writer thread beside everything else).
    static void SetPruneDelayForTesting(std::chrono::milliseconds delay) { pruneDelay_ = delay; }
    std::int64_t Now() const { return recorder_->Now(); }
    int StalledHours() const;

    QCheckBox* SaveSwitch() const { return saveSwitch_; }
    QCheckBox* SkipSignedSwitch() const { return skipSignedSwitch_; }
    QCheckBox* ChangesOnlySwitch() const { return changesOnlySwitch_; }
    QLineEdit* StalledHoursField() const { return stalledHoursField_; }
    QRadioButton* ShowStalledRadio() const { return showStalledRadio_; }  // 单选框_显示停滞件
    // Null while results.db is not open.
    store::ResultsStore* Store() const { return recorder_->Store(); }
    // The workers' observer.
    parcels::ResultsRecorder* Recorder() const { return recorder_.get(); }

signals:
    // Every row has its stored result (or the restore gave up on a read error).
    void restored();

private:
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
    QString ToolTip(const toolkit::WaybillTableModel& model, int row, int column) const;

    static inline std::chrono::milliseconds pruneDelay_{10000};

    // The query state a finished or restored result gives its row.
    void Mark(const parcels::ResultsRecorder::RowMark& mark);

    const ResultsControls controls_;
    std::unique_ptr<parcels::ResultsRecorder> recorder_;
    struct RestoreState;
    std::unique_ptr<RestoreState> restore_;  // null once every row is in
    QTimer* restoreSlice_ = nullptr;

    QCheckBox* saveSwitch_ = nullptr;
    QCheckBox* skipSignedSwitch_ = nullptr;
    QCheckBox* changesOnlySwitch_ = nullptr;
    QLineEdit* stalledHoursField_ = nullptr;
    QRadioButton* showStalledRadio_ = nullptr;
};

}  // namespace quillo::ui
