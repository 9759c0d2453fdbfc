// The QueryWindow: the window the user works in. Left column: the paste box,
// "添加单号到查询列表", the find box and "查一下"; right: the quick-filter strip,
// the main list 超级列表框_主查询 (the waybill table) with the filtered list
// 超级列表框_副查询 over it, the progress bar and the status line under it. The
// hidden settings panel 分组框1 lies over the paste box.
//
// The window opens at kWidth x kHeight, its smallest size; when it grows, the
// lists, the paste box and the progress bar grow with it and the controls
// below them move down.
//
// The window is the batch run's host and the query workers' host: every call
// from another thread is served on the GUI thread.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/batch_host.h"
#include "engine/batch_run.h"
#include "interop/csv_export.h"
#include "interop/export_job.h"
#include "numbers/number_details.h"
#include "query_window/intake/number_file_import.h"
#include "toolkit/list_query_host.h"
#include "toolkit/row_colour_table.h"
#include "toolkit/waybill_table_model.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace quillo::toolkit {
class WaybillListView;
}
namespace quillo::interop {
struct ExportSheet;
}  // namespace quillo::interop
namespace quillo::parcels {
class LedgerFile;
}  // namespace quillo::parcels

namespace quillo::numbers {
class NumberFinder;
struct PickedNumbers;
}  // namespace quillo::numbers

namespace quillo::ui {

class ArrivalPopup;
class ArrivalPopupBehaviour;
class AutoQuerySettings;
class ExtraSwitches;
class OverviewFilters;
class ProblemDigest;
class HandlingActions;
class RunScope;
class ResultsMemory;
class ServiceAccountFields;
class NumberDetailsBook;
class CustomerColumns;
class StatusLine;
class WindowMemory;

// Steps of the window's creation that live outside the window (the shell).
struct QueryWindowCreationHooks {
    std::function<void()> registerHotkeys;    // after the skin
    std::function<void()> createFloatWindow;  // just before the ArrivalPopup
};

class QueryWindow : public QWidget, public toolkit::ListQueryHost, public engine::BatchHost {
    Q_OBJECT
public:
    // The default size; the window may be made smaller (about 1000 x 600)
    // and opens smaller on a screen without room for it.
    static constexpr int kWidth = 1358;
    static constexpr int kHeight = 671;
    // softset.ini key of the switch "跳过重复单号" (paste skips numbers already listed).
    static constexpr const char* kSkipDuplicatesKey = "skip_duplicates";
    // softset.ini key of the folder of the last import or export.
    static constexpr const char* kFileFolderKey = "file_folder";

    // `runDirectory` holds dat.dat and softset.ini.
    explicit QueryWindow(QString runDirectory, QWidget* parent = nullptr);
    ~QueryWindow() override;

    // The creation steps, in order: skin 10, hotkeys, caption, "接口一" in the
    // selector, FloatWindow and ArrivalPopup, LoadNumberList, settings.
    void RunCreationSteps(const QueryWindowCreationHooks& hooks = {});

    // The close box runs this (the shell's Shutdown); the window never
    // closes by itself.
    void SetShutdownHandler(std::function<void()> handler) { shutdown_ = std::move(handler); }
    // Another Quillo may be using the run folder (no lock could be taken, for
    // `reason`): says so, and neither dat.dat nor softset.ini is written while
    // this window lives. Before RunCreationSteps.
    void RefuseWrites(const QString& reason);
    // Shutdown's part in the window: saves the numbers (no notice) and stops
    // the batch run. True when the save worked.
    bool SaveAndStopForShutdown();

    // ---- number entry, number list file and lookup (GUI thread)
    void AddPastedNumbers();
    // Writes dat.dat from the main list; false when the write failed.
    bool SaveNumberList();
    void LoadNumberList();
    // carriers.txt in the run directory over the built-in table; a file that
    // cannot serve is left as it is and named in a notice.
    void LoadCarriersTable();
    void FindNumber();
    // "查一下": pending numbers first, then a batch run.
    void StartQuery();
    // "停止": stops the running batch at once.
    void StopQuery();
    // Starts a batch run (drops a deletion that could still be undone).
    void StartBatchRun();

