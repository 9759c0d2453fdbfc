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
// each time the window is opened. The figures are computed on a pool thread
// from a copy of the rows and one pass over the stored history
// (parcels::ListStatistics): the window keeps serving events meanwhile.
// A chart draws the fifteen carriers with the most rows and gathers the
// others under "其他"; the tables list every carrier.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/status_families.h"
#include "parcels/list_statistics.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTimer;

class QChart;
class QChartView;

namespace quillo::store {
class ResultsStore;
}

namespace quillo::toolkit {
class WaybillListView;
}

namespace quillo::ui {

// What the statistics read and where a click on a bar segment goes: the main
// list (its records), results.db while it is open, and the overview's view
// of one family (of one carrier, or of every carrier for an empty one).
struct StatisticsSources {
    toolkit::WaybillListView* mainList = nullptr;
    std::function<store::ResultsStore*()> store;
    std::function<void(engine::StatusFamily family, const std::string& carrier)> showFamily;
};

class StatisticsWindow : public QDialog {
    Q_OBJECT
public:
    StatisticsWindow(QWidget* parent, StatisticsSources sources);
    ~StatisticsWindow() override;

    // Reads the list (and the store) again and redraws every chart once the
    // figures are ready (figuresDrawn).
    void Refresh();
    // True while figures are being computed.
    bool Computing() const;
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
    // The stacked bars, in their order (其他 and the rows without a carrier last).
    const std::vector<parcels::CarrierFamilies>& FamilyRows() const { return familyRows_; }
    // What a click on the segment (family, bar) does.
    void FilterSegment(engine::StatusFamily family, int bar);
    // "正在统计…" while the figures are computed.
    QLabel* BusyNote() const { return busyNote_; }

signals:
    // The charts show the figures of the last Refresh.
    void figuresDrawn();

private:
    void BuildTab(int tab, const QString& title, QChart* chart);
    // Computes the figures again; the history only when it is wanted. The
    // rows are copied a slice at a time between the window's events, then
    // handed to the pool thread.
    void Compute(bool withHistory);
    void CopySlice();
    // The new figures: the tab in view at once, the others a turn later each.
    void ShowFigures();
    void DrawNext();
    void DrawTab(int tab);
    void DrawFamilies(const parcels::ListFigures& figures);
    void DrawDays(const parcels::ListFigures& figures);
    void DrawShares(const parcels::ListFigures& figures);
    // Empties history chart `tab` and shows the chart, or the note while the
    // store is off (then false).
    bool ClearHistoryTab(int tab);
    void AskAndSavePng(int tab);

    const StatisticsSources sources_;
    QTabWidget* tabs_ = nullptr;
    QChart* familyChart_ = nullptr;
    QChart* daysChart_ = nullptr;
    QChart* exceptionChart_ = nullptr;
    std::array<QChartView*, 3> views_{};
    std::array<QTableWidget*, 3> tables_{};
    std::array<QLabel*, 3> storeOffNotes_{};
    std::array<QStackedWidget*, 3> stacks_{};
    QLabel* busyNote_ = nullptr;
    parcels::ListStatistics* statistics_ = nullptr;
    std::vector<parcels::CarrierFamilies> familyRows_;
    bool historyStale_ = true;
    // The copy of the rows being taken.
    bool copying_ = false;
    bool copyWithHistory_ = false;
    int copyNext_ = 0;
    parcels::StatisticsRows copy_;
    QTimer* copySlice_ = nullptr;
    std::vector<int> undrawn_;  // tabs still to draw with the newest figures
    QTimer* drawNext_ = nullptr;
};

}  // namespace quillo::ui
