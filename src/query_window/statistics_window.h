// The "统计" window: a picture of the shipments in the list.
//   状态分布  a stacked bar per carrier of the status families (the same
//            table as the status line); a click on a segment filters the
//            list to those rows.
//   签收用时  with "保存查询结果" on: days from the first scan to the signed
//            scan per carrier (box plot), from the stored history.
//   异常比例  with "保存查询结果" on: the share of parcels per carrier whose
//            stored history went through a 异常 status.
// Each chart has the numbers behind it in a small table under it (copyable)
// and can be saved as PNG. The charts are drawn again when a run ends and
// each time the window is opened.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "engine/status_families.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

class QChart;
class QChartView;

namespace quillo::toolkit {
class WaybillTableModel;
}
namespace quillo::store {
class ResultsStore;
}

namespace quillo::ui {

class QueryWindow;

// Rows per carrier and family; carriers with the most rows first. Rows
// without a carrier (not queried, failed) are gathered under "（无快递公司）".
struct CarrierFamilies {
    std::string carrier;  // GBK; empty for the gathered rows
    std::array<int, engine::kStatusFamilyCount> counts{};
    int Total() const;
};
std::vector<CarrierFamilies> CountCarrierFamilies(const toolkit::WaybillTableModel& model);

// Days from first to signed scan, and parcels that went through 异常, per carrier.
struct CarrierHistory {
    std::string carrier;       // GBK
    std::vector<double> days;  // one per signed parcel, ascending
    int withHistory = 0;       // parcels with a stored history
    int throughException = 0;  // of those, with a 异常 status in it
};
std::vector<CarrierHistory> CollectCarrierHistory(const toolkit::WaybillTableModel& model,
                                                  store::ResultsStore& store);
// The quartiles of sorted values (linear interpolation); zeros when empty.
struct Quartiles {
    double minimum = 0, lower = 0, median = 0, upper = 0, maximum = 0;
};
Quartiles QuartilesOf(const std::vector<double>& sorted);

class StatisticsWindow : public QDialog {
    Q_OBJECT
public:
    explicit StatisticsWindow(QueryWindow& window);
    ~StatisticsWindow() override;

    // Reads the list (and the store) again and redraws every chart.
    void Refresh();
    // Saves chart `tab` (0, 1, 2) as PNG; false when it cannot be written.
    bool SaveChartPng(int tab, const QString& path);
    // The table under chart `tab` as tab-separated lines, with its titles.
    QString TableText(int tab) const;

    QTabWidget* Tabs() const { return tabs_; }
    QChart* FamilyChart() const { return familyChart_; }
    QChart* DaysChart() const { return daysChart_; }
    QChart* ExceptionChart() const { return exceptionChart_; }
    QTableWidget* Table(int tab) const { return tables_[static_cast<size_t>(tab)]; }
    // The note shown instead of the history charts while the store is off.
    QLabel* StoreOffNote(int tab) const { return storeOffNotes_[static_cast<size_t>(tab)]; }
    // Carriers in the order of the stacked bars.
    const std::vector<CarrierFamilies>& FamilyRows() const { return familyRows_; }
    // What a click on the segment (family, bar) does.
    void FilterSegment(engine::StatusFamily family, int bar);

private:
    void BuildTab(int tab, const QString& title, QChart* chart);
    void DrawFamilies();
    void DrawHistory();
    void AskAndSavePng(int tab);

    QueryWindow& window_;
    QTabWidget* tabs_ = nullptr;
    QChart* familyChart_ = nullptr;
    QChart* daysChart_ = nullptr;
    QChart* exceptionChart_ = nullptr;
    std::array<QChartView*, 3> views_{};
    std::array<QTableWidget*, 3> tables_{};
    std::array<QLabel*, 3> storeOffNotes_{};
    std::array<QStackedWidget*, 3> stacks_{};
    std::vector<CarrierFamilies> familyRows_;
    bool historyStale_ = true;
};

}  // namespace quillo::ui
