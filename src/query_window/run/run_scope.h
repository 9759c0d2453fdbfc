// The controls of a run's scope: "继续", "重新查询选中", "只查失败的" and
// "复制查询结果". Which rows a run queries and where it got to is decided by
// parcels::RunScopeRows; every scope is the same batch run: the rows outside
// it are counted by the run without a request or a wait, so spacing and the
// five permits are those of every run. The progress bar and the status line
// count the rows in scope only.
//
// Also the list menu's "复制查询结果" and "复制客户回复".
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "parcels/run_scope_rows.h"

class QAction;
class QMenu;
class QPushButton;

namespace quillo::toolkit {
class WaybillListView;
}

namespace quillo::ui {

// What the scope works on: the main list (its records), the list shown now,
// the 停止 button and list menu its own controls go beside, and how a run
// over some rows of the main list is started.
struct RunScopeControls {
    toolkit::WaybillListView* mainList = nullptr;
    std::function<toolkit::WaybillListView*()> visibleList;
    QPushButton* stopButton = nullptr;
    QMenu* listMenu = nullptr;
    QAction* copyAction = nullptr;  // "复制查询结果" goes right after it
    std::function<void(std::vector<int>)> startOn;
    // "立即重新查询（不计间隔）" over some rows of the main list.
    std::function<void(std::vector<int>)> requeryAnyway;
};

class RunScope : public QObject {
    Q_OBJECT
public:
    // Adds "继续" over "停止" and the menu items (both built).
    RunScope(QObject* parent, RunScopeControls controls);

    // Before a run starts: every row, or only `rows` (ascending, main list).
    void QueryAll();
    void QueryOnly(std::vector<int> rows);

    // ---- during a run (GUI thread)
    bool SkipsRow(int row) const { return rows_.Skips(row); }
    // The run's row count as the manager gives it, and its position.
    void SetRunRows(int rowCount) { rows_.SetRunRows(rowCount); }
    void SetPosition(int position) { rows_.SetPosition(position); }
    int Position() const { return rows_.Position(); }
    // Rows the run queries, and those reached so far.
    int Total() const { return rows_.Total(); }
    int Reached() const { return rows_.Reached(); }
    // Rows in scope among the first `position` rows of the table.
    int InScopeBefore(int position) const { return rows_.InScopeBefore(position); }

    // A run started over `rowCount` rows: position 0, "继续" goes away.
    void RunStarted(int rowCount);
    // The run was stopped (停止, or the service out of reach) at its
    // position: remembers the rest and offers "继续" when there is one.
    void Stopped();
    // A run ended by itself: nothing to continue.
    void RunFinished();

    // The actions.
    void Continue();
    void RequerySelected();
    void QueryFailedOnly();
    // Number, carrier, latest scan time, latest record, status and remark of
    // each selected row, in the order the list shows them: as tab-separated
    // text and as an HTML table of text cells (interop/clipboard_table.h).
    void CopyResults();
    // One sentence per selected row for the customer, one line each.
    void CopyCustomerReplies();
    // The rows "只查失败的" would query.
    std::vector<int> FailedRows() const;
    // The main rows of the visible list's selection.
    std::vector<int> SelectedMainRows() const;

    QPushButton* ContinueButton() const { return continueButton_; }    // 按钮_继续查询
    QAction* CopyResultsAction() const { return copyResultsAction_; }  // 复制查询结果
    QAction* CopyReplyAction() const { return copyReplyAction_; }      // 复制客户回复
    QAction* RequerySelectedAction() const { return requerySelectedAction_; }  // 重新查询选中
    QAction* QueryFailedAction() const { return queryFailedAction_; }          // 只查失败的
    QAction* RequeryAnywayAction() const { return requeryAnywayAction_; }  // 立即重新查询（不计间隔）

private:
    const RunScopeControls controls_;
    parcels::RunScopeRows rows_;
    QPushButton* continueButton_ = nullptr;
    QAction* copyResultsAction_ = nullptr;
    QAction* copyReplyAction_ = nullptr;
    QAction* requerySelectedAction_ = nullptr;
    QAction* queryFailedAction_ = nullptr;
    QAction* requeryAnywayAction_ = nullptr;
};

}  // namespace quillo::ui
