// The overview of the list beyond the specified filters: the status line's
// family buttons, "问题件", "本次有变化" and the carrier drop-down, combined
// with the specified radio buttons and the keyword filter.
//
// Our views are live: they narrow the main list itself (a filter between
// the list's records and its view), so a row keeps its 序号, remark, colour
// and stale mark, a run's results come and go as they are written and the
// selection stays on the rows that remain. The specified radio buttons and
// the keyword button show their snapshot in the filtered list, as specified;
// the switch "筛选结果实时更新（保留备注和颜色）" (界面, off by default) makes
// them live too. The carrier narrows whichever view is shown; "全部快递"
// lifts it again.
#pragma once

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/status_families.h"
#include "query_window/overview/status_filter.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace quillo::parcels {
class ParcelRows;
class StalledRule;
}

namespace quillo::toolkit {
class WaybillListView;
}

namespace quillo::ui {

class ExtraSwitches;
class StatisticsWindow;
class StatusLine;

// What the overview works on: both lists, the filter strip and its buttons,
// the settings (for its switch), the status line (its family buttons), and
// the stalled rule as the results memory sets it now.
struct OverviewControls {
    toolkit::WaybillListView* mainList = nullptr;
    toolkit::WaybillListView* filteredList = nullptr;
    QGroupBox* filterGroup = nullptr;
    ExtraSwitches* settings = nullptr;
    StatusLine* status = nullptr;
    QRadioButton* showAll = nullptr;
    QRadioButton* showSigned = nullptr;
    QRadioButton* showDelivering = nullptr;
    QRadioButton* showInTransit = nullptr;
    QRadioButton* showFailed = nullptr;
    QRadioButton* showStalled = nullptr;
    QLineEdit* keywordBox = nullptr;
    QPushButton* keywordButton = nullptr;
    std::function<parcels::StalledRule()> stalledRule;
    // "问题件": whether a row of the list is among them (the exception rules
    // with their limits, without the parcels marked 已处理 on their problem);
    // when not given, 异常, 查询失败 and stalled rows.
    std::function<bool(const parcels::ParcelRows& rows, int row)> problemTest;
};

class OverviewFilters : public QObject {
    Q_OBJECT
public:
    // softset.ini key of the switch that makes the specified filters live.
    static constexpr const char* kLiveFiltersKey = "live_filters";

    // Adds the carrier drop-down, "问题件" and "本次有变化" to the filter
    // strip, the switch to the settings, and takes over the strip's buttons
    // and the status line's family buttons.
    OverviewFilters(QObject* parent, OverviewControls controls);

    // A test of one row of the list's records, for a live view.
    using LiveTest = std::function<bool(const parcels::ParcelRows& rows, int row)>;

    // A specified filter (or "显示停滞件"): the snapshot `test` (ordered by
    // `key` when given) in the filtered list; with the live switch on,
    // `live` on the main list instead.
    void Apply(StatusFilter::RowTest test, StatusFilter::RowKey key = {}, LiveTest live = {});
    // Only the rows of `family`; the same family again shows everything.
    void ShowFamily(engine::StatusFamily family);
    // The problem parcels (OverviewControls::problemTest), oldest latest scan first.
    void ShowProblems();
    // One kind of problem parcel (揽收超时 …): its name (shown with its count)
    // and its test of a row.
    struct ProblemKind {
        QString name;
        LiveTest test;
    };
    // The kinds offered on a right-click of "问题件", each opening its live
    // view, oldest latest scan first.
    void SetProblemKinds(std::vector<ProblemKind> kinds) { problemKinds_ = std::move(kinds); }
    // Shows the rows of `test` as the 问题件 view does.
    void ShowProblemsWhere(LiveTest test);
    // "揽收超时 3" … for each kind, counted now.
    QStringList ProblemKindCounts() const;
    // The right-click menu of "问题件" (built on first use).
    QMenu* ProblemKindMenu();
    // The rows whose status the last run changed.
    void ShowChanges();
    // The rows of `family` and `carrier` (empty: every carrier).
    void ShowFamilyOfCarrier(engine::StatusFamily family, const std::string& carrier);
    // Opens the "统计" window through `show` (the window creates it on first
    // use and returns it), so the overview needs nothing of it.
    void SetStatisticsOpener(std::function<StatisticsWindow*()> show) {
        showStatistics_ = std::move(show);
    }
    void ShowStatistics();
    StatisticsWindow* Statistics() const { return statistics_; }
    // "显示全部": no status view (the carrier stays).
    void ShowAll();
    // The carrier (GBK display name), or empty for every carrier.
    void SetCarrier(const std::string& carrier);
    const std::string& Carrier() const { return carrier_; }
    // Refills the drop-down from the main list now.
    void RefreshCarriers();
    // True while the specified filters are live (the switch).
    bool LiveSpecifiedFilters() const;

