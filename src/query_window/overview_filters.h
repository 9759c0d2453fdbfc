// The overview of the list beyond the specified filters: the status line's
// family buttons, the "问题件" view, and the carrier drop-down, combined with
// the specified radio buttons and the keyword filter. Every view is a
// snapshot in the filtered list, as the specified filters are; the carrier
// narrows whichever status view is shown, "全部快递" lifts it again.
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/status_families.h"
#include "query_window/status_filter.h"

class QComboBox;
class QPushButton;

namespace quillo::ui {

class QueryWindow;
class StatisticsWindow;

class OverviewFilters : public QObject {
    Q_OBJECT
public:
    // Adds the carrier drop-down and "问题件" to the filter strip and takes
    // over the strip's buttons and the status line's family buttons.
    explicit OverviewFilters(QueryWindow& window);

    // Shows the rows that pass `test` (and the carrier), ordered by `key`
    // when given: the specified filters and "显示停滞件" go through here.
    void Apply(StatusFilter::RowTest test, StatusFilter::RowKey key = {});
    // Only the rows of `family`; the same family again shows everything.
    void ShowFamily(engine::StatusFamily family);
    // 异常, 查询失败 and stalled rows, oldest latest scan first.
    void ShowProblems();
    // The rows of `family` and `carrier` (empty: every carrier).
    void ShowFamilyOfCarrier(engine::StatusFamily family, const std::string& carrier);
    // Opens the "统计" window (created on first use).
    void ShowStatistics();
    StatisticsWindow* Statistics() const { return statistics_; }
    // "显示全部": no status view (the carrier stays).
    void ShowAll();
    // The carrier (GBK display name), or empty for every carrier.
    void SetCarrier(const std::string& carrier);
    const std::string& Carrier() const { return carrier_; }
    // Refills the drop-down from the main list now.
    void RefreshCarriers();

    // Row tests, public for the statistics window and tests.
    static StatusFilter::RowTest FamilyIs(engine::StatusFamily family);
    static StatusFilter::RowTest CarrierIs(std::string carrier);
    static StatusFilter::RowTest NeedsPerson(std::int64_t now, int stalledHours);
    // Latest scan time; rows without one after all others.
    static StatusFilter::RowKey LatestScanFirst();

    QComboBox* CarrierBox() const { return carrierBox_; }                // 组合框_快递公司
    QPushButton* ProblemButton() const { return problemButton_; }        // 按钮_问题件
    QPushButton* StatisticsButton() const { return statisticsButton_; }  // 按钮_统计

private:
    void ApplyView(StatusFilter::RowTest test, StatusFilter::RowKey key = {});
    void Refresh();
    void UncheckRadios();
    void ScheduleCarriers();
    // The drop-down follows the list through a count made a slice of rows
    // at a time, so a list of millions never keeps the window from its
    // events; a change during the count starts it again.
    void StartCarrierCount();
    void ContinueCarrierCount();
    void CountCarriers(int first, int end, std::unordered_map<std::string, int>& counts) const;
    void ShowCarrierCounts(const std::unordered_map<std::string, int>& counts);

    QueryWindow& window_;
    StatusFilter::RowTest test_;  // the status view; empty for all rows
    StatusFilter::RowKey key_;
    std::optional<engine::StatusFamily> family_;
    bool problems_ = false;
    std::string carrier_;
    bool carriersScheduled_ = false;
    bool counting_ = false;
    bool countOutdated_ = false;
    int countedRows_ = 0;
    std::unordered_map<std::string, int> carrierCounts_;
    QComboBox* carrierBox_ = nullptr;
    QPushButton* problemButton_ = nullptr;
    QPushButton* statisticsButton_ = nullptr;
    StatisticsWindow* statistics_ = nullptr;
};

}  // namespace quillo::ui