    // ---- the list menu's actions (GUI thread)
    // Every selected number, one per line.
    void CopySelectedNumber();
    void ImportNumbers();  // asks for the file
    // .xlsx, .csv, .tsv or .txt, read off the GUI thread under a progress
    // dialog that can cancel it; numbers already listed are skipped. False
    // when another import is still running.
    bool ImportNumbersFromFile(const QString& path);
    // The file import that may be running.
    NumberFileImport* FileImport() const { return fileImport_; }
    // True from ImportNumbersFromFile until the import's numbers are all in
    // the list and saved (or it failed or was cancelled).
    bool ImportRunning() const;
    void ExportData();  // asks for the file
    // .xlsx when the name ends so, CSV otherwise (in `encoding`).
    bool ExportVisibleList(const QString& path,
                           interop::CsvEncoding encoding = interop::CsvEncoding::kGbk);
    void ExportSelected();  // asks for the file
    bool ExportSelectedRows(const QString& path,
                            interop::CsvEncoding encoding = interop::CsvEncoding::kGbk);
    void AddRemark();  // edits the selected row's remark in place
    void SetRemark(int mainRow, const QString& remark);
    // Deletes every selected row of the main list (one undo puts them back).
    void DeleteSelectedRows();
    void DeleteSelectedRow() { DeleteSelectedRows(); }
    void DeleteAllRows();
    // Puts back the rows of the last deletion; false when there is none or a
    // run is active.
    bool UndoDelete();
    bool CanUndoDelete() const { return !undo_.Empty(); }
    // Where the import and export dialogs open: the folder used last (kept
    // across restarts), else Documents, else home.
    QString FileDialogFolder() const;
    // Keeps the folder of a chosen import or export file (softset.ini).
    void RememberFileFolder(const QString& path);
    // Sets the menu items' state for the visible list, as just before it pops up.
    void PrepareListMenu();
    // The list menu for the visible list, at `position` (global).
    void ShowListMenu(const QPoint& position);

    // ---- engine::QueryHost (any thread); the rest comes from ListQueryHost
    void AppendArrivalNotice(const std::string& notice) override;
    // Into the "问题件提醒" popup, which shows and fades as the arrival popup
    // does (same switch, same notice-once rule), in a corner of its own.
    void AppendExceptionNotice(const std::string& notice) override;
    engine::ResultObserver* Observer() override;
    engine::ParcelHints HintsFor(const std::string& number) override;
    void RememberCarrier(const std::string& number, const std::string& carrier) override;

    // "设置快递公司" / "填写手机后四位" for the selected rows.
    void SetCarrierOfSelected();
    void SetPhoneTailOfSelected();
    // Applies them without a dialog (tests; the dialogs end here). GBK.
    void SetCarrierOf(const std::vector<std::string>& numbers, const std::string& carrier);
    void SetPhoneTailOf(const std::vector<std::string>& numbers, const std::string& tail);
    std::vector<std::string> SelectedNumbers() const;
    // "立即重新查询（不计间隔）": says what it costs, then asks `rows` (main
    // list) at once, past the service's per-number interval.
    void RequeryIgnoringInterval(std::vector<int> rows);
    // Tests: answers the question RequeryIgnoringInterval asks (the text
    // shown), instead of a dialog.
    void SetConfirmForTesting(std::function<bool(const QString&)> confirm) {
        confirm_ = std::move(confirm);
    }
    NumberDetailsBook* DetailsBook() const { return detailsBook_; }
    // The customer behind each number: the 运单号 tooltip and the column chooser.
    CustomerColumns* Customer() const { return customerColumns_; }

    // ---- engine::BatchHost
    void Invoke(const std::function<void()>& call) override;
    engine::QueryHost& Rows() override { return *this; }
    std::string SelectorText() override;
    void SetAutoQueryTimerPeriod(int milliseconds) override;
    bool AutoQueryTicked() override;
    void ResetAutoQueryCountdown() override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void ClearArrivalNotices() override;
    void ShowBalloon(const std::string& title, const std::string& text, int kind) override;
    engine::ServiceSettings ReadServiceSettings() override;
    bool SkipsRow(int row) override;
    void RunStoppedUnreachable() override;
    void RunStoppedAccount(const std::string& reason, int firstRowNotWritten) override;