    // Snapshot row tests, public for the statistics window and tests.
    static StatusFilter::RowTest FamilyIs(engine::StatusFamily family);
    static StatusFilter::RowTest CarrierIs(std::string carrier);
    static StatusFilter::RowTest NeedsPerson(std::int64_t now, int stalledHours);
    // Latest scan time; rows without one after all others.
    static StatusFilter::RowKey LatestScanFirst();

    QComboBox* CarrierBox() const { return carrierBox_; }                // 组合框_快递公司
    QPushButton* ProblemButton() const { return problemButton_; }        // 按钮_问题件
    QPushButton* ChangesButton() const { return changesButton_; }        // 按钮_本次有变化
    QPushButton* StatisticsButton() const { return statisticsButton_; }  // 按钮_统计
    QCheckBox* LiveSwitch() const { return liveSwitch_; }

private:
    enum class View { All, Snapshot, Family, Problems, Changes, LiveSpecified };
    void SetView(View view, LiveTest live = {}, bool oldestScanFirst = false);
    // The specified filter shown, again (the live switch changed).
    void ReapplySpecified();
    void Refresh();
    void ShowLive(LiveTest test);
    void UpdateShownRows();
    void UncheckRadios();
    void MarkButtons();
    void ScheduleCarriers();
    // The drop-down follows the list through a count made a slice of rows
    // at a time, so a list of millions never keeps the window from its
    // events; a change during the count starts it again.
    void StartCarrierCount();
    void ContinueCarrierCount();
    void CountCarriers(int first, int end, std::unordered_map<std::string, int>& counts) const;
    void ShowCarrierCounts(const std::unordered_map<std::string, int>& counts);

    const OverviewControls controls_;
    const parcels::ParcelRows& rows_;
    View view_ = View::All;
    StatusFilter::RowTest test_;  // the snapshot view
    StatusFilter::RowKey key_;
    LiveTest live_;               // the live view
    // The last specified filter, both ways.
    StatusFilter::RowTest specifiedTest_;
    StatusFilter::RowKey specifiedKey_;
    LiveTest specifiedLive_;
    bool oldestScanFirst_ = false;
    bool sortedByUs_ = false;     // the main list was ordered for 问题件
    std::optional<engine::StatusFamily> family_;
    std::string carrier_;
    bool carriersScheduled_ = false;
    bool counting_ = false;
    bool countOutdated_ = false;
    int countedRows_ = 0;
    std::unordered_map<std::string, int> carrierCounts_;
    std::vector<ProblemKind> problemKinds_;
    QMenu* problemKindMenu_ = nullptr;
    QComboBox* carrierBox_ = nullptr;
    QPushButton* problemButton_ = nullptr;
    QPushButton* changesButton_ = nullptr;
    QPushButton* statisticsButton_ = nullptr;
    QCheckBox* liveSwitch_ = nullptr;
    StatisticsWindow* statistics_ = nullptr;
    std::function<StatisticsWindow*()> showStatistics_;
};

}  // namespace quillo::ui
