#include "query_window/query_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

#include "engine/waybill_columns.h"
#include "interop/csv_export.h"
#include "interop/export_sheet.h"
#include "interop/number_import.h"
#include "interop/xlsx_export.h"
#include "query_window/arrival_popup.h"
#include "query_window/arrival_popup_behaviour.h"
#include "query_window/auto_query_settings.h"
#include "query_window/extra_switches.h"
#include "query_window/number_list_reader.h"
#include "query_window/results_memory.h"
#include "query_window/route_detail_window.h"
#include "query_window/status_filter.h"
#include "text/gbk_text.h"
#include "toolkit/app_icon.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/file_bytes.h"
#include "toolkit/gui_thread_call.h"
#include "toolkit/ini_file.h"
#include "toolkit/qt_text.h"
#include "toolkit/skins.h"
#include "toolkit/text_file.h"
#include "toolkit/time_scale.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using engine::kColumnNumber;
using engine::kColumnRemark;
using engine::kColumnRoute;
using engine::kColumnWaybill;
using text::Gbk;

namespace {

constexpr int kQueryWindowSkin = 10;
// softset.ini key of the settings panel's switch "扩展状态识别".
constexpr char kExtendedStatusKey[] = "kzztsb";
constexpr int kInformation = 1;
constexpr int kError = 3;
// Rows appended between two servings of the window's events while loading.
constexpr size_t kLoadChunkRows = 16384;
// At most this long between two servings of the window's events while loading.
constexpr qint64 kLoadPumpMilliseconds = 30;
constexpr int kUndoMilliseconds = 20000;

const std::string& NoticeTitle() {
    static const std::string title = Gbk("软件提示：");
    return title;
}

// The error notice for a file that exists but cannot be read.
std::string UnreadableFileNotice(const QString& path, const QString& reason) {
    return toolkit::ToGbk(QStringLiteral("无法读取文件 %1（%2）。为保护其中的数据，本次运行不会写入该文件，"
                                         "请检查文件权限后重新启动程序。")
                              .arg(QDir::toNativeSeparators(path), reason));
}

template <typename Widget>
Widget* Named(Widget* widget, const QString& name, int x, int y, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(x, y, width, height);
    return widget;
}

// A remark is one field of a dat.dat line: no "&", no line break.
QString CleanRemark(QString remark) {
    remark.remove(QChar(u'&'));
    remark.remove(QChar(u'\r'));
    remark.remove(QChar(u'\n'));
    remark.remove(QChar(0x2028));
    remark.remove(QChar(0x2029));
    return remark;
}

}  // namespace

QueryWindow::QueryWindow(QString runDirectory, QWidget* parent)
    : QWidget(parent), runDirectory_(std::move(runDirectory)) {
    setObjectName(QStringLiteral("QueryWindow"));
    setFixedSize(kWidth, kHeight);
    setWindowIcon(toolkit::AppIcon());
    BuildControls();
    BuildListMenu();
    BuildUndoBar();
    SetHostList(mainList_);
    autoQuery_ = new AutoQuerySettings(
        AutoQueryControls{this, settingsPanel_, autoQueryMinutesBox_, autoQueryCheck_,
                          arrivalCheck_, onTopCheck_, backLabel_, countdownLabel_,
                          autoQueryTimer_},
        SettingsPath(), [this] { StartBatchRun(); },
        [](const std::string& text, int kind) { toolkit::ShowBalloon(NoticeTitle(), text, kind); },
        this);
    // A softset.ini that exists but cannot be read is never written over;
    // the switches still work until the program ends.
    toolkit::IniFile::SetRefusalHandler([](const QString& path, const QString& reason) {
        toolkit::ShowBalloon(NoticeTitle(), UnreadableFileNotice(path, reason), kError);
    });
    extraSwitches_ = new ExtraSwitches(settingsPanel_, SettingsPath(), this);
    extraSwitches_->AddSwitch(QStringLiteral("扩展状态识别"), kExtendedStatusKey);
    extraSwitches_->AddSwitch(QStringLiteral("跳过重复单号"), kSkipDuplicatesKey);
    resultsMemory_ = new ResultsMemory(*this);
    StatusFilter::ConnectTo(*this);
    RouteDetailWindow::ConnectTo(
        *this, [this] { autoQuery_->RestoreOnTopFromSettings(); },
        [this](const std::string& number) { return resultsMemory_->HistoryText(number); });
    batchRun_ = std::make_unique<engine::BatchRun>(*this);
}