    // ---- state
    engine::BatchRun& Batch() { return *batchRun_; }
    const QString& RunDirectory() const { return runDirectory_; }
    QString NumberListPath() const;
    QString SettingsPath() const;
    // False when dat.dat was there but could not be read (the table then
    // does not hold the list).
    bool NumberListRead() const { return numberListUnreadable_.isEmpty(); }
    int ProgressMaximum() const { return progressMaximum_; }
    int ProgressPosition() const { return progressPosition_; }
    int AutoQueryCountdown() const;
    int AutoQueryPeriod() const;
    // The settings panel, softset.ini and the auto-query countdown.
    AutoQuerySettings* Settings() const { return autoQuery_; }
    ArrivalPopupBehaviour* PopupBehaviour() const { return popupBehaviour_; }
    // The settings panel's switches beyond the basic ones (below 透明标签3).
    ExtraSwitches* ExtraSettings() const { return extraSwitches_; }
    // Stored results, the quota savers and the stalled filter.
    ResultsMemory* Results() const { return resultsMemory_; }
    // Family counts as filters, 问题件, the carrier drop-down.
    OverviewFilters* Overview() const { return overview_; }
    // Which rows a run queries: all, the selected, the failed, the rest after 停止.
    RunScope* Scope() const { return runScope_; }
    // Starts a batch run that queries only `rows` of the main list (ascending).
    void StartBatchRunOn(std::vector<int> rows);

