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
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/waybill_columns.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "numbers/number_finder.h"
#include "query_window/arrival_popup.h"
#include "query_window/arrival_popup_behaviour.h"
#include "query_window/auto_query_settings.h"
#include "query_window/extra_switches.h"
#include "query_window/overview_filters.h"
#include "query_window/query_window_common.h"
#include "query_window/results_memory.h"
#include "query_window/route_detail_window.h"
#include "query_window/run_scope.h"
#include "query_window/service_account_fields.h"
#include "query_window/status_filter.h"
#include "query_window/status_line.h"
#include "query_window/window_keys.h"
#include "query_window/window_memory.h"
#include "text/gbk_text.h"
#include "toolkit/app_icon.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/notice_popup.h"
#include "toolkit/qt_text.h"
#include "toolkit/skins.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using engine::kColumnRemark;
using namespace window_detail;

namespace {

constexpr int kQueryWindowSkin = 10;

template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// A row of the left column: `left` and `right` pixels in from the column's
// edges, as the controls sit at the default size.
QHBoxLayout* Row(int left, int right, int spacing = 0) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(left, 0, right, 0);
    row->setSpacing(spacing);
    return row;
}

// At least the design height, more when the theme's font needs it.
void AtLeast(QWidget* widget, int width, int height) {
    const QSize hint = widget->sizeHint();
    widget->setMinimumSize(std::max(width, width > 0 ? hint.width() : 0),
                           std::max(height, hint.height()));
}

}  // namespace

QueryWindow::QueryWindow(QString runDirectory, QWidget* parent)
    : QWidget(parent), runDirectory_(std::move(runDirectory)) {
    setObjectName(QStringLiteral("QueryWindow"));
    setWindowIcon(toolkit::AppIcon());
    BuildControls();
    BuildListMenu();
    BuildUndoBar();
    // The smallest size is the one the controls allow (about 1000 x 600, set
    // by the layout itself); the default size where the screen has room.
    resize(DefaultSize());
    PlaceSettingsPanel();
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
    extraSwitches_->AddSwitch(SettingsSection::Query, QStringLiteral("扩展状态识别"),
                              kExtendedStatusKey);
    extraSwitches_->AddSwitch(SettingsSection::Query, QStringLiteral("跳过重复单号"),
                              kSkipDuplicatesKey);
    serviceAccount_ = new ServiceAccountFields(*extraSwitches_, SettingsPath(), this);
    resultsMemory_ = new ResultsMemory(*this);
    RouteDetailWindow::ConnectTo(
        *this, [this] { autoQuery_->RestoreOnTopFromSettings(); },
        [this](const std::string& number) { return resultsMemory_->HistoryText(number); });
    batchRun_ = std::make_unique<engine::BatchRun>(*this);
    finder_ = std::make_unique<numbers::NumberFinder>();
    statusLine_ = new StatusLine(*statusLabel_, mainList_->Model(), this);
    overview_ = new OverviewFilters(*this);
    runScope_ = new RunScope(*this);
    LayOutOverviewControls();
    windowMemory_ = new WindowMemory(*this, {mainList_, filteredList_}, SettingsPath(), this);
    WindowKeys::ConnectTo(*this);
    runWatch_ = new QTimer(this);
    connect(runWatch_, &QTimer::timeout, this, &QueryWindow::WatchRun);
}

QueryWindow::~QueryWindow() {
    FinishBackgroundSave();
    files::IniFile::SetRefusalHandler({});
    batchRun_.reset();
    if (popup_ != nullptr) toolkit::BalloonNotifier::Instance().SetKeepClearAreas(nullptr);
    delete popup_;
}