QueryWindow::~QueryWindow() {
    toolkit::IniFile::SetRefusalHandler({});
    batchRun_.reset();
    delete popup_;
}

void QueryWindow::BuildControls() {
    // Left column: number entry.
    pasteTitleLabel_ = Named(new QLabel(QStringLiteral("添加快递单号：（粘贴至此↓↓↓）"), this),
                             QStringLiteral("透明标签1"), 14, 3, 208, 36);
    pasteBox_ = Named(new QPlainTextEdit(this), QStringLiteral("编辑框_单号"), 3, 39, 221, 489);
    pasteBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    addButton_ = Named(new QPushButton(QStringLiteral("添加单号到查询列表"), this),
                       QStringLiteral("按钮_添加单号到列表"), 9, 529, 208, 32);
    findBox_ = Named(new QLineEdit(this), QStringLiteral("编辑框_查找单号"), 11, 563, 126, 24);
    findButton_ = Named(new QPushButton(QStringLiteral("查找单号→"), this),
                        QStringLiteral("按钮_查找单号"), 137, 563, 79, 24);
    startButton_ = Named(new QPushButton(QStringLiteral("查一下"), this),
                         QStringLiteral("按钮_开始批量查询"), 8, 589, 208, 32);
    countdownLabel_ = Named(new QLabel(QStringLiteral("距离自动查询还剩0秒"), this),
                            QStringLiteral("标签_剩余时间提示"), 6, 625, 208, 16);

    // The two lists, one over the other; the filtered one hidden at start.
    mainList_ = Named(new toolkit::WaybillListView(true, this), QStringLiteral("超级列表框_主查询"),
                      226, 39, 1125, 581);
    filteredList_ = Named(new toolkit::WaybillListView(false, this),
                          QStringLiteral("超级列表框_副查询"), 226, 39, 1125, 581);
    filteredList_->hide();

    // The quick-filter strip.
    filterGroup_ = Named(new QGroupBox(QStringLiteral("快捷筛选"), this),
                         QStringLiteral("分组框_快捷筛选"), 229, 0, 1122, 37);
    showAllRadio_ = Named(new QRadioButton(QStringLiteral("显示全部"), filterGroup_),
                          QStringLiteral("单选框_显示全部"), 416, 14, 75, 16);
    showAllRadio_->setChecked(true);
    showSignedRadio_ = Named(new QRadioButton(QStringLiteral("显示已签收"), filterGroup_),
                             QStringLiteral("单选框_显示已签收"), 497, 14, 82, 16);
    showDeliveringRadio_ = Named(new QRadioButton(QStringLiteral("显示派件中"), filterGroup_),
                                 QStringLiteral("单选框_显示派送中"), 593, 14, 80, 16);
    showInTransitRadio_ = Named(new QRadioButton(QStringLiteral("显示运输中"), filterGroup_),
                                QStringLiteral("单选框_显示运送中"), 685, 14, 82, 16);
    showFailedRadio_ = Named(new QRadioButton(QStringLiteral("显示查询失败"), filterGroup_),
                             QStringLiteral("单选框_显示查询失败"), 780, 14, 96, 16);
    keywordBox_ = Named(new QLineEdit(QStringLiteral("最后记录关键词筛选"), filterGroup_),
                        QStringLiteral("编辑框_最后记录关键词筛选"), 883, 11, 168, 20);
    keywordButton_ = Named(new QPushButton(QStringLiteral("开始筛选"), filterGroup_),
                           QStringLiteral("按钮_最后记录关键词筛选"), 1052, 11, 64, 20);
    interfaceSelector_ = Named(new QComboBox(filterGroup_), QStringLiteral("组合框_选择接口"), 21,
                               11, 122, 20);
    interfaceSelector_->addItems(
        {QStringLiteral("接口一"), QStringLiteral("接口二"), QStringLiteral("接口三")});
    interfaceSelector_->setCurrentIndex(-1);
    interfaceSelector_->setEnabled(false);
    interfaceSelector_->hide();

    progressBar_ = Named(new QProgressBar(this), QStringLiteral("进度条_查询进程"), 227, 624, 1123,
                         19);
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);

    // The settings panel, hidden; it covers the paste box when shown.
    settingsPanel_ = Named(new QGroupBox(this), QStringLiteral("分组框1"), 3, 33, 219, 495);
    settingsPanel_->setAutoFillBackground(true);
    autoQueryMinutesBox_ = Named(new QLineEdit(QStringLiteral("5"), settingsPanel_),
                                 QStringLiteral("编辑框_自动查询时间"), 28, 19, 56, 24);
    autoQueryCheck_ = Named(new QCheckBox(QStringLiteral("自动查询"), settingsPanel_),
                            QStringLiteral("选择框_自动查询"), 110, 20, 80, 24);
    autoQueryNoteLabel_ =
        Named(new QLabel(QStringLiteral("尽量不要查的太频繁，否则有可能会被封IP建议调5分钟以上"),
                         settingsPanel_),
              QStringLiteral("透明标签_自动查询时间说明"), 32, 54, 149, 40);
    arrivalCheck_ = Named(new QCheckBox(QStringLiteral("到件 或派件提示"), settingsPanel_),
                          QStringLiteral("选择框_派件提示"), 46, 104, 120, 31);
    arrivalNoteLabel_ =
        Named(new QLabel(QStringLiteral("到达派件公司，或者显示派件的时候会弹出小窗口提示"),
                         settingsPanel_),
              QStringLiteral("透明标签_派件提示开关说明"), 16, 142, 189, 40);
    onTopCheck_ = Named(new QCheckBox(QStringLiteral("窗口总在最前面"), settingsPanel_),
                        QStringLiteral("选择框_总在最前开关"), 48, 184, 128, 24);
    onTopNoteLabel_ = Named(
        new QLabel(QStringLiteral(
                       "选中之后，查询窗口总在最前，不管打开多少窗口查询窗口总是在最前面"),
                   settingsPanel_),
        QStringLiteral("透明标签2"), 13, 214, 194, 40);
    backLabel_ = Named(new QLabel(QStringLiteral("返回查询窗口"), settingsPanel_),
                       QStringLiteral("透明标签3"), 65, 311, 80, 24);
    backLabel_->setCursor(Qt::PointingHandCursor);
    for (QLabel* note : {autoQueryNoteLabel_, arrivalNoteLabel_, onTopNoteLabel_}) {
        note->setWordWrap(true);
    }
    settingsPanel_->hide();

    autoQueryTimer_ = new QTimer(this);
    autoQueryTimer_->setObjectName(QStringLiteral("时钟_控制定时查询"));

    connect(addButton_, &QPushButton::clicked, this, &QueryWindow::AddPastedNumbers);
    connect(findButton_, &QPushButton::clicked, this, &QueryWindow::FindNumber);
    connect(startButton_, &QPushButton::clicked, this, &QueryWindow::StartQuery);
    for (toolkit::WaybillListView* list : {mainList_, filteredList_}) {
        connect(list, &QWidget::customContextMenuRequested, this,
                [this](const QPoint&) { ShowListMenu(QCursor::pos() + QPoint(3, 3)); });
        connect(&list->Model(), &toolkit::WaybillTableModel::remarkEdited, this,
                [this, list](int row, const QString& remark) {
                    const int mainRow = MainRowOf(list, row);
                    if (list != mainList_ && mainRow >= 0) {
                        list->Model().SetCell(row, kColumnRemark, toolkit::ToGbk(CleanRemark(remark)));
                    }
                    SetRemark(mainRow, remark);
                });
    }
}