    // ---- controls, by their design names
    QLabel* PasteTitleLabel() const { return pasteTitleLabel_; }  // 透明标签1
    // Under the paste box: how many numbers of the last paste were already
    // in the list; hidden when none were.
    QLabel* DuplicatesLabel() const { return duplicatesLabel_; }
    QPlainTextEdit* PasteBox() const { return pasteBox_; }        // 编辑框_单号
    QPushButton* AddButton() const { return addButton_; }         // 按钮_添加单号到列表
    QLineEdit* FindBox() const { return findBox_; }               // 编辑框_查找单号
    QPushButton* FindButton() const { return findButton_; }       // 按钮_查找单号
    QPushButton* StartButton() const { return startButton_; }     // 按钮_开始批量查询
    QLabel* RunCostLabel() const { return runCostLabel_; }  // the line under 查一下
    // Says under "查一下" what the next run would spend, when it matters.
    void RefreshRunCost();
    QPushButton* StopButton() const { return stopButton_; }       // 停止
    toolkit::WaybillListView* MainList() const { return mainList_; }  // 超级列表框_主查询
    toolkit::WaybillListView* FilteredList() const { return filteredList_; }  // 超级列表框_副查询
    // The list that is shown: the main list, or the filtered one while a filter is active.
    toolkit::WaybillListView* VisibleList() const;
    QMenu* ListMenu() const { return listMenu_; }                            // 菜单
    QAction* CopyAction() const { return copyAction_; }                      // &C  复制运单号
    QAction* ImportAction() const { return importAction_; }                  // &X  导入运单号
    QAction* ExportAction() const { return exportAction_; }                  // &A  导出数据
    QAction* ExportSelectedAction() const { return exportSelectedAction_; }  // 导出选中行
    QAction* DeleteAllAction() const { return deleteAllAction_; }            // &Q  删除全部
    QAction* DeleteAction() const { return deleteAction_; }                  // &Z  删除
    QAction* RemarkAction() const { return remarkAction_; }                  // &B 添加备注
    QGroupBox* FilterGroup() const { return filterGroup_; }             // 分组框_快捷筛选
    QRadioButton* ShowAllRadio() const { return showAllRadio_; }        // 单选框_显示全部
    QRadioButton* ShowSignedRadio() const { return showSignedRadio_; }  // 单选框_显示已签收
    QRadioButton* ShowDeliveringRadio() const { return showDeliveringRadio_; }  // 单选框_显示派送中
    QRadioButton* ShowInTransitRadio() const { return showInTransitRadio_; }  // 单选框_显示运送中
    QRadioButton* ShowFailedRadio() const { return showFailedRadio_; }  // 单选框_显示查询失败
    QLineEdit* KeywordBox() const { return keywordBox_; }  // 编辑框_最后记录关键词筛选
    QPushButton* KeywordButton() const { return keywordButton_; }  // 按钮_最后记录关键词筛选
    QComboBox* InterfaceSelector() const { return interfaceSelector_; }  // 组合框_选择接口
    QProgressBar* ProgressBar() const { return progressBar_; }           // 进度条_查询进程
    QLabel* StatusLabel() const { return statusLabel_; }                 // the status line
    StatusLine* Status() const { return statusLine_; }
    WindowMemory* Memory() const { return windowMemory_; }
    QGroupBox* SettingsPanel() const { return settingsPanel_; }              // 分组框1
    QLineEdit* AutoQueryMinutesBox() const { return autoQueryMinutesBox_; }  // 编辑框_自动查询时间
    QCheckBox* AutoQueryCheck() const { return autoQueryCheck_; }  // 选择框_自动查询
    QLabel* AutoQueryNoteLabel() const { return autoQueryNoteLabel_; }  // 透明标签_自动查询时间说明
    QCheckBox* ArrivalCheck() const { return arrivalCheck_; }  // 选择框_派件提示
    QLabel* ArrivalNoteLabel() const { return arrivalNoteLabel_; }  // 透明标签_派件提示开关说明
    QCheckBox* OnTopCheck() const { return onTopCheck_; }           // 选择框_总在最前开关
    QLabel* OnTopNoteLabel() const { return onTopNoteLabel_; }  // 透明标签2
    QLabel* BackLabel() const { return backLabel_; }            // 透明标签3
    QLabel* CountdownLabel() const { return countdownLabel_; }  // 标签_剩余时间提示
    QTimer* AutoQueryTimer() const { return autoQueryTimer_; }  // 时钟_控制定时查询
    ArrivalPopup* Popup() const { return popup_; }              // ArrivalPopup
    ArrivalPopup* ExceptionPopup() const { return exceptionPopup_; }  // 问题件提醒
    QFrame* UndoBar() const { return undoBar_; }
    // The row of the quick filters (more filters go in here) and the row of
    // the status line under the progress bar (more counts or buttons).
    QHBoxLayout* FilterRow() const { return filterRow_; }
    QHBoxLayout* StatusRow() const { return statusRow_; }
    ServiceAccountFields* ServiceAccount() const { return serviceAccount_; }
    ProblemDigest* Digest() const { return problemDigest_; }
    HandlingActions* Handling() const { return handling_; }
    // kWidth x kHeight, or what the screen has room for.
    QSize DefaultSize() const;
    void FitToScreen();
    // The overview's drop-down and buttons beside the family counts, or on a
    // line under them when `listWidth` has no room for both.
    void PlaceOverviewControls(int listWidth);
    // What the arrival popup keeps clear of (global): the status line, the
    // status column, the buttons, the paste box, the tray icon, a notice on
    // screen.
    std::vector<QRect> PopupKeepClearAreas() const;
    // The progress bar and the status line with the controls beside it, in
    // screen coordinates (none while the window is hidden).
    std::vector<QRect> StatusRowAreas() const;
    QPushButton* UndoButton() const { return undoButton_; }

signals:
    // A run that the window watched has ended (finished or stopped).
    void runEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void BuildListMenu();
    // Numbers a paste or an import added: their entry time is kept.
    void NoteEntered(const std::vector<std::pair<std::string, std::string>>& added);
    void BuildUndoBar();
    // Appends one row per number: column 0 the running number, column 1 the
    // number, column 8 the remark.
    void AppendNumbers(std::vector<std::pair<std::string, std::string>> rows);
    void FillFromNumberList(const std::string& bytes);
    // details.dat with the numbers of the list only (after dat.dat is written).
    // dat.dat was written (or read at start): the details of numbers it
    // no longer lists go.
    void KeepOnlyListedDetails();
    // Saves and shows the outcome: the saved count, or the save error.
    void SaveWithNotice();
    // The same with another notice for a save that worked.
    void SaveWithNotice(const std::string& notice, int kind);
    // The same, with the file written on another thread: the notice (or the
    // error) follows once it is on disk.
    void SaveWithNoticeInBackground(std::string notice, int kind);
    // Waits for a save of SaveWithNoticeInBackground still being written.
    void FinishBackgroundSave();
    bool MayWriteNumberList() const;
    std::string NumberListBytes() const;
    // Appends picked numbers (skipping duplicates for a file, or with the
    // switch on), fills empty remarks of duplicates, saves and tells; while
    // dat.dat is still loading, after the whole list.
    void TakeInNumbers(numbers::PickedNumbers picked, bool fromFile);
    // Shows `noticeGbk` under the paste box; hides the label when it is empty.
    void ShowDuplicates(const std::string& noticeGbk);
    // A file import's numbers: merged again when the list changed meanwhile,
    // then appended a few thousand rows at a time, saved and told.
    void TakeInImport(NumberFileImport::Result result);
    void AppendImportChunks(std::shared_ptr<NumberFileImport::Result> result, std::size_t next);
    // The visible list as an export sheet, with or without column 0.
    interop::ExportSheet VisibleListSheet(bool withRunningNumber) const;
    // Writes the snapshot on a thread of its own behind a progress dialog
    // (取消 stops it); nothing when the window went away meanwhile.
    std::optional<interop::ExportOutcome> RunExportJob(const QString& path,
                                                       interop::ExportFormat format,
                                                       interop::ExportSnapshot snapshot,
                                                       interop::RouteSource routes);
    void ShowSaveError();
    // Makes a softset.ini holding credentials owner-only, telling the user.
    void KeepCredentialsPrivate();
    void ShowUndoBar(int count);
    void DropUndo();
    // The carrier or phone tail of `numbers` was fixed.
    void DetailsFixed(const std::vector<std::string>& numbers);
    // The controls on layouts: the look of the design at the default size.
    void LayOutControls();
    void LayOutSettingsPanel();
    // OverviewFilters' controls and "继续" join the rows made before them.
    void LayOutOverviewControls();
    // The settings panel over the left column, growing with the window.
    void PlaceSettingsPanel();
    // While a run is on: the stop button and the status line follow it.
    void WatchRun();
    // Starts a run on the scope set before; while the stored results are
    // still being put back, once they are in.
    void LaunchBatchRun();
    // "已停止（已查 n/N）" and "继续" for the rows not reached.
    void ShowRunStopped();
    // Asks where to export and, for CSV, in which encoding; empty when the
    // user cancels.
    QString AskExportPath(const QString& title, interop::CsvEncoding& encoding);
    // Writes the visible list, or only its `rows` when given, as .xlsx when
    // the name ends so, CSV otherwise.
    bool ExportRows(const QString& path, const std::vector<int>* rows,
                    interop::CsvEncoding encoding);
    int MainRowOf(toolkit::WaybillListView* list, int row) const;

