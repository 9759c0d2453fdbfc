#include "query_window/query_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

#include "engine/waybill_columns.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "query_window/arrival_popup.h"
#include "query_window/arrival_popup_behaviour.h"
#include "query_window/auto_query_settings.h"
#include "query_window/extra_switches.h"
#include "query_window/number_finder.h"
#include "query_window/query_window_common.h"
#include "query_window/results_memory.h"
#include "query_window/route_detail_window.h"
#include "query_window/status_filter.h"
#include "query_window/status_line.h"
#include "query_window/window_keys.h"
#include "query_window/window_memory.h"
#include "text/gbk_text.h"
#include "toolkit/app_icon.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/qt_text.h"
#include "toolkit/skins.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using engine::kColumnRemark;
using namespace window_detail;

namespace {

constexpr int kQueryWindowSkin = 10;

template <typename Widget>
Widget* Named(Widget* widget, const QString& name, int x, int y, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(x, y, width, height);
    return widget;
}

}  // namespace

QueryWindow::QueryWindow(QString runDirectory, QWidget* parent)
    : QWidget(parent), runDirectory_(std::move(runDirectory)) {
    setObjectName(QStringLiteral("QueryWindow"));
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    setWindowIcon(toolkit::AppIcon());
    BuildControls();
    BuildListMenu();
    BuildUndoBar();
    PlaceGrowingControls();
    SetHostList(mainList_);
    autoQuery_ = new AutoQuerySettings(
        AutoQueryControls{this, settingsPanel_, autoQueryMinutesBox_, autoQueryCheck_,
                          arrivalCheck_, onTopCheck_, backLabel_, countdownLabel_, autoQueryTimer_},
        SettingsPath(), [this] { StartBatchRun(); },
        [](const std::string& text, int kind) { toolkit::ShowBalloon(NoticeTitle(), text, kind); },
        this);
    // A softset.ini that exists but cannot be read is never written over;
    // the switches still work until the program ends.
    files::IniFile::SetRefusalHandler([](const QString& path, const QString& reason) {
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
    finder_ = std::make_unique<NumberFinder>();
    statusLine_ = new StatusLine(*statusLabel_, mainList_->Model(), this);
    windowMemory_ = new WindowMemory(*this, {mainList_, filteredList_}, SettingsPath(), this);
    WindowKeys::ConnectTo(*this);
    runWatch_ = new QTimer(this);
    connect(runWatch_, &QTimer::timeout, this, &QueryWindow::WatchRun);
}

QueryWindow::~QueryWindow() {
    files::IniFile::SetRefusalHandler({});
    batchRun_.reset();
    if (popup_ != nullptr) toolkit::BalloonNotifier::Instance().SetKeepClearArea(nullptr);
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
    // "查一下" leaves room beside it for "停止".
    startButton_ = Named(new QPushButton(QStringLiteral("查一下"), this),
                         QStringLiteral("按钮_开始批量查询"), 8, 589, 150, 32);
    stopButton_ = Named(new QPushButton(QStringLiteral("停止"), this),
                        QStringLiteral("按钮_停止查询"), 160, 589, 56, 32);
    stopButton_->setEnabled(false);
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
    interfaceSelector_ =
        Named(new QComboBox(filterGroup_), QStringLiteral("组合框_选择接口"), 21, 11, 122, 20);
    interfaceSelector_->addItems(
        {QStringLiteral("接口一"), QStringLiteral("接口二"), QStringLiteral("接口三")});
    interfaceSelector_->setCurrentIndex(-1);
    interfaceSelector_->setEnabled(false);
    interfaceSelector_->hide();

    progressBar_ =
        Named(new QProgressBar(this), QStringLiteral("进度条_查询进程"), 227, 624, 1123, 19);
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    statusLabel_ = Named(new QLabel(this), QStringLiteral("标签_状态"), 229, 645, 770, 22);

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
        new QLabel(
            QStringLiteral("选中之后，查询窗口总在最前，不管打开多少窗口查询窗口总是在最前面"),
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
    connect(stopButton_, &QPushButton::clicked, this, &QueryWindow::StopQuery);
    for (toolkit::WaybillListView* list : {mainList_, filteredList_}) {
        connect(list, &QWidget::customContextMenuRequested, this,
                [this](const QPoint&) { ShowListMenu(QCursor::pos() + QPoint(3, 3)); });
        connect(&list->Model(), &toolkit::WaybillTableModel::remarkEdited, this,
                [this, list](int row, const QString& remark) {
                    const int mainRow = MainRowOf(list, row);
                    if (list != mainList_ && mainRow >= 0) {
                        list->Model().SetCell(row, kColumnRemark,
                                              toolkit::ToGbk(CleanRemark(remark)));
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
    // Offered when several rows are selected.
    exportSelectedAction_ = listMenu_->addAction(QStringLiteral("&S  导出选中行"));
    listMenu_->addSeparator();
    deleteAllAction_ = listMenu_->addAction(QStringLiteral("&Q  删除全部"));
    listMenu_->addSeparator();
    deleteAction_ = listMenu_->addAction(QStringLiteral("&Z  删除"));
    listMenu_->addSeparator();
    remarkAction_ = listMenu_->addAction(QStringLiteral("&B 添加备注"));
    connect(copyAction_, &QAction::triggered, this, &QueryWindow::CopySelectedNumber);
    connect(importAction_, &QAction::triggered, this, &QueryWindow::ImportNumbers);
    connect(exportAction_, &QAction::triggered, this, &QueryWindow::ExportData);
    connect(exportSelectedAction_, &QAction::triggered, this, &QueryWindow::ExportSelected);
    connect(deleteAllAction_, &QAction::triggered, this, &QueryWindow::DeleteAllRows);
    connect(deleteAction_, &QAction::triggered, this, &QueryWindow::DeleteSelectedRows);
    connect(remarkAction_, &QAction::triggered, this, &QueryWindow::AddRemark);
}

void QueryWindow::BuildUndoBar() {
    undoBar_ = new QFrame(this);
    undoBar_->setObjectName(QStringLiteral("undoBar"));
    undoBar_->setFrameShape(QFrame::StyledPanel);
    undoBar_->setAutoFillBackground(true);
    // In the band under the progress bar, beside the status line: it covers
    // no row and no scrollbar (placed by PlaceGrowingControls).
    auto* layout = new QHBoxLayout(undoBar_);
    layout->setContentsMargins(8, 0, 2, 0);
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
        // The run-end notice would land on the arrival popup in the same corner.
        toolkit::BalloonNotifier::Instance().SetKeepClearArea(
            [popup = QPointer<ArrivalPopup>(popup_)] {
                return popup != nullptr && popup->isVisible() ? popup->frameGeometry() : QRect();
            });
    }
    // Interrupted saves of an earlier run may have left their temporary files.
    files::RemoveStaleWriteTemps(NumberListPath());
    files::RemoveStaleWriteTemps(SettingsPath());
    KeepCredentialsPrivate();
    LoadNumberList();
    resultsMemory_->Start();
    autoQuery_->ReadAtStartUp();
    windowMemory_->Restore();
}

void QueryWindow::KeepCredentialsPrivate() {
    // softset.ini is written owner-only; a file made otherwise (by hand, by a
    // copy, by an earlier version) that holds the service's credentials is
    // made so now, and the user told: others may have read them.
    const QString path = SettingsPath();
    if (files::IniFile::ReadKey(path, "service_sign", "service_sign").empty() &&
        files::IniFile::ReadKey(path, "service_login", "service_login").empty()) {
        return;
    }
    if (!files::RestrictToOwner(path)) return;
    toolkit::ShowBalloon(
        NoticeTitle(),
        toolkit::ToGbk(QStringLiteral("%1 保存着跟踪服务的签名和账号，此前其他用户也能读取它；"
                                      "现已改为只有您本人可以读写。")
                           .arg(QDir::toNativeSeparators(path))),
        kError);
}

void QueryWindow::PlaceGrowingControls() {
    const int dw = std::max(width() - kWidth, 0);
    const int dh = std::max(height() - kHeight, 0);
    pasteBox_->setGeometry(3, 39, 221, 489 + dh);
    addButton_->move(9, 529 + dh);
    findBox_->move(11, 563 + dh);
    findButton_->move(137, 563 + dh);
    startButton_->move(8, 589 + dh);
    stopButton_->move(160, 589 + dh);
    countdownLabel_->move(6, 625 + dh);
    filterGroup_->resize(1122 + dw, 37);
    mainList_->resize(1125 + dw, 581 + dh);
    filteredList_->resize(1125 + dw, 581 + dh);
    progressBar_->setGeometry(227, 624 + dh, 1123 + dw, 19);
    constexpr int kUndoWidth = 340;
    undoBar_->setGeometry(1351 + dw - kUndoWidth, 644 + dh, kUndoWidth, 26);
    statusLabel_->setGeometry(229, 645 + dh, 1351 + dw - kUndoWidth - 8 - 229, 22);
}

void QueryWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceGrowingControls();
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

bool QueryWindow::SaveAndStopForShutdown() {
    windowMemory_->SaveNow();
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