void QueryWindow::BuildListMenu() {
    listMenu_ = new QMenu(QStringLiteral("菜单"), this);
    listMenu_->setObjectName(QStringLiteral("菜单"));
    copyAction_ = listMenu_->addAction(QStringLiteral("&C  复制运单号"));
    listMenu_->addSeparator();
    importAction_ = listMenu_->addAction(QStringLiteral("&X  导入运单号"));
    listMenu_->addSeparator();
    exportAction_ = listMenu_->addAction(QStringLiteral("&A  导出数据"));
    listMenu_->addSeparator();
    deleteAllAction_ = listMenu_->addAction(QStringLiteral("&Q  删除全部"));
    listMenu_->addSeparator();
    deleteAction_ = listMenu_->addAction(QStringLiteral("&Z  删除"));
    listMenu_->addSeparator();
    remarkAction_ = listMenu_->addAction(QStringLiteral("&B 添加备注"));
    connect(copyAction_, &QAction::triggered, this, &QueryWindow::CopySelectedNumber);
    connect(importAction_, &QAction::triggered, this, &QueryWindow::ImportNumbers);
    connect(exportAction_, &QAction::triggered, this, &QueryWindow::ExportData);
    connect(deleteAllAction_, &QAction::triggered, this, &QueryWindow::DeleteAllRows);
    connect(deleteAction_, &QAction::triggered, this, &QueryWindow::DeleteSelectedRow);
    connect(remarkAction_, &QAction::triggered, this, &QueryWindow::AddRemark);
}