    QString runDirectory_;
    std::function<void()> shutdown_;
    std::unique_ptr<engine::BatchRun> batchRun_;

    int progressMaximum_ = 0;
    int progressPosition_ = 0;
    bool loadingNumberList_ = false;  // LoadNumberList is filling the table
    // From the start of RunCreationSteps until the stored results are in
    // their rows, a run asked for waits (launchWhenRestored_).
    bool placingRows_ = false;
    bool launchWhenRestored_ = false;
    // Numbers added (pasted, imported) while dat.dat is still loading,
    // taken in once the whole list is there.
    std::vector<std::function<void()>> takeInAfterLoading_;
    // Why dat.dat could not be read at start-up; while set, it is never written.
    QString numberListUnreadable_;
    // Why the run folder's files are not written this run (RefuseWrites).
    QString writesRefused_;
    // errno of the last failed save of dat.dat, 0 when it did not get to writing.
    int lastSaveError_ = 0;
    std::thread backgroundSave_;
    // From SaveWithNoticeInBackground until its notice is shown.
    bool savingInBackground_ = false;
    AutoQuerySettings* autoQuery_ = nullptr;
    ArrivalPopupBehaviour* popupBehaviour_ = nullptr;
    ExtraSwitches* extraSwitches_ = nullptr;
    ServiceAccountFields* serviceAccount_ = nullptr;
    std::unique_ptr<parcels::LedgerFile> ledgerFile_;
    ProblemDigest* problemDigest_ = nullptr;
    HandlingActions* handling_ = nullptr;
    NumberDetailsBook* detailsBook_ = nullptr;
    CustomerColumns* customerColumns_ = nullptr;
    ResultsMemory* resultsMemory_ = nullptr;

