// Which rows a batch run queries. "查一下" and the automatic re-query take
// every row; "重新查询选中" the selected rows, "只查失败的" the rows whose
// status is 查询失败, and "继续" (after 停止) the rows of the stopped run it
// had not reached. All of them are the same batch run: the rows outside the
// scope are counted by the run without a request or a wait, so spacing and
// the five permits are those of every run. The progress bar and the status
// line count the rows in scope only.
//
// Also the list menu's "复制查询结果" and "复制客户回复".
#pragma once

#include <QObject>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QPushButton;

namespace quillo::ui {

class QueryWindow;

class RunScope : public QObject {
    Q_OBJECT
public:
    // Adds "继续" over "停止" and the menu items to `window` (built).
    explicit RunScope(QueryWindow& window);

    // Before a run starts: every row, or only `rows` (ascending, main list).
    void QueryAll();
    void QueryOnly(std::vector<int> rows);

    // ---- during a run (GUI thread)
    bool SkipsRow(int row) const;
    // The run's row count as the manager gives it, and its position.
    void SetRunRows(int rowCount);
    // Rows the run queries.
    int Total() const;
    // Rows in scope among the first `position` rows of the table.
    int InScopeBefore(int position) const;

    // A run started; "继续" goes away.
    void RunStarted();
    // 停止 at `position` (rows before it were started): remembers the rest.
    void Stopped(int position);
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

protected:

private:
    QueryWindow& window_;
    std::vector<char> inScope_;  // by row; empty: every row
    std::vector<int> before_;    // before_[p]: rows in scope among the first p
    int runRows_ = 0;
    // After 停止: the rows not reached, with their numbers (rows may move
    // once the run's workers are done).
    std::vector<std::pair<int, std::string>> remaining_;
    QPushButton* continueButton_ = nullptr;
    QAction* copyResultsAction_ = nullptr;
    QAction* copyReplyAction_ = nullptr;
    QAction* requerySelectedAction_ = nullptr;
    QAction* queryFailedAction_ = nullptr;
};

}  // namespace quillo::ui