void QueryWindow::BuildUndoBar() {
    undoBar_ = new QFrame(this);
    undoBar_->setObjectName(QStringLiteral("undoBar"));
    undoBar_->setFrameShape(QFrame::StyledPanel);
    undoBar_->setAutoFillBackground(true);
    undoBar_->setGeometry(226 + 1125 - 352, 39 + 581 - 44, 340, 36);
    auto* layout = new QHBoxLayout(undoBar_);
    layout->setContentsMargins(8, 3, 4, 3);
    undoLabel_ = new QLabel(undoBar_);
    undoButton_ = new QPushButton(QStringLiteral("撤销删除"), undoBar_);
    undoButton_->setObjectName(QStringLiteral("undoButton"));
    layout->addWidget(undoLabel_, 1);
    layout->addWidget(undoButton_);
    undoBar_->hide();
    undoTimer_ = new QTimer(this);
    undoTimer_->setSingleShot(true);
    connect(undoTimer_, &QTimer::timeout, this, &QueryWindow::DropUndo);
    connect(undoButton_, &QPushButton::clicked, this, [this] { UndoDelete(); });
    auto* undoShortcut = new QShortcut(QKeySequence::Undo, this);
    undoShortcut->setContext(Qt::WindowShortcut);
    connect(undoShortcut, &QShortcut::activated, this, [this] {
        // The paste and find boxes keep their own undo.
        QWidget* focus = QApplication::focusWidget();
        if (focus == pasteBox_ || focus == findBox_ || focus == keywordBox_) return;
        UndoDelete();
    });
}

void QueryWindow::RunCreationSteps(const QueryWindowCreationHooks& hooks) {
    toolkit::ApplySkin(*this, kQueryWindowSkin);
    if (hooks.registerHotkeys) hooks.registerHotkeys();
    setWindowTitle(QStringLiteral("Quillo快递批量查询助手") + QStringLiteral("v1.1"));
    interfaceSelector_->setCurrentIndex(0);
    if (hooks.createFloatWindow) hooks.createFloatWindow();
    if (popup_ == nullptr) {
        popup_ = new ArrivalPopup();
        popupBehaviour_ = new ArrivalPopupBehaviour(*popup_, *arrivalCheck_, *this, popup_);
    }
    // Interrupted saves of an earlier run may have left their temporary files.
    toolkit::RemoveStaleWriteTemps(NumberListPath());
    toolkit::RemoveStaleWriteTemps(SettingsPath());
    LoadNumberList();
    resultsMemory_->Start();
    autoQuery_->ReadAtStartUp();
}