void QueryWindow::BuildControls() {
    // Left column: number entry.
    pasteTitleLabel_ = Named(new QLabel(QStringLiteral("添加快递单号：（粘贴至此↓↓↓）"), this),
                             QStringLiteral("透明标签1"));
    pasteBox_ = Named(new QPlainTextEdit(this), QStringLiteral("编辑框_单号"));
    pasteBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    addButton_ = Named(new QPushButton(QStringLiteral("添加单号到查询列表"), this),
                       QStringLiteral("按钮_添加单号到列表"));
    findBox_ = Named(new QLineEdit(this), QStringLiteral("编辑框_查找单号"));
    findButton_ =
        Named(new QPushButton(QStringLiteral("查找单号→"), this), QStringLiteral("按钮_查找单号"));
    // "查一下" leaves room beside it for "停止".
    startButton_ =
        Named(new QPushButton(QStringLiteral("查一下"), this), QStringLiteral("按钮_开始批量查询"));
    stopButton_ =
        Named(new QPushButton(QStringLiteral("停止"), this), QStringLiteral("按钮_停止查询"));
    stopButton_->setEnabled(false);
    countdownLabel_ = Named(new QLabel(AutoQuerySettings::RemainingText(0), this),
                            QStringLiteral("标签_剩余时间提示"));
    // Shown only while the countdown runs.
    countdownLabel_->hide();

    // The two lists, one over the other; the filtered one hidden at start.
    mainList_ =
        Named(new toolkit::WaybillListView(true, this), QStringLiteral("超级列表框_主查询"));
    filteredList_ =
        Named(new toolkit::WaybillListView(false, this), QStringLiteral("超级列表框_副查询"));
    filteredList_->hide();

    // The quick-filter strip: its row takes further filters, the free
    // stretch on the left gives way first.
    filterGroup_ =
        Named(new QGroupBox(QStringLiteral("快捷筛选"), this), QStringLiteral("分组框_快捷筛选"));
    showAllRadio_ = Named(new QRadioButton(QStringLiteral("显示全部"), filterGroup_),
                          QStringLiteral("单选框_显示全部"));
    showAllRadio_->setChecked(true);
    showSignedRadio_ = Named(new QRadioButton(QStringLiteral("显示已签收"), filterGroup_),
                             QStringLiteral("单选框_显示已签收"));
    showDeliveringRadio_ = Named(new QRadioButton(QStringLiteral("显示派件中"), filterGroup_),
                                 QStringLiteral("单选框_显示派送中"));
    showInTransitRadio_ = Named(new QRadioButton(QStringLiteral("显示运输中"), filterGroup_),
                                QStringLiteral("单选框_显示运送中"));
    showFailedRadio_ = Named(new QRadioButton(QStringLiteral("显示查询失败"), filterGroup_),
                             QStringLiteral("单选框_显示查询失败"));
    keywordBox_ = Named(new QLineEdit(QStringLiteral("最后记录关键词筛选"), filterGroup_),
                        QStringLiteral("编辑框_最后记录关键词筛选"));
    keywordButton_ = Named(new QPushButton(QStringLiteral("开始筛选"), filterGroup_),
                           QStringLiteral("按钮_最后记录关键词筛选"));
    interfaceSelector_ = Named(new QComboBox(filterGroup_), QStringLiteral("组合框_选择接口"));
    interfaceSelector_->addItems(
        {QStringLiteral("接口一"), QStringLiteral("接口二"), QStringLiteral("接口三")});
    interfaceSelector_->setCurrentIndex(-1);
    interfaceSelector_->setEnabled(false);
    interfaceSelector_->hide();

    progressBar_ = Named(new QProgressBar(this), QStringLiteral("进度条_查询进程"));
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    statusLabel_ = Named(new QLabel(this), QStringLiteral("标签_状态"));
    // What a screen reader says for the controls that carry no text of
    // their own (the keyword box's text is what it filters by).
    pasteBox_->setAccessibleName(QStringLiteral("快递单号（粘贴至此）"));
    findBox_->setAccessibleName(QStringLiteral("查找单号"));
    keywordBox_->setAccessibleName(QStringLiteral("最后记录关键词"));
    mainList_->setAccessibleName(QStringLiteral("查询列表"));
    filteredList_->setAccessibleName(QStringLiteral("筛选结果"));
    progressBar_->setAccessibleName(QStringLiteral("查询进度"));

    // The settings panel, hidden; it covers the paste box when shown.
    settingsPanel_ = Named(new QGroupBox(this), QStringLiteral("分组框1"));
    settingsPanel_->setAutoFillBackground(true);
    autoQueryMinutesBox_ = Named(new QLineEdit(QStringLiteral("5"), settingsPanel_),
                                 QStringLiteral("编辑框_自动查询时间"));
    autoQueryMinutesBox_->setAccessibleName(QStringLiteral("自动查询间隔（分钟）"));
    autoQueryCheck_ = Named(new QCheckBox(QStringLiteral("自动查询"), settingsPanel_),
                            QStringLiteral("选择框_自动查询"));
    autoQueryNoteLabel_ =
        Named(new QLabel(QStringLiteral("尽量不要查的太频繁，否则有可能会被封IP建议调5分钟以上"),
                         settingsPanel_),
              QStringLiteral("透明标签_自动查询时间说明"));
    arrivalCheck_ = Named(new QCheckBox(QStringLiteral("到件 或派件提示"), settingsPanel_),
                          QStringLiteral("选择框_派件提示"));
    arrivalNoteLabel_ =
        Named(new QLabel(QStringLiteral("到达派件公司，或者显示派件的时候会弹出小窗口提示"),
                         settingsPanel_),
              QStringLiteral("透明标签_派件提示开关说明"));
    onTopCheck_ = Named(new QCheckBox(QStringLiteral("窗口总在最前面"), settingsPanel_),
                        QStringLiteral("选择框_总在最前开关"));
    onTopNoteLabel_ = Named(
        new QLabel(
            QStringLiteral("选中之后，查询窗口总在最前，不管打开多少窗口查询窗口总是在最前面"),
            settingsPanel_),
        QStringLiteral("透明标签2"));
    backLabel_ = Named(new QLabel(QStringLiteral("返回查询窗口"), settingsPanel_),
                       QStringLiteral("透明标签3"));
    backLabel_->setCursor(Qt::PointingHandCursor);
    for (QLabel* note : {autoQueryNoteLabel_, arrivalNoteLabel_, onTopNoteLabel_}) {
        note->setWordWrap(true);
    }
    settingsPanel_->hide();
    extraSwitches_ = new ExtraSwitches(settingsPanel_, SettingsPath(), this);
    LayOutSettingsPanel();
    LayOutControls();

    autoQueryTimer_ = new QTimer(this);
    autoQueryTimer_->setObjectName(QStringLiteral("时钟_控制定时查询"));

    connect(addButton_, &QPushButton::clicked, this, &QueryWindow::AddPastedNumbers);
    connect(findButton_, &QPushButton::clicked, this, &QueryWindow::FindNumber);
    connect(startButton_, &QPushButton::clicked, this, &QueryWindow::StartQuery);
    connect(stopButton_, &QPushButton::clicked, this, &QueryWindow::StopQuery);
    for (toolkit::WaybillListView* list : {mainList_, filteredList_}) {
        // The menu itself comes from WindowKeys (at the pointer or, from the
        // keyboard, at the selected row).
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
    // In the status row under the progress bar, beside the status line: it
    // covers no row and no scrollbar.
    auto* layout = new QHBoxLayout(undoBar_);
    layout->setContentsMargins(8, 0, 2, 0);
    undoLabel_ = new QLabel(undoBar_);
    undoButton_ = new QPushButton(QStringLiteral("撤销删除"), undoBar_);
    undoButton_->setObjectName(QStringLiteral("undoButton"));
    layout->addWidget(undoLabel_, 1);
    layout->addWidget(undoButton_);
    undoBar_->setMinimumWidth(340);
    undoBar_->setFixedHeight(26);
    undoBar_->hide();
    statusRow_->addWidget(undoBar_);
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
        popup_->SetKeepClearAreas([this] { return PopupKeepClearAreas(); });
        // The run-end notice would land on the arrival popup in the same
        // corner, or on the status line of a window that fills the screen.
        toolkit::BalloonNotifier::Instance().SetKeepClearAreas(
            [this, popup = QPointer<ArrivalPopup>(popup_)] {
                std::vector<QRect> areas = StatusRowAreas();
                if (popup != nullptr && popup->isVisible()) areas.push_back(popup->frameGeometry());
                return areas;
            });
    }
    // Interrupted saves of an earlier run may have left their temporary files
    // (unless another Quillo may be writing them now).
    if (writesRefused_.isEmpty()) {
        files::RemoveStaleWriteTemps(NumberListPath());
        files::RemoveStaleWriteTemps(SettingsPath());
    }
    KeepCredentialsPrivate();
    LoadNumberList();
    resultsMemory_->Start();
    autoQuery_->ReadAtStartUp();
    // Every control is in place now, the skin applied: the smallest size
    // follows from them.
    layout()->activate();
    resize(DefaultSize());
    windowMemory_->Restore();
}

