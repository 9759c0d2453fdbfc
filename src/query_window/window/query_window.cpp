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
#include "parcels/exception_digest.h"
#include "parcels/handling_state.h"
#include "parcels/row_rules.h"
#include "parcels/ledger_file.h"
#include "query_window/intake/number_details_book.h"
#include "query_window/overview/customer_columns.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/overview/statistics_window.h"
#include "query_window/overview/status_filter.h"
#include "query_window/overview/status_line.h"
#include "query_window/popups/arrival_popup.h"
#include "query_window/popups/arrival_popup_behaviour.h"
#include "query_window/popups/route_detail_window.h"
#include "query_window/problems/handling_actions.h"
#include "query_window/problems/problem_digest.h"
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
#include "toolkit/time_scale.h"
#include "toolkit/skins.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using namespace window_detail;

namespace {

constexpr int kQueryWindowSkin = 10;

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
    autoQuery_->SetRunLimits(
        [this] { return engine::MinimumRunIntervalSeconds(ReadServiceSettings()); },
        [this] { return batchRun_ && batchRun_->IsRunning(); });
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
    connect(serviceAccount_, &ServiceAccountFields::serviceChosen, autoQuery_,
            &AutoQuerySettings::ApplyServiceFloor);
    detailsBook_ = new NumberDetailsBook(interop::NumberDetailsPath(runDirectory_), this);
    ledgerFile_ = std::make_unique<parcels::LedgerFile>(
        QDir(runDirectory_).filePath(QStringLiteral("ledger.dat")));
    customerColumns_ =
        new CustomerColumns({mainList_, filteredList_}, *detailsBook_, SettingsPath(), this);
    problemDigest_ = new ProblemDigest(
        *extraSwitches_, SettingsPath(), mainList_->Model().Rows(),
        [](const std::string& text) { toolkit::ShowBalloon(NoticeTitle(), text, kError); }, this);
    connect(this, &QueryWindow::runEnded, problemDigest_, [this] {
        problemDigest_->RunEnded();
        detailsBook_->DropEntered(parcels::ScannedNumbers(mainList_->Model().Rows()));
    });
    handling_ = new HandlingActions(
        listMenu_, this, *detailsBook_, mainList_->Model().Rows(),
        [this] { return SelectedNumbers(); }, [this] { return problemDigest_->Limits(); }, this);
    // The results memory's clock, which tests set.
    handling_->SetClock([this] { return resultsMemory_->Now(); });
    problemDigest_->SetClock([this] { return resultsMemory_->Now(); });
    problemDigest_->SetSources(
        [this](std::string_view number) {
            return parcels::NumberTimes{
                parcels::EnteredKey(detailsBook_->Of(std::string(number)).entered_at), 0};
        },
        [this](std::string_view number) {
            return detailsBook_->Of(std::string(number)).recipient;
        });
    LoadCarriersTable();
    resultsMemory_ = new ResultsMemory(this, {.settings = extraSwitches_,
                                              .filterGroup = filterGroup_,
                                              .filterRow = filterRow_,
                                              .showAll = showAllRadio_,
                                              .mainList = mainList_,
                                              .filteredList = filteredList_,
                                              .runDirectory = runDirectory_,
                                              .settingsPath = SettingsPath(),
                                              .numberListRead = [this] { return NumberListRead(); }});
    connect(resultsMemory_, &ResultsMemory::restored, this, [this] {
        if (std::exchange(launchWhenRestored_, false)) LaunchBatchRun();
    });
    RouteDetailWindow::ConnectTo(
        this, {mainList_, filteredList_}, [this] { autoQuery_->RestoreOnTopFromSettings(); },
        [this](const std::string& number) { return resultsMemory_->HistoryText(number); },
        [this](const std::string& number) {
            return numbers::DescribeDetails(detailsBook_->Of(number));
        });
    batchRun_ = std::make_unique<engine::BatchRun>(*this);
    finder_ = std::make_unique<numbers::NumberFinder>();
    statusLine_ = new StatusLine(*statusLabel_, mainList_->Model(), this);
    serviceAccount_->SetTooltipTarget(statusLabel_);
    // An empty list says in one line what to do first.
    {
        auto* hint = new QLabel(
            QStringLiteral("粘贴或导入运单号，然后在“设置”的“服务账号”中选择跟踪服务、填写账号"),
            mainList_->viewport());
        hint->setObjectName(QStringLiteral("emptyListHint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        hint->setForegroundRole(QPalette::PlaceholderText);
        const auto place = [this, hint] {
            hint->setGeometry(mainList_->viewport()->rect().adjusted(8, 8, -8, -8));
            hint->setVisible(mainList_->Model().RowCount() == 0);
        };
        QAbstractItemModel* model = mainList_->model();
        connect(model, &QAbstractItemModel::rowsInserted, hint, place);
        connect(model, &QAbstractItemModel::rowsRemoved, hint, place);
        connect(model, &QAbstractItemModel::modelReset, hint, place);
        auto* resizeWatch = new QTimer(hint);
        connect(resizeWatch, &QTimer::timeout, hint, [this, hint, place] {
            if (hint->isVisible() && hint->size() != mainList_->viewport()->size()) place();
        });
        resizeWatch->start(500);
        place();
    }
    overview_ = new OverviewFilters(
        this, {.mainList = mainList_,
               .filteredList = filteredList_,
               .filterGroup = filterGroup_,
               .settings = extraSwitches_,
               .status = statusLine_,
               .showAll = showAllRadio_,
               .showSigned = showSignedRadio_,
               .showDelivering = showDeliveringRadio_,
               .showInTransit = showInTransitRadio_,
               .showFailed = showFailedRadio_,
               .showStalled = resultsMemory_->ShowStalledRadio(),
               .keywordBox = keywordBox_,
               .keywordButton = keywordButton_,
               .stalledRule = [this] {
                   return parcels::StalledRule(resultsMemory_->Now(),
                                               resultsMemory_->StalledHours());
               },
               .problemTest = [this](const parcels::ParcelRows& rows, int row) {
                   return handling_->ShownAmongProblems(rows, row);
               }});
    {
        std::vector<OverviewFilters::ProblemKind> kinds = {
            {QStringLiteral("全部问题件"), [this](const parcels::ParcelRows& rows, int row) {
                 return handling_->ShownAmongProblems(rows, row);
             }}};
        for (const parcels::ExceptionKind kind : parcels::kExceptionKinds) {
            kinds.push_back({toolkit::FromGbk(parcels::ExceptionKindName(kind)),
                             [this, kind](const parcels::ParcelRows& rows, int row) {
                                 return handling_->ShownAsKind(rows, row, kind);
                             }});
        }
        overview_->SetProblemKinds(std::move(kinds));
    }
    overview_->SetStatisticsOpener([this, statistics = static_cast<StatisticsWindow*>(nullptr)]() mutable {
        if (statistics == nullptr) {
            statistics = new StatisticsWindow(
                this, {mainList_, [this] { return resultsMemory_->Store(); },
                       [this](engine::StatusFamily family, const std::string& carrier) {
                           overview_->ShowFamilyOfCarrier(family, carrier);
                       }});
            connect(this, &QueryWindow::runEnded, statistics, [statistics] {
                if (statistics->isVisible()) statistics->Refresh();
            });
        }
        statistics->Refresh();
        statistics->show();
        statistics->raise();
        statistics->activateWindow();
        return statistics;
    });
    runScope_ = new RunScope(
        this, {mainList_, [this] { return VisibleList(); }, stopButton_, listMenu_, copyAction_,
               [this](std::vector<int> rows) { StartBatchRunOn(std::move(rows)); },
               [this](std::vector<int> rows) { RequeryIgnoringInterval(std::move(rows)); }});
    LayOutOverviewControls();
    windowMemory_ = new WindowMemory(*this, {mainList_, filteredList_}, SettingsPath(), this);
    WindowKeys::ConnectTo(*this);
    runWatch_ = new QTimer(this);
    connect(runWatch_, &QTimer::timeout, this, &QueryWindow::WatchRun);
    runCostTimer_ = new QTimer(this);
    connect(runCostTimer_, &QTimer::timeout, this, &QueryWindow::RefreshRunCost);
    runCostTimer_->start(toolkit::ScaledMilliseconds(3000));
}

QueryWindow::~QueryWindow() {
    FinishBackgroundSave();
    files::IniFile::SetRefusalHandler({});
    batchRun_.reset();
    if (popup_ != nullptr) toolkit::BalloonNotifier::Instance().SetKeepClearAreas(nullptr);
    delete popup_;
    delete exceptionPopup_;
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
        // Exceptions are told apart from arrivals: a popup of their own, in
        // the first corner that neither the arrival popup nor the window's
        // controls take (and the arrival popup keeps clear of it in turn).
        exceptionPopup_ = new ArrivalPopup();
        exceptionPopup_->setWindowTitle(QStringLiteral("问题件提醒"));
        exceptionPopup_->TitleLabel()->setText(QStringLiteral("问题件提醒"));
        exceptionPopup_->setObjectName(QStringLiteral("ExceptionPopup"));
        new ArrivalPopupBehaviour(*exceptionPopup_, *arrivalCheck_, *this, exceptionPopup_,
                                  /*closeTakesAwayStayOnTop=*/false);
        popup_->SetKeepClearAreas([this] { return PopupKeepClearAreas(); });
        exceptionPopup_->SetKeepClearAreas([this] { return PopupKeepClearAreas(); });
        const auto shown = [](QPointer<ArrivalPopup> other) {
            return other != nullptr && other->isVisible()
                       ? std::vector<QRect>{other->frameGeometry()}
                       : std::vector<QRect>{};
        };
        popup_->SetNeverCoverAreas(
            [shown, other = QPointer<ArrivalPopup>(exceptionPopup_)] { return shown(other); });
        exceptionPopup_->SetNeverCoverAreas(
            [shown, other = QPointer<ArrivalPopup>(popup_)] { return shown(other); });
        // The run-end notice would land on the popups in the same corner, or
        // on the status line of a window that fills the screen.
        toolkit::BalloonNotifier::Instance().SetKeepClearAreas(
            [this, popups = std::array{QPointer<ArrivalPopup>(popup_),
                                       QPointer<ArrivalPopup>(exceptionPopup_)}] {
                std::vector<QRect> areas = StatusRowAreas();
                for (const QPointer<ArrivalPopup>& popup : popups) {
                    if (popup != nullptr && popup->isVisible()) {
                        areas.push_back(popup->frameGeometry());
                    }
                }
                return areas;
            });
    }
    // Interrupted saves of an earlier run may have left their temporary files
    // (unless another Quillo may be writing them now).
    if (writesRefused_.isEmpty()) {
        files::RemoveStaleWriteTemps(NumberListPath());
        files::RemoveStaleWriteTemps(SettingsPath());
        files::RemoveStaleWriteTemps(interop::NumberDetailsPath(runDirectory_));
        files::RemoveStaleWriteTemps(ledgerFile_->Path());
    }
    KeepCredentialsPrivate();
    detailsBook_->Load();
    if (const QString refusal = detailsBook_->Refusal(); !refusal.isEmpty()) {
        toolkit::ShowBalloon(
            NoticeTitle(),
            toolkit::ToGbk(
                QStringLiteral("无法使用客户信息文件 %1（%2）。为保护其中的数据，Quillo不会改动它，"
                               "本次新增的客户信息先留在内存中。请把该文件移到别处或改名，"
                               "之后的保存会写入新的 details.dat；在此之前退出，"
                               "本次新增的客户信息不会保存。")
                    .arg(QDir::toNativeSeparators(interop::NumberDetailsPath(runDirectory_)),
                         refusal)),
            kError);
    }
    ledgerFile_->Load();
    placingRows_ = true;
    LoadNumberList();
    // A save cut short between details.dat and dat.dat left customers of
    // numbers no longer listed: they go now.
    if (NumberListRead()) KeepOnlyListedDetails();
    resultsMemory_->Start();
    placingRows_ = false;
    if (!resultsMemory_->Restoring() && std::exchange(launchWhenRestored_, false)) {
        LaunchBatchRun();
    }
    autoQuery_->ReadAtStartUp();
    // Every control is in place now, the skin applied: the smallest size
    // follows from them.
    FitToScreen();
    layout()->activate();
    resize(DefaultSize());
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
    ledgerFile_->Save();
    return saved;
}

void QueryWindow::closeEvent(QCloseEvent* event) {
    // The window never closes by itself: Shutdown ends the process.
    event->ignore();
    if (shutdown_) shutdown_();
}

}  // namespace quillo::ui
