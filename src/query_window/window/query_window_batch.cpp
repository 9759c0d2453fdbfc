// The QueryWindow as the batch run's and the query workers' host, and the
// controls that start and stop a run.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "engine/waybill_columns.h"
#include "files/ini_file.h"
#include "parcels/ledger_file.h"
#include "query_window/overview/status_line.h"
#include "query_window/popups/arrival_popup.h"
#include "query_window/run/auto_query_settings.h"
#include "query_window/run/results_memory.h"
#include "query_window/run/run_scope.h"
#include "query_window/settings/service_account_fields.h"
#include "query_window/window/query_window.h"
#include "query_window/window/query_window_common.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/gui_thread_call.h"
#include "toolkit/qt_text.h"
#include "toolkit/time_scale.h"

namespace quillo::ui {

using namespace window_detail;

namespace {

// How often the window looks whether a run has ended.
constexpr int kRunWatchMilliseconds = 200;

}  // namespace

void QueryWindow::StartQuery() {
    AddPastedNumbers();
    StartBatchRun();
}

void QueryWindow::StartBatchRun() {
    runScope_->QueryAll();
    LaunchBatchRun();
}

void QueryWindow::StartBatchRunOn(std::vector<int> rows) {
    runScope_->QueryOnly(std::move(rows));
    LaunchBatchRun();
}

void QueryWindow::LaunchBatchRun() {
    // A run waits until the list and its stored results are in their rows
    // (a hotkey or the tray can ask while dat.dat loads or the results come
    // back): a worker's first cells landing before the stored result of the
    // same row would leave old scans and colour beside the new status.
    if (placingRows_ || resultsMemory_->Restoring()) {
        launchWhenRestored_ = true;
        return;
    }
    // Row positions must stay put during a run; a deletion is final from here.
    DropUndo();
    // Nothing of the previous run counts any more: a 停止 before this run's
    // first start reports position 0 of this run, and "本次有变化" starts afresh.
    stoppedUnreachable_ = false;
    accountStop_.clear();
    progressPosition_ = 0;
    runScope_->RunStarted(mainList_->Model().RowCount());
    mainList_->Model().BeginRun();
    progressBar_->setTextVisible(false);
    batchRun_->StartBatchRun();
    runCostLabel_->hide();
    WatchRun();
    if (batchRun_->IsRunning()) runWatch_->start(kRunWatchMilliseconds);
}

void QueryWindow::StopQuery() {
    launchWhenRestored_ = false;  // a run still waiting for the restore
    const bool wasRunning = batchRun_->IsRunning();
    batchRun_->StopBatchRun();
    WatchRun();
    if (!wasRunning) return;
    ShowRunStopped();
}

void QueryWindow::RunStoppedUnreachable() {
    // Inside the run's request: the watch sees the run ended and shows it
    // as stopped, with "继续" for the rows not reached.
    stoppedUnreachable_ = true;
}

void QueryWindow::RunStoppedAccount(const std::string& reason, int firstRowNotWritten) {
    // Inside the run's request: shown as a stop once the watch sees the run
    // end, with "继续" for the rows not written once the account is fixed
    // (from the first row in flight: those met the same account).
    accountStop_ = toolkit::FromGbk(reason);
    accountStopRow_ = firstRowNotWritten;
}

void QueryWindow::ShowRunStopped() {
    runScope_->Stopped();
    const QString stopped = QStringLiteral("已停止（已查 %1/%2）")
                                .arg(runScope_->Reached())
                                .arg(runScope_->Total());
    progressBar_->setFormat(stopped);
    progressBar_->setTextVisible(true);
    statusLine_->RunStopped(runScope_->Reached(), runScope_->Total());
}

void QueryWindow::WatchRun() {
    const bool running = batchRun_->IsRunning();
    stopButton_->setEnabled(running);
    if (!running) {
        const bool watched = runWatch_->isActive();
        runWatch_->stop();
        statusLine_->RunEnded();
        if (watched) {
            // What the run spent survives a crash from here on.
            ledgerFile_->Save();
            RefreshRunCost();
            runScope_->RunFinished();
            if (stoppedUnreachable_) {
                stoppedUnreachable_ = false;
                ShowRunStopped();
            } else if (!accountStop_.isEmpty()) {
                runScope_->SetPosition(std::min(accountStopRow_, runScope_->Position()));
                ShowRunStopped();
                // Nothing of the run counts while the account cannot query:
                // the bar starts again from nothing.
                progressBar_->setValue(0);
                progressBar_->setFormat(QStringLiteral("已停止（账号问题）"));
                statusLine_->RunStoppedByAccount(accountStop_);
            }
            emit runEnded();
        }
    }
}

void QueryWindow::RefreshRunCost() {
    QString line;
    if (!batchRun_->IsRunning() && !placingRows_) {
        const engine::ServiceSettings settings = ReadServiceSettings();
        line = toolkit::FromGbk(parcels::RunCostWarning(
            parcels::EstimateRunCost(mainList_->Model().Rows(), settings), settings));
    }
    runCostLabel_->setText(line);
    runCostLabel_->setVisible(!line.isEmpty());
}

void QueryWindow::AppendArrivalNotice(const std::string& notice) {
    toolkit::CallOnGuiThread([this, &notice] {
        if (popup_ != nullptr) popup_->AppendNotice(notice);
    });
}

void QueryWindow::AppendExceptionNotice(const std::string& notice) {
    toolkit::CallOnGuiThread([this, &notice] {
        if (exceptionPopup_ != nullptr) exceptionPopup_->AppendNotice(notice);
    });
}

engine::ResultObserver* QueryWindow::Observer() { return resultsMemory_->Recorder(); }

void QueryWindow::Invoke(const std::function<void()>& call) { toolkit::CallOnGuiThread(call); }

std::string QueryWindow::SelectorText() {
    return toolkit::CallOnGuiThread(
        [this] { return toolkit::ToGbk(interfaceSelector_->currentText()); });
}

void QueryWindow::SetAutoQueryTimerPeriod(int milliseconds) {
    toolkit::CallOnGuiThread(
        [this, milliseconds] { toolkit::SetTimerPeriod(*autoQueryTimer_, milliseconds); });
}

bool QueryWindow::AutoQueryTicked() {
    return toolkit::CallOnGuiThread([this] { return autoQueryCheck_->isChecked(); });
}

void QueryWindow::ResetAutoQueryCountdown() {
    toolkit::CallOnGuiThread([this] { autoQuery_->ResetCountdown(); });
}

int QueryWindow::AutoQueryCountdown() const { return autoQuery_->AutoQueryCountdown(); }

int QueryWindow::AutoQueryPeriod() const { return autoQuery_->AutoQueryPeriod(); }

void QueryWindow::SetProgressMaximum(int rowCount) {
    toolkit::CallOnGuiThread([this, rowCount] {
        runScope_->SetRunRows(rowCount);
        // The bar counts the rows this run queries.
        const int maximum = runScope_->Total();
        progressMaximum_ = maximum;
        // A range of 0..0 would show a busy bar; an empty run shows an empty bar.
        progressBar_->setRange(0, std::max(maximum, 1));
        progressBar_->setValue(std::clamp(progressPosition_, 0, std::max(maximum, 1)));
        if (batchRun_->IsRunning()) statusLine_->SetRunProgress(0, maximum);
    });
}

void QueryWindow::SetProgressPosition(int position) {
    toolkit::CallOnGuiThread([this, position] {
        progressPosition_ = position;
        runScope_->SetPosition(position);
        const int shown = runScope_->InScopeBefore(position);
        progressBar_->setValue(std::clamp(shown, 0, progressBar_->maximum()));
        if (batchRun_->IsRunning()) statusLine_->SetRunProgress(shown, progressMaximum_);
    });
}

void QueryWindow::ClearArrivalNotices() {
    toolkit::CallOnGuiThread([this] {
        if (popup_ != nullptr) popup_->ClearNotices();
        if (exceptionPopup_ != nullptr) exceptionPopup_->ClearNotices();
    });
}

void QueryWindow::ShowBalloon(const std::string& title, const std::string& text, int kind) {
    toolkit::ShowBalloon(title, text, kind);
}

engine::ServiceSettings QueryWindow::ReadServiceSettings() {
    // From the map of softset.ini: reading the whole file on every run would
    // stall the window on a huge file.
    const QString path = SettingsPath();
    const auto read = [&path](std::string_view key) {
        return files::IniFile::ReadKey(path, key, key);
    };
    engine::ServiceSettings settings;
    settings.host = read("service_host");
    settings.sign = read("service_sign");
    settings.login = read("service_login");
    settings.extendedStatus = read(kExtendedStatusKey) == "1";
    ServiceAccountFields::ReadOtherServices(path, settings);
    return settings;
}

bool QueryWindow::SkipsRow(int row) {
    return runScope_->SkipsRow(row) || resultsMemory_->SkipsRow(row);
}

}  // namespace quillo::ui
