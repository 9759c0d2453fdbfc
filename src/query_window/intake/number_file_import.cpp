#include "query_window/intake/number_file_import.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "engine/waybill_columns.h"
#include "interop/number_file.h"

namespace quillo::ui {

namespace {
constexpr int kPollMilliseconds = 50;
}  // namespace

// Shared by the GUI thread and the reading thread.
struct NumberFileImport::State {
    std::atomic<bool> cancel{false};
    std::atomic<int> permille{0};
    // GUI thread only: the import this state belongs to, or null once it
    // was cancelled or the import went away.
    NumberFileImport* owner = nullptr;
};

NumberFileImport::NumberFileImport(QWidget* window, Finished finished)
    : QObject(window), window_(window), finished_(std::move(finished)) {
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMilliseconds);
    connect(poll_, &QTimer::timeout, this, &NumberFileImport::Poll);
}

NumberFileImport::~NumberFileImport() { Cancel(); }

bool NumberFileImport::Start(const QString& path, ListRows list,
                             const QAbstractItemModel* watched) {
    if (state_) return false;
    StopWatching();
    listChanged_ = false;
    if (watched != nullptr) {
        const auto changed = [this] { listChanged_ = true; };
        watches_ = {connect(watched, &QAbstractItemModel::rowsInserted, this, changed),
                    connect(watched, &QAbstractItemModel::rowsRemoved, this, changed),
                    connect(watched, &QAbstractItemModel::rowsMoved, this, changed),
                    connect(watched, &QAbstractItemModel::modelReset, this, changed),
                    connect(watched, &QAbstractItemModel::layoutChanged, this, changed),
                    // Numbers and remarks only: query results change the other columns.
                    connect(watched, &QAbstractItemModel::dataChanged, this,
                            [this](const QModelIndex& first, const QModelIndex& last) {
                                for (const int column : {engine::kColumnWaybill,
                                                         engine::kColumnRemark}) {
                                    if (first.column() <= column && column <= last.column()) {
                                        listChanged_ = true;
                                    }
                                }
                            })};
    }
    auto state = std::make_shared<State>();
    state->owner = this;
    state_ = state;
    if (dialog_ == nullptr) {
        dialog_ = new QProgressDialog(window_);
        dialog_->setWindowTitle(QStringLiteral("导入运单号"));
        dialog_->setCancelButtonText(QStringLiteral("取消"));
        dialog_->setRange(0, 1000);
        dialog_->setWindowModality(Qt::WindowModal);
        // A short import never shows it.
        dialog_->setMinimumDuration(400);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        connect(dialog_, &QProgressDialog::canceled, this, &NumberFileImport::Cancel);
    }
    dialog_->setLabelText(QStringLiteral("正在读取 %1 …").arg(QFileInfo(path).fileName()));
    dialog_->reset();
    dialog_->setValue(0);
    poll_->start();

    const interop::ReadLimits limits = limits_;
    std::thread([state, path, limits, list = std::move(list)] {
        interop::ReadControl control;
        control.cancel = &state->cancel;
        control.progress = [&state](int permille) {
            state->permille.store(permille, std::memory_order_relaxed);
        };
        interop::NumbersRead read = interop::ReadNumbersFromFile(path, limits, control);
        Result result;
        if (!read.cancelled && !state->cancel.load()) {
            result.error = std::move(read.error);
            if (result.error.empty()) result.picked = std::move(read.picked);
        }
        if (result.error.empty() && !state->cancel.load()) {
            std::vector<std::pair<std::string_view, std::string_view>> existing(list.begin(),
                                                                                list.end());
            result.listRowsAtStart = list.size();
            result.merged = numbers::MergeNumbers(existing, std::move(result.picked.rows), true);
        }
        // qApp lives as long as the program; the owner is checked on the
        // GUI thread, where it is changed.
        QMetaObject::invokeMethod(
            qApp,
            [state, result = std::move(result)]() mutable {
                if (state->owner != nullptr) state->owner->Done(state, std::move(result));
            },
            Qt::QueuedConnection);
    }).detach();
    return true;
}

void NumberFileImport::StopWatching() {
    for (const QMetaObject::Connection& watch : watches_) disconnect(watch);
    watches_.clear();
}

void NumberFileImport::Cancel() {
    StopWatching();
    if (!state_) return;
    state_->cancel.store(true);
    state_->owner = nullptr;
    state_.reset();
    poll_->stop();
    if (dialog_ != nullptr) {
        dialog_->reset();
        dialog_->hide();
    }
}

void NumberFileImport::Poll() {
    if (state_ && dialog_ != nullptr) dialog_->setValue(state_->permille.load());
}

void NumberFileImport::Done(const std::shared_ptr<State>& state, Result result) {
    if (state != state_) return;
    StopWatching();
    result.listChanged = listChanged_;
    state_.reset();
    poll_->stop();
    if (dialog_ != nullptr) {
        dialog_->reset();
        dialog_->hide();
    }
    finished_(std::move(result));
}

}  // namespace quillo::ui