QString QueryWindow::NumberListPath() const {
    return QDir(runDirectory_).filePath(QStringLiteral("dat.dat"));
}

QString QueryWindow::SettingsPath() const {
    return QDir(runDirectory_).filePath(QStringLiteral("softset.ini"));
}

toolkit::WaybillListView* QueryWindow::VisibleList() const {
    return mainList_->isVisibleTo(this) ? mainList_ : filteredList_;
}

// ---------------------------------------------------------------- number entry

void QueryWindow::AppendNumbers(std::vector<std::pair<std::string, std::string>> rows) {
    toolkit::WaybillTableModel& model = mainList_->Model();
    const size_t count = static_cast<size_t>(model.RowCount());
    model.AppendRows(rows.size(), [&rows, count](size_t i, toolkit::WaybillTableModel::Cells& cells) {
        cells[kColumnNumber] = std::to_string(count + i + 1);
        cells[kColumnWaybill] = std::move(rows[i].first);
        cells[kColumnRemark] = std::move(rows[i].second);
    });
}

void QueryWindow::AddPastedNumbers() {
    if (pasteBox_->toPlainText().isEmpty()) return;
    interop::PickedNumbers picked = interop::PickPastedNumbers(toolkit::EditBoxText(*pasteBox_));
    pasteBox_->setPlainText(QString());
    TakeInNumbers(std::move(picked), false);
}

bool QueryWindow::SaveNumberList() {
    // While dat.dat is being loaded the table holds only its head; writing it
    // now (a tray "退出软件" during start-up) would drop the rest of the file.
    // A dat.dat that could not be read is never written over.
    if (loadingNumberList_ || !numberListUnreadable_.isEmpty()) return false;
    const toolkit::WaybillTableModel& model = mainList_->Model();
    std::string bytes;
    const int count = model.RowCount();
    size_t size = 0;
    for (int row = 0; row < count; ++row) {
        size += model.Cell(row, kColumnWaybill).size() + model.Cell(row, kColumnRemark).size() + 3;
    }
    bytes.reserve(size);
    for (int row = 0; row < count; ++row) {
        AppendNumberLine(bytes, model.Cell(row, kColumnWaybill), model.Cell(row, kColumnRemark));
    }
    return toolkit::WriteFileAtomically(NumberListPath(), bytes);
}

void QueryWindow::SaveWithNotice() {
    SaveWithNotice(Gbk("单号已经成功保存，共保存") + std::to_string(mainList_->Model().RowCount()) +
                       Gbk("个单号"),
                   kInformation);
}

void QueryWindow::SaveWithNotice(const std::string& notice, int kind) {
    if (!SaveNumberList()) {
        ShowSaveError();
        return;
    }
    toolkit::ShowBalloon(NoticeTitle(), notice, kind);
}

void QueryWindow::ShowSaveError() {
    if (!numberListUnreadable_.isEmpty()) {
        toolkit::ShowBalloon(NoticeTitle(), UnreadableFileNotice(NumberListPath(), numberListUnreadable_),
                             kError);
        return;
    }
    toolkit::ShowBalloon(NoticeTitle(), Gbk("单号保存失败，请检查程序目录是否可写！"), kError);
}

void QueryWindow::LoadNumberList() {
    toolkit::FileRead file = toolkit::ReadFileChecked(NumberListPath());
    if (file.Unreadable()) {
        numberListUnreadable_ = file.reason.isEmpty() ? QStringLiteral("?") : file.reason;
        ShowSaveError();
        return;
    }
    {
        loadingNumberList_ = true;
        const auto loaded = qScopeGuard([this] { loadingNumberList_ = false; });
        FillFromNumberList(file.bytes);
    }
    // Numbers added while the list was loading go after it, checked
    // against the whole list.
    std::vector<std::function<void()>> takeIn;
    takeIn.swap(takeInAfterLoading_);
    for (const auto& call : takeIn) call();
}

