// The window's own controls, its list menu and the bar that offers to undo
// a deletion: built once, in the window's constructor.
#include "query_window/window/query_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <array>
#include <utility>

#include "engine/carrier_codes.h"
#include "engine/service_checks.h"
#include "engine/waybill_columns.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "interop/number_details_file.h"
#include "numbers/number_details.h"
#include "numbers/number_finder.h"
#include "parcels/row_rules.h"
#include "query_window/intake/number_details_book.h"
#include "query_window/overview/customer_columns.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/overview/statistics_window.h"
#include "query_window/overview/status_filter.h"
#include "query_window/overview/status_line.h"
#include "query_window/popups/arrival_popup.h"
#include "query_window/popups/arrival_popup_behaviour.h"
#include "query_window/popups/route_detail_window.h"
#include "query_window/run/auto_query_settings.h"
#include "query_window/run/results_memory.h"
#include "query_window/run/run_scope.h"
#include "query_window/settings/extra_switches.h"
#include "query_window/settings/service_account_fields.h"
#include "query_window/window/query_window_common.h"
#include "query_window/window/window_keys.h"
#include "query_window/window/window_memory.h"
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

template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

void QueryWindow::BuildControls() {
    // Left column: number entry.
    pasteTitleLabel_ = Named(new QLabel(QStringLiteral("添加快递单号：（粘贴至此↓↓↓）"), this),
                             QStringLiteral("透明标签1"));
    pasteBox_ = Named(new QPlainTextEdit(this), QStringLiteral("编辑框_单号"));
    pasteBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    duplicatesLabel_ = Named(new QLabel(this), QStringLiteral("标签_重复单号提示"));
    duplicatesLabel_->setWordWrap(true);
    duplicatesLabel_->hide();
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
    // What the next run would spend, when it would pass the day's cap or ask
    // numbers answered minutes ago.
    runCostLabel_ = Named(new QLabel(this), QStringLiteral("runCostWarning"));
    runCostLabel_->setWordWrap(true);
    runCostLabel_->hide();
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
    detailsSeparator_ = listMenu_->addSeparator();
    carrierAction_ = listMenu_->addAction(QStringLiteral("设置快递公司"));
    phoneTailAction_ = listMenu_->addAction(QStringLiteral("填写手机后四位"));
    connect(carrierAction_, &QAction::triggered, this, &QueryWindow::SetCarrierOfSelected);
    connect(phoneTailAction_, &QAction::triggered, this, &QueryWindow::SetPhoneTailOfSelected);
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

}  // namespace quillo::ui