    // The rows of the last deletion, while it can be undone: runs of
    // neighbouring rows, each at the position its first row had, ascending.
    struct UndoBlock {
        int firstRow = 0;
        std::vector<toolkit::WaybillTableModel::Record> rows;  // whole, query state with them
        std::vector<toolkit::RowColourTable::Entry> colours;
    };
    struct UndoDeletion {
        std::vector<UndoBlock> blocks;
        // The details of the deleted numbers: dat.dat's save drops them
        // from details.dat, the undo puts them back.
        numbers::NumberDetailsMap details;
        bool Empty() const { return blocks.empty(); }
    };
    UndoDeletion undo_;
    // The details of the numbers in `blocks`, for an undo.
    numbers::NumberDetailsMap DetailsForUndo(const std::vector<UndoBlock>& blocks) const;
    std::unique_ptr<numbers::NumberFinder> finder_;
    NumberFileImport* fileImport_ = nullptr;
    bool appendingImport_ = false;  // an import's rows are going in
    StatusLine* statusLine_ = nullptr;
    OverviewFilters* overview_ = nullptr;
    RunScope* runScope_ = nullptr;
    QHBoxLayout* startRow_ = nullptr;  // 开始 and 停止
    WindowMemory* windowMemory_ = nullptr;
    QTimer* runWatch_ = nullptr;
    // The run in hand stopped itself (the service out of reach).
    bool stoppedUnreachable_ = false;
    std::function<bool(const QString&)> confirm_;
    // Why the account stopped the run (empty when it did not).
    QString accountStop_;
    int accountStopRow_ = 0;

    QLabel* pasteTitleLabel_ = nullptr;
    QPlainTextEdit* pasteBox_ = nullptr;
    QLabel* duplicatesLabel_ = nullptr;  // what the last paste held twice
    QPushButton* addButton_ = nullptr;
    QLineEdit* findBox_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    toolkit::WaybillListView* mainList_ = nullptr;
    toolkit::WaybillListView* filteredList_ = nullptr;
    QMenu* listMenu_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* importAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* exportSelectedAction_ = nullptr;
    QAction* deleteAllAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* remarkAction_ = nullptr;
    QAction* detailsSeparator_ = nullptr;
    QAction* carrierAction_ = nullptr;
    QAction* phoneTailAction_ = nullptr;
    QGroupBox* filterGroup_ = nullptr;
    QRadioButton* showAllRadio_ = nullptr;
    QRadioButton* showSignedRadio_ = nullptr;
    QRadioButton* showDeliveringRadio_ = nullptr;
    QRadioButton* showInTransitRadio_ = nullptr;
    QRadioButton* showFailedRadio_ = nullptr;
    QLineEdit* keywordBox_ = nullptr;
    QPushButton* keywordButton_ = nullptr;
    QComboBox* interfaceSelector_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QGroupBox* settingsPanel_ = nullptr;
    QLineEdit* autoQueryMinutesBox_ = nullptr;
    QCheckBox* autoQueryCheck_ = nullptr;
    QLabel* autoQueryNoteLabel_ = nullptr;
    QCheckBox* arrivalCheck_ = nullptr;
    QLabel* arrivalNoteLabel_ = nullptr;
    QCheckBox* onTopCheck_ = nullptr;
    QLabel* onTopNoteLabel_ = nullptr;
    QLabel* backLabel_ = nullptr;
    QLabel* countdownLabel_ = nullptr;
    QLabel* runCostLabel_ = nullptr;
    QTimer* runCostTimer_ = nullptr;
    QTimer* autoQueryTimer_ = nullptr;
    ArrivalPopup* popup_ = nullptr;
    ArrivalPopup* exceptionPopup_ = nullptr;
    QFrame* undoBar_ = nullptr;
    QLabel* undoLabel_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QTimer* undoTimer_ = nullptr;
    QHBoxLayout* findRow_ = nullptr;
    QHBoxLayout* filterRow_ = nullptr;
    QHBoxLayout* statusRow_ = nullptr;
    QVBoxLayout* filterLines_ = nullptr;  // the filter strip's lines
    QHBoxLayout* overviewRow_ = nullptr;  // under the status line, on a narrow screen
};

}  // namespace quillo::ui