void QueryWindow::FillFromNumberList(const std::string& bytes) {
    NumberListReader reader(bytes);
    toolkit::WaybillTableModel& model = mainList_->Model();
    model.Reserve(static_cast<size_t>(model.RowCount()) + reader.MaxRowsLeft());

    // Lines are cut as they are read, and the window serves its events
    // every few milliseconds, so a long file does not freeze it.
    std::vector<NumberRow> chunk;
    QElapsedTimer sincePump;
    sincePump.start();
    NumberRow row;
    while (!reader.AtEnd()) {
        if (reader.ReadLine(row)) chunk.push_back(std::move(row));
        if (chunk.size() >= kLoadChunkRows || sincePump.elapsed() >= kLoadPumpMilliseconds ||
            reader.AtEnd()) {
            AppendNumbers(std::move(chunk));
            chunk.clear();
            QCoreApplication::processEvents();
            sincePump.restart();
        }
    }
}

void QueryWindow::FindNumber() {
    const std::string wanted = toolkit::LineEditText(*findBox_);
    toolkit::WaybillListView* list = VisibleList();
    const int row = list->Model().FindRow(kColumnWaybill, wanted);
    if (row < 0) {
        toolkit::ShowBalloon(NoticeTitle(), Gbk("对不起，没有找到您要查询的订单号！"), kError);
        return;
    }
    list->SelectRow(row);
    list->setFocus(Qt::OtherFocusReason);
}

void QueryWindow::StartQuery() {
    AddPastedNumbers();
    StartBatchRun();
}

void QueryWindow::StartBatchRun() {
    // Row positions must stay put during a run; a deletion is final from here.
    DropUndo();
    batchRun_->StartBatchRun();
}

// ---------------------------------------------------------------- the list menu

void QueryWindow::PrepareListMenu() {
    const bool mainShown = VisibleList() == mainList_;
    const bool running = batchRun_->RowsInUse();
    for (QAction* action : {deleteAllAction_, deleteAction_}) {
        action->setVisible(mainShown);
        // Rows are never removed while a run writes into them by position.
        action->setEnabled(mainShown && !running);
    }
    for (QAction* action : {copyAction_, importAction_, exportAction_, remarkAction_}) {
        action->setVisible(true);
        action->setEnabled(true);
    }
}

void QueryWindow::ShowListMenu(const QPoint& position) {
    PrepareListMenu();
    listMenu_->popup(position);
}

void QueryWindow::CopySelectedNumber() {
    toolkit::WaybillListView* list = VisibleList();
    const int row = list->SelectedRow();
    if (row < 0) return;
    QGuiApplication::clipboard()->setText(toolkit::FromGbk(list->Model().Cell(row, kColumnWaybill)));
}

void QueryWindow::ImportNumbers() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("导入运单号"),
        lastFileFolder_.isEmpty() ? runDirectory_ : lastFileFolder_,
        QStringLiteral("单号文件 (*.xlsx *.csv *.tsv *.txt);;所有文件 (*)"));
    if (path.isEmpty()) return;
    lastFileFolder_ = QFileInfo(path).absolutePath();
    ImportNumbersFromFile(path);
}

void QueryWindow::ExportData() {
    const QString xlsxFilter = QStringLiteral("XLSX 表格 (*.xlsx)");
    QString filter = xlsxFilter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出数据"),
        QDir(lastFileFolder_.isEmpty() ? runDirectory_ : lastFileFolder_)
            .filePath(QStringLiteral("运单数据.xlsx")),
        xlsxFilter + QStringLiteral(";;CSV 文件 (*.csv)"), &filter);
    if (path.isEmpty()) return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("xlsx") && suffix != QStringLiteral("csv")) {
        path += filter == xlsxFilter ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    }
    lastFileFolder_ = QFileInfo(path).absolutePath();
    ExportVisibleList(path);
}