void QueryWindow::LayOutControls() {
    // Margins and spacings put every control where it sits at the default
    // size; the paste box and the lists take what the window has beyond it.
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(3, 0, 7, 0);
    root->setSpacing(2);

    // Left column, 221 wide at the default size (wider when its texts need it).
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addSpacing(3);
    AtLeast(pasteTitleLabel_, 0, 36);
    auto* titleRow = Row(11, 2);
    titleRow->addWidget(pasteTitleLabel_);
    left->addLayout(titleRow);
    left->addWidget(pasteBox_, 1);
    left->addSpacing(1);
    AtLeast(addButton_, 0, 32);
    auto* addRow = Row(6, 7);
    addRow->addWidget(addButton_);
    left->addLayout(addRow);
    left->addSpacing(2);
    AtLeast(findBox_, 0, 24);
    AtLeast(findButton_, 79, 24);
    findButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    findRow_ = Row(8, 8);
    findRow_->addWidget(findBox_, 1);
    findRow_->addWidget(findButton_);
    left->addLayout(findRow_);
    left->addSpacing(2);
    AtLeast(startButton_, 0, 32);
    AtLeast(stopButton_, 56, 32);
    stopButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    startRow_ = Row(5, 8, 2);
    auto* startRow = startRow_;
    startRow->addWidget(startButton_, 1);
    startRow->addWidget(stopButton_);
    left->addLayout(startRow);
    left->addSpacing(4);
    countdownLabel_->setMinimumHeight(16);
    auto* countdownRow = Row(3, 10);
    countdownRow->addWidget(countdownLabel_);
    left->addLayout(countdownRow);
    // The countdown's place stays when it is hidden.
    QSizePolicy keepPlace = countdownLabel_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    countdownLabel_->setSizePolicy(keepPlace);
    left->addSpacing(30);
    const int leftWidth =
        std::max({221, pasteTitleLabel_->sizeHint().width() + 13,
                  addButton_->sizeHint().width() + 13, findRow_->sizeHint().width(),
                  startRow->sizeHint().width(), countdownLabel_->sizeHint().width() + 13});
    pasteBox_->setFixedWidth(leftWidth);
    root->addLayout(left);

    // Right column: the filter strip, the lists, the progress bar and the
    // status line.
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    filterRow_ = new QHBoxLayout(filterGroup_);
    filterRow_->setContentsMargins(6, 0, 6, 0);
    filterRow_->setSpacing(0);
    filterRow_->addWidget(interfaceSelector_);
    // The free stretch left of the filters gives way when the window is
    // narrow; a wider window leaves the room on the right, where further
    // filters may go.
    filterRow_->addSpacerItem(new QSpacerItem(320, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
    const auto radio = [this](QRadioButton* button, int width, int gapAfter) {
        AtLeast(button, width, 16);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        filterRow_->addWidget(button);
        filterRow_->addSpacing(gapAfter);
    };
    radio(showAllRadio_, 75, 6);
    radio(showSignedRadio_, 82, 14);
    radio(showDeliveringRadio_, 80, 12);
    radio(showInTransitRadio_, 82, 13);
    radio(showFailedRadio_, 96, 7);
    AtLeast(keywordBox_, 0, 20);
    keywordBox_->setMinimumWidth(
        std::min(168, keywordBox_->fontMetrics().horizontalAdvance(keywordBox_->text()) / 2 + 24));
    keywordBox_->setMaximumWidth(168);
    filterRow_->addWidget(keywordBox_, 0);
    filterRow_->addSpacing(1);
    AtLeast(keywordButton_, 64, 20);
    keywordButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    filterRow_->addWidget(keywordButton_);
    filterRow_->addStretch(1);
    filterGroup_->setMinimumHeight(37);
    filterGroup_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* filterLine = new QHBoxLayout;
    filterLine->setContentsMargins(3, 0, 0, 0);
    filterLine->addWidget(filterGroup_);
    right->addLayout(filterLine);
    right->addSpacing(2);
    right->addWidget(mainList_, 1);
    right->addWidget(filteredList_, 1);
    right->addSpacing(4);
    progressBar_->setFixedHeight(19);
    auto* progressLine = new QHBoxLayout;
    progressLine->setContentsMargins(1, 0, 1, 0);
    progressLine->addWidget(progressBar_);
    right->addLayout(progressLine);
    right->addSpacing(2);
    // The status line: further counts or buttons go into this row.
    statusRow_ = new QHBoxLayout;
    statusRow_->setContentsMargins(3, 0, 0, 0);
    statusRow_->addStrut(26);
    statusRow_->setSpacing(8);
    statusLabel_->setMinimumHeight(22);
    statusLabel_->setMinimumWidth(0);
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusRow_->addWidget(statusLabel_, 1);
    right->addLayout(statusRow_);
    root->addLayout(right, 1);
}

void QueryWindow::LayOutOverviewControls() {
    // The carrier drop-down, 问题件 and 统计 close the status line, right of
    // the family counts they work with; the filter strip above keeps its
    // room for the status filters, so the window stays narrow.
    QComboBox* carrierBox = overview_->CarrierBox();
    AtLeast(carrierBox, 120, 22);
    carrierBox->setMaximumWidth(180);
    carrierBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    statusRow_->addWidget(carrierBox);
    for (QPushButton* button : {overview_->ProblemButton(), overview_->StatisticsButton()}) {
        AtLeast(button, 48, 22);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        statusRow_->addWidget(button);
    }
    statusRow_->addSpacing(1);
    // "继续" shows beside "停止" after a run was stopped with numbers left.
    QPushButton* continueButton = runScope_->ContinueButton();
    AtLeast(continueButton, 56, 32);
    continueButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    startRow_->insertWidget(startRow_->indexOf(stopButton_) + 1, continueButton);
}

void QueryWindow::LayOutSettingsPanel() {
    // The panel's texts in their sections; further settings join them.
    auto* minutesRow = new QHBoxLayout;
    minutesRow->setSpacing(8);
    autoQueryMinutesBox_->setMaximumWidth(56);
    autoQueryMinutesBox_->setMinimumHeight(24);
    minutesRow->addWidget(autoQueryMinutesBox_);
    minutesRow->addWidget(autoQueryCheck_, 1);
    QVBoxLayout* query = extraSwitches_->SectionLayout(SettingsSection::Query);
    query->addLayout(minutesRow);
    query->addWidget(autoQueryNoteLabel_);
    QVBoxLayout* notices = extraSwitches_->SectionLayout(SettingsSection::Notices);
    notices->addWidget(arrivalCheck_);
    notices->addWidget(arrivalNoteLabel_);
    QVBoxLayout* look = extraSwitches_->SectionLayout(SettingsSection::Interface);
    look->addWidget(onTopCheck_);
    look->addWidget(onTopNoteLabel_);
    extraSwitches_->SetBackLabel(backLabel_);
}

std::vector<QRect> QueryWindow::StatusRowAreas() const {
    std::vector<QRect> areas;
    if (!isVisible() || isMinimized()) return areas;
    // The progress bar, the status line and what sits beside it.
    areas.emplace_back(progressBar_->mapToGlobal(QPoint(0, 0)), progressBar_->size());
    for (int i = 0; i < statusRow_->count(); ++i) {
        QWidget* widget = statusRow_->itemAt(i)->widget();
        if (widget != nullptr && widget->isVisible()) {
            areas.emplace_back(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        }
    }
    return areas;
}

std::vector<QRect> QueryWindow::PopupKeepClearAreas() const {
    std::vector<QRect> areas = StatusRowAreas();
    if (!isVisible() || isMinimized()) return areas;
    const auto global = [this](QWidget* widget) {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    };
    // The buttons of the window.
    for (QWidget* widget : std::initializer_list<QWidget*>{addButton_, findBox_, findButton_,
                                                           startButton_, stopButton_}) {
        if (widget->isVisible()) areas.push_back(global(widget));
    }
    // The filters themselves; the empty stretch of their strip may be covered.
    for (QWidget* filter : filterGroup_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (filter->isVisible()) areas.push_back(global(filter));
    }
    // The status column of the visible list.
    toolkit::WaybillListView* list = VisibleList();
    const int x = list->columnViewportPosition(engine::kColumnStatus);
    if (x >= 0 || list->columnWidth(engine::kColumnStatus) > 0) {
        QWidget* viewport = list->viewport();
        areas.emplace_back(viewport->mapToGlobal(QPoint(x, 0)),
                           QSize(list->columnWidth(engine::kColumnStatus), viewport->height()));
    }
    if (const toolkit::NoticePopup* notice = toolkit::BalloonNotifier::Instance().OwnPopup();
        notice != nullptr && notice->isVisible()) {
        areas.push_back(notice->frameGeometry());
    }
    return areas;
}

QSize QueryWindow::DefaultSize() const {
    QSize size(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Room for the window frame and title bar.
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        size = size.boundedTo(room);
    }
    return size.expandedTo(layout() != nullptr ? layout()->minimumSize() : minimumSize());
}

void QueryWindow::PlaceSettingsPanel() {
    if (layout() != nullptr) layout()->activate();
    // Over the paste box from just above it down to the add button: 219 x 495
    // at the default size; it grows with the window, wider up to 440.
    const int top = 33;
    const int bottom = addButton_->geometry().top() - 2;
    const int spare = std::max(width() - kWidth, 0);
    const int panelWidth = std::clamp(219 + spare / 2, 219, 440);
    settingsPanel_->setGeometry(3, top, std::min(panelWidth, width() - 6),
                                std::max(bottom - top + 1, 200));
    settingsPanel_->raise();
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

void QueryWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceSettingsPanel();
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