bool QueryWindow::ExportVisibleList(const QString& path) {
    // A workbook leaves out the running number; a CSV keeps every column it had.
    const bool xlsx =
        QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0;
    const interop::ExportSheet sheet = VisibleListSheet(!xlsx);
    const bool written = xlsx ? interop::WriteXlsx(path, sheet) : interop::WriteCsv(path, sheet);
    if (!written) {
        toolkit::ShowBalloon(NoticeTitle(), Gbk("数据导出失败，请检查文件是否可写！"), kError);
        return false;
    }
    toolkit::ShowBalloon(NoticeTitle(),
                         Gbk("数据导出成功，共导出") + std::to_string(sheet.rowCount) +
                             Gbk("条记录"),
                         kInformation);
    return true;
}

void QueryWindow::AddRemark() {
    toolkit::WaybillListView* list = VisibleList();
    const int row = list->SelectedRow();
    if (row < 0) return;
    const QModelIndex cell = list->Model().index(row, kColumnRemark);
    list->scrollTo(cell);
    list->setFocus(Qt::OtherFocusReason);
    list->edit(cell);
}

int QueryWindow::MainRowOf(toolkit::WaybillListView* list, int row) const {
    if (list == mainList_) return row;
    // A filtered row is a copy of columns 1 to 7 and 9 of a main row.
    const toolkit::WaybillTableModel& filtered = list->Model();
    const toolkit::WaybillTableModel& model = mainList_->Model();
    if (row < 0 || row >= filtered.RowCount()) return -1;
    for (int candidate = 0; candidate < model.RowCount(); ++candidate) {
        bool same = model.Cell(candidate, kColumnRoute) == filtered.Cell(row, kColumnRoute);
        for (int column = kColumnWaybill; same && column <= engine::kColumnStatus; ++column) {
            same = model.Cell(candidate, column) == filtered.Cell(row, column);
        }
        if (same) return candidate;
    }
    return -1;
}

void QueryWindow::SetRemark(int mainRow, const QString& remark) {
    if (mainRow < 0 || mainRow >= mainList_->Model().RowCount()) return;
    mainList_->Model().SetCell(mainRow, kColumnRemark, toolkit::ToGbk(CleanRemark(remark)));
    if (!SaveNumberList()) ShowSaveError();
}

void QueryWindow::DeleteSelectedRow() {
    if (batchRun_->RowsInUse() || VisibleList() != mainList_) return;
    const int row = mainList_->SelectedRow();
    if (row < 0) return;
    toolkit::WaybillTableModel& model = mainList_->Model();
    undo_.firstRow = row;
    undo_.rows = model.TakeRows(row, 1);
    undo_.colours = model.Colours()->Take(row, 1);
    model.RenumberRows();
    if (!SaveNumberList()) ShowSaveError();
    ShowUndoBar(1);
    mainList_->SelectRow(std::min(row, model.RowCount() - 1));
}

void QueryWindow::DeleteAllRows() {
    if (batchRun_->RowsInUse() || VisibleList() != mainList_) return;
    toolkit::WaybillTableModel& model = mainList_->Model();
    const int count = model.RowCount();
    if (count == 0) return;
    undo_.firstRow = 0;
    undo_.rows = model.TakeRows(0, count);
    undo_.colours = model.Colours()->Take(0, std::max(count, model.Colours()->Size()));
    if (!SaveNumberList()) ShowSaveError();
    ShowUndoBar(count);
}

bool QueryWindow::UndoDelete() {
    if (undo_.rows.empty() || batchRun_->RowsInUse()) return false;
    toolkit::WaybillTableModel& model = mainList_->Model();
    const int first = std::min(undo_.firstRow, model.RowCount());
    const int count = static_cast<int>(undo_.rows.size());
    model.InsertRows(first, std::move(undo_.rows));
    model.Colours()->Insert(first, undo_.colours);
    model.RenumberRows();
    DropUndo();
    if (!SaveNumberList()) ShowSaveError();
    if (VisibleList() == mainList_ && count == 1) mainList_->SelectRow(first);
    return true;
}

void QueryWindow::ShowUndoBar(int count) {
    undoLabel_->setText(QStringLiteral("已删除%1个单号").arg(count));
    undoBar_->show();
    undoBar_->raise();
    undoTimer_->start(kUndoMilliseconds);
}

void QueryWindow::DropUndo() {
    undo_ = UndoDeletion{};
    undoTimer_->stop();
    undoBar_->hide();
}

// ---------------------------------------------------------------- hosts

void QueryWindow::AppendArrivalNotice(const std::string& notice) {
    toolkit::CallOnGuiThread([this, &notice] {
        if (popup_ != nullptr) popup_->AppendNotice(notice);
    });
}

engine::ResultObserver* QueryWindow::Observer() { return resultsMemory_; }

void QueryWindow::Invoke(const std::function<void()>& call) { toolkit::CallOnGuiThread(call); }

std::string QueryWindow::SelectorText() {
    return toolkit::CallOnGuiThread(
        [this] { return toolkit::ToGbk(interfaceSelector_->currentText()); });
}

void QueryWindow::SetAutoQueryTimerPeriod(int milliseconds) {
    toolkit::CallOnGuiThread([this, milliseconds] {
        toolkit::SetTimerPeriod(*autoQueryTimer_, milliseconds);
    });
}

bool QueryWindow::AutoQueryTicked() {
    return toolkit::CallOnGuiThread([this] { return autoQueryCheck_->isChecked(); });
}

void QueryWindow::ResetAutoQueryCountdown() {
    toolkit::CallOnGuiThread([this] { autoQuery_->ResetCountdown(); });
}

int QueryWindow::AutoQueryCountdown() const { return autoQuery_->AutoQueryCountdown(); }

int QueryWindow::AutoQueryPeriod() const { return autoQuery_->AutoQueryPeriod(); }

void QueryWindow::SetProgressMaximum(int maximum) {
    toolkit::CallOnGuiThread([this, maximum] {
        progressMaximum_ = maximum;
        // A range of 0..0 would show a busy bar; an empty run shows an empty bar.
        progressBar_->setRange(0, std::max(maximum, 1));
        progressBar_->setValue(std::clamp(progressPosition_, 0, std::max(maximum, 1)));
    });
}

void QueryWindow::SetProgressPosition(int position) {
    toolkit::CallOnGuiThread([this, position] {
        progressPosition_ = position;
        progressBar_->setValue(std::clamp(position, 0, progressBar_->maximum()));
    });
}

void QueryWindow::ClearArrivalNotices() {
    toolkit::CallOnGuiThread([this] {
        if (popup_ != nullptr) popup_->ClearNotices();
    });
}

void QueryWindow::ShowBalloon(const std::string& title, const std::string& text, int kind) {
    toolkit::ShowBalloon(title, text, kind);
}

engine::ServiceSettings QueryWindow::ReadServiceSettings() {
    // From the map of softset.ini: reading the whole file on every run would
    // stall the window on a huge file.
    const QString path = SettingsPath();
    const auto read = [&path](std::string_view key) { return toolkit::IniFile::ReadKey(path, key, key); };
    engine::ServiceSettings settings;
    settings.host = read("service_host");
    settings.sign = read("service_sign");
    settings.login = read("service_login");
    settings.extendedStatus = read(kExtendedStatusKey) == "1";
    return settings;
}

bool QueryWindow::SkipsRow(int row) { return resultsMemory_->SkipsRow(row); }

// ---------------------------------------------------------------- shutdown

bool QueryWindow::SaveAndStopForShutdown() {
    const bool saved = SaveNumberList();
    batchRun_->StopBatchRun();
    resultsMemory_->Flush();
    return saved;
}

void QueryWindow::closeEvent(QCloseEvent* event) {
    // The window never closes by itself: Shutdown ends the process.
    event->ignore();
    if (shutdown_) shutdown_();
}

}  // namespace quillo::ui
