#include "query_window/run/results_memory.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "files/ini_file.h"
#include "parcels/parcel_rows.h"
#include "parcels/row_rules.h"
#include "query_window/settings/extra_switches.h"
#include "query_window/window/query_window.h"
#include "store/results_store.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

using engine::kColumnCarrier;
using engine::kColumnStatus;
using engine::kColumnWaybill;

constexpr int kError = 3;
// The rows restored before the window is up: those in view, at least these.
constexpr int kRestoreFirstRows = 64;
// The others in slices of about this long between the window's events,
// this many rows per read.
constexpr qint64 kRestoreSliceMilliseconds = 6;
constexpr int kRestoreBatchRows = 256;
constexpr std::chrono::milliseconds kShutdownFlush =
    store::ResultsStore::kBusyTimeout + std::chrono::milliseconds(1000);
// The route window lists at most this many of the latest status changes.
constexpr size_t kHistoryLines = 12;

const std::string& NoticeTitle() {
    static const std::string title = text::Gbk("软件提示：");
    return title;
}

QString TimeText(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

ResultsMemory::ResultsMemory(QueryWindow& window) : QObject(&window), window_(window) {
    ExtraSwitches& extra = *window.ExtraSettings();
    saveSwitch_ = extra.AddSwitch(SettingsSection::Results, QStringLiteral("保存查询结果"),
                                  "save_results", false, [this](bool on) {
                                      saveOn_ = on;
                                      if (on) OpenStore();
                                  });
    skipSignedSwitch_ =
        extra.AddSwitch(SettingsSection::Query, QStringLiteral("已签收的不再查询"), "skip_signed",
                        false, [this](bool on) { skipSignedOn_ = on; });
    changesOnlySwitch_ =
        extra.AddSwitch(SettingsSection::Notices, QStringLiteral("只提示新变化"),
                        "new_changes_only", false, [this](bool on) { changesOnlyOn_ = on; });
    stalledHoursField_ = extra.AddField(SettingsSection::Results, QStringLiteral("停滞件（小时）"),
                                        "stalled_hours", QString::number(parcels::kDefaultStalledHours));
    saveOn_ = saveSwitch_->isChecked();
    skipSignedOn_ = skipSignedSwitch_->isChecked();
    changesOnlyOn_ = changesOnlySwitch_->isChecked();

    // In the filter row, just left of "显示全部".
    showStalledRadio_ = new QRadioButton(QStringLiteral("显示停滞件"), window.FilterGroup());
    showStalledRadio_->setObjectName(QStringLiteral("单选框_显示停滞件"));
    showStalledRadio_->setMinimumSize(showStalledRadio_->sizeHint().expandedTo(QSize(86, 16)));
    showStalledRadio_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QHBoxLayout* row = window.FilterRow();
    const int showAll = row->indexOf(window.ShowAllRadio());
    row->insertWidget(showAll, showStalledRadio_);
    row->insertSpacing(showAll + 1, 4);

    window.MainList()->Model().SetToolTipSource(
        [this](int row, int column) { return ToolTip(row, column); });
}

ResultsMemory::~ResultsMemory() {
    restore_.reset();
    liveStore_ = nullptr;
    store_.reset();  // writes what is still queued
}

std::int64_t ResultsMemory::Now() const {
    if (clock_) return clock_();
    return static_cast<std::int64_t>(std::time(nullptr));
}

int ResultsMemory::StalledHours() const {
    return parcels::StalledHoursFromText(toolkit::LineEditText(*stalledHoursField_));
}

void ResultsMemory::Start() {
    if (!saveOn_ || !OpenStore()) return;
    Restore();
}

int ResultsMemory::KeepDays() const {
    const std::string text =
        files::IniFile::ReadKey(window_.SettingsPath(), "keep_days", "keep_days");
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    return error == std::errc() && end == text.data() + text.size() && days > 0 ? days
                                                                                : kDefaultKeepDays;
}

void ResultsMemory::Flush() {
    if (store_) store_->Flush(kShutdownFlush);
}

bool ResultsMemory::OpenStore() {
    if (store_) return true;
    if (storeTried_) return false;  // refused once: off until the next start
    storeTried_ = true;
    const QString path = QDir(window_.RunDirectory()).filePath(QStringLiteral("results.db"));
    store::OpenStatus status = store::OpenStatus::CannotOpen;
    store_ = store::ResultsStore::Open(path.toStdString(), status, [](const std::string& reason) {
        toolkit::ShowBalloon(
            NoticeTitle(),
            text::Gbk("results.db 写入失败（" + reason + "），本次运行不再保存查询结果"), kError);
    });
    if (!store_) {
        toolkit::ShowBalloon(NoticeTitle(),
                             text::Gbk(std::string("results.db ") + store::OpenStatusText(status) +
                                       "，查询结果本次不保存（文件未改动）"),
                             kError);
        return false;
    }
    store_->OnResultsLost([](std::uint64_t lost) {
        toolkit::ShowBalloon(NoticeTitle(),
                             text::Gbk("results.db 有" + std::to_string(lost) +
                                       "条查询结果未能保存（文件被其他程序占用或拒绝写入）"),
                             kError);
    });
    {
        std::lock_guard lock(mutex_);
        for (store::NoticeRecord& notice : store_->Notices()) {
            lastNotice_[std::move(notice.number)] = std::move(notice.notice);
        }
    }
    liveStore_ = store_.get();
    // Routes stay in results.db until a row's route is read (route window,
    // export, filters' copies).
    for (toolkit::WaybillListView* list : {window_.MainList(), window_.FilteredList()}) {
        list->Model().SetLazyCellSource(engine::kColumnRoute, [this](const std::string& number) {
            return store_ ? store_->Route(number) : std::string();
        });
    }
    return true;
}

struct ResultsMemory::RestoreState {
    std::vector<char> done;  // per row: restored, or never to be
    int next = 0;            // the first row, in list order, maybe not done
    bool readFailed = false;
};

void ResultsMemory::Restore() {
    toolkit::WaybillListView& list = *window_.MainList();
    const int rowCount = list.Model().RowCount();
    restore_ = std::make_unique<RestoreState>();
    restore_->done.assign(static_cast<size_t>(rowCount), 0);
    // The rows in view now, before the window is up; the others later.
    const int top = std::max(list.rowAt(0), 0);
    const int bottom = list.rowAt(list.viewport()->height() - 1);
    const int inView = std::min(rowCount, top + std::max(bottom - top + 1, kRestoreFirstRows));
    std::vector<int> rows;
    for (int row = top; row < inView; ++row) rows.push_back(row);
    RestoreRows(rows);
    if (restoreSlice_ == nullptr) {
        restoreSlice_ = new QTimer(this);
        restoreSlice_->setSingleShot(true);
        restoreSlice_->setInterval(0);
        connect(restoreSlice_, &QTimer::timeout, this, &ResultsMemory::RestoreSlice);
        const toolkit::WaybillTableModel& model = list.Model();
        connect(&model, &QAbstractItemModel::rowsRemoved, this, &ResultsMemory::RestoreRowsMoved);
        connect(&model, &QAbstractItemModel::rowsMoved, this, &ResultsMemory::RestoreRowsMoved);
        connect(&model, &QAbstractItemModel::modelReset, this, &ResultsMemory::RestoreRowsMoved);
        connect(&model, &QAbstractItemModel::layoutChanged, this,
                &ResultsMemory::RestoreRowsMoved);
    }
    restoreSlice_->start();
}

void ResultsMemory::RestoreRows(const std::vector<int>& rows) {
    toolkit::WaybillTableModel& model = window_.MainList()->Model();
    std::vector<std::string> numbers;
    numbers.reserve(rows.size());
    for (const int row : rows) {
        numbers.emplace_back(model.Cell(row, kColumnWaybill));
        restore_->done[static_cast<size_t>(row)] = 1;
    }
    int first = model.RowCount();
    int last = -1;
    const auto fill = [&](store::StoredResult& result, size_t position) {
        const int row = rows[position];
        bool filled = false;
        // Through EditRow, so the status tally counts the restored rows. A
        // row that already shows an answer (typed in, imported) keeps it.
        model.EditRow(row, [&](toolkit::WaybillTableModel::Cells& cells) {
            if (cells[kColumnWaybill] != result.number || !cells[kColumnCarrier].empty() ||
                !cells[kColumnStatus].empty()) {
                return;
            }
            cells[kColumnCarrier] = std::move(result.cells.carrier);
            cells[engine::kColumnFirstTime] = std::move(result.cells.firstTime);
            cells[engine::kColumnFirstContent] = std::move(result.cells.firstContent);
            cells[engine::kColumnLastTime] = std::move(result.cells.lastTime);
            cells[engine::kColumnLastContent] = std::move(result.cells.lastContent);
            cells[kColumnStatus] = std::move(result.cells.status);
            cells[engine::kColumnRoute] =
                result.routeBytes != 0 ? toolkit::WaybillTableModel::NotLoaded() : std::string();
            filled = true;
        });
        if (!filled) return;
        // The row's query state comes back with it: answered (with or
        // without a scan), or an older result kept after a failed query.
        // The times of the other rows stay in results.db until a tooltip asks.
        if (result.succeeded) {
            model.MarkAnswered(row, model.Cell(row, engine::kColumnLastTime).empty() &&
                                        model.Cell(row, engine::kColumnLastContent).empty());
        }
        if (result.failedAt != 0) {
            model.MarkStale(row, result.failureReason, result.failedAt);
            std::lock_guard lock(mutex_);
            queried_.try_emplace(result.number,
                                 QueryInfo{result.queriedAt, result.succeeded, result.reason,
                                           result.failedAt, result.failureReason});
        }
        if (result.coloured) model.Colours()->Set(row, result.textColour, result.background);
        first = std::min(first, row);
        last = std::max(last, row);
    };
    if (!store_->ReadListed(numbers, fill)) restore_->readFailed = true;
    model.RowsChanged(first, last);
}

void ResultsMemory::RestoreSlice() {
    if (!restore_) return;
    toolkit::WaybillListView& list = *window_.MainList();
    std::vector<char>& done = restore_->done;
    const int rowCount = std::min(list.Model().RowCount(), static_cast<int>(done.size()));
    QElapsedTimer slice;
    slice.start();
    std::vector<int> rows;
    while (slice.elapsed() < kRestoreSliceMilliseconds) {
        rows.clear();
        // The rows in view (scrolled to meanwhile) before the others.
        const int top = std::max(list.rowAt(0), 0);
        const int bottom = std::min(list.rowAt(list.viewport()->height() - 1), rowCount - 1);
        for (int row = top; row <= bottom; ++row) {
            if (!done[static_cast<size_t>(row)]) rows.push_back(row);
        }
        int& next = restore_->next;
        while (next < rowCount && static_cast<int>(rows.size()) < kRestoreBatchRows) {
            if (!done[static_cast<size_t>(next)]) rows.push_back(next);
            ++next;
        }
        if (rows.empty()) break;
        RestoreRows(rows);
    }
    if (restore_->next < rowCount || !rows.empty()) {
        restoreSlice_->start();
        return;
    }
    FinishRestore();
}

void ResultsMemory::RestoreRowsMoved() {
    if (!restore_) return;
    const toolkit::WaybillTableModel& model = window_.MainList()->Model();
    // Positions changed: what is left are the rows that show nothing yet.
    std::vector<char>& done = restore_->done;
    done.assign(static_cast<size_t>(model.RowCount()), 0);
    for (int row = 0; row < model.RowCount(); ++row) {
        done[static_cast<size_t>(row)] = !model.Cell(row, kColumnCarrier).empty() ||
                                         !model.Cell(row, kColumnStatus).empty();
    }
    restore_->next = 0;
}

void ResultsMemory::FinishRestore() {
    const bool readFailed = restore_->readFailed;
    restore_.reset();
    if (readFailed) {
        toolkit::ShowBalloon(NoticeTitle(), text::Gbk("results.db 读取出错，部分结果未能恢复"),
                             kError);
    }
    // dat.dat read whole: the numbers not in it start counting their days
    // (on the writer thread).
    if (window_.NumberListRead() && store_) {
        const toolkit::WaybillTableModel& model = window_.MainList()->Model();
        std::vector<std::string> numbers;
        numbers.reserve(static_cast<size_t>(model.RowCount()));
        for (int row = 0; row < model.RowCount(); ++row) {
            numbers.emplace_back(model.Cell(row, kColumnWaybill));
        }
        store_->Prune(std::move(numbers), Now(), KeepDays(), pruneDelay_);
    }
    emit restored();
}

QString ResultsMemory::ToolTip(int row, int column) const {
    if (column != kColumnStatus || !saveOn_) return {};
    const std::string number(window_.MainList()->Model().Cell(row, kColumnWaybill));
    QueryInfo info;
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = queried_.find(number);
        if (found != queried_.end()) {
            info = found->second;
            known = true;
        }
    }
    // Not queried in this session: what results.db holds.
    store::StoredResult stored;
    if (!known && store_ && store_->Find(number, stored)) {
        info = QueryInfo{stored.queriedAt, stored.succeeded, std::move(stored.reason),
                         stored.failedAt, std::move(stored.failureReason)};
        known = true;
    }
    if (!known) return {};
    if (info.failedAt != 0 && info.queriedAt == 0) {
        // A restored result that a query of this session failed to renew:
        // its time is in results.db (the failure is recorded beside it).
        info.queriedAt = store_ && store_->Find(number, stored) && stored.queriedAt != 0
                             ? stored.queriedAt
                             : info.failedAt;
    }
    if (info.failedAt != 0) {
        return QStringLiteral("查询失败：") + toolkit::FromGbk(info.failureReason) +
               QStringLiteral("（显示的是 ") + TimeText(info.queriedAt) +
               QStringLiteral(" 的结果）");
    }
    QString tip = QStringLiteral("查询时间：") + TimeText(info.queriedAt);
    if (!info.succeeded) {
        tip =
            QStringLiteral("查询失败：") + toolkit::FromGbk(info.reason) + QLatin1Char('\n') + tip;
    }
    return tip;
}

bool ResultsMemory::SkipsRow(int row) const {
    if (!skipSignedOn_) return false;
    const toolkit::WaybillTableModel& model = window_.MainList()->Model();
    return parcels::IsSettledSignedFor(model.Cell(row, kColumnStatus),
                              model.Cell(row, engine::kColumnLastTime), Now());
}

std::string ResultsMemory::HistoryText(const std::string& number) {
    if (!store_) return {};
    return HistoryLines(store_->History(number));
}

std::string ResultsMemory::HistoryLines(const std::vector<store::HistoryEntry>& history) {
    // Entries without a status say nothing about the parcel; the others in
    // the order of their scans, the newest first, one line each.
    struct Line {
        std::string when;
        std::string status;
        size_t order;
    };
    std::vector<Line> lines;
    for (const store::HistoryEntry& entry : history) {
        if (entry.status.empty()) continue;
        std::string when =
            entry.latestTime.empty() ? toolkit::ToGbk(TimeText(entry.seenAt)) : entry.latestTime;
        for (char& c : when) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        lines.push_back({std::move(when), entry.status, lines.size()});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.when != b.when ? a.when > b.when : a.order > b.order;
    });
    if (lines.size() > kHistoryLines) lines.resize(kHistoryLines);
    std::string text;
    for (const Line& line : lines) {
        text += line.when;
        text += "  ";
        text += line.status;
        text += "\r\n";
    }
    return text;
}

// ---------------------------------------------------------------- worker threads

bool ResultsMemory::KeepsGoodResult(const std::array<std::string, engine::kColumnCount>& cells) {
    if (!saveOn_) return false;
    // A row that shows a failure, or nothing yet, has no result to keep.
    const std::string& failed = engine::TrackStatus().queryFailed;
    if (cells[kColumnCarrier] == failed || cells[kColumnStatus] == failed) return false;
    for (int column :
         {kColumnCarrier, engine::kColumnLastTime, engine::kColumnLastContent, kColumnStatus}) {
        if (!cells[static_cast<size_t>(column)].empty()) return true;
    }
    return false;
}

bool ResultsMemory::WantsNotice(const std::string& number, const std::string& notice) {
    if (!changesOnlyOn_) return true;
    {
        std::lock_guard lock(mutex_);
        std::string& last = lastNotice_[number];
        if (last == notice) return false;
        last = notice;
    }
    if (store::ResultsStore* store = liveStore_.load(); store != nullptr && saveOn_) {
        store->RecordNotice(store::NoticeRecord{number, notice});
    }
    return true;
}

void ResultsMemory::RowFinished(const engine::FinishedRow& row) {
    const std::int64_t now = Now();
    std::int64_t shownSince = 0;
    {
        // Kept whatever the switch says, so a result shown before the switch
        // was ticked still knows its time.
        std::lock_guard lock(mutex_);
        QueryInfo& info = queried_[row.number];
        if (row.keptEarlierResult) {
            // 0: a result restored from results.db, whose time stays there.
            shownSince = info.queriedAt;
            info.failedAt = now;
            info.failureReason = row.reason;
        } else {
            info = QueryInfo{now, row.succeeded, row.succeeded ? std::string() : row.reason, 0, {}};
        }
    }
    // The row's query state, on the GUI thread where the records live (the
    // row is found again by its number should it have moved).
    {
        toolkit::WaybillTableModel* model = &window_.MainList()->Model();
        const bool noScan = row.succeeded && row.cells[engine::kColumnLastTime].empty() &&
                            row.cells[engine::kColumnLastContent].empty();
        QMetaObject::invokeMethod(
            model,
            [model, index = row.rowIndex, number = row.number, succeeded = row.succeeded,
             kept = row.keptEarlierResult, reason = row.reason, noScan, now]() mutable {
                if (model->Cell(index, kColumnWaybill) != number) {
                    index = model->FindRow(kColumnWaybill, number);
                }
                if (index < 0) return;
                if (succeeded) {
                    model->MarkAnswered(index, noScan);
                } else if (kept) {
                    model->MarkStale(index, std::move(reason), now);
                } else {
                    model->MarkFailed(index);
                }
            },
            Qt::QueuedConnection);
    }

    store::ResultsStore* store = liveStore_.load();
    if (!saveOn_ || store == nullptr) return;
    store::StoredResult result;
    result.number = row.number;
    result.cells.carrier = row.cells[kColumnCarrier];
    result.cells.firstTime = row.cells[engine::kColumnFirstTime];
    result.cells.firstContent = row.cells[engine::kColumnFirstContent];
    result.cells.lastTime = row.cells[engine::kColumnLastTime];
    result.cells.lastContent = row.cells[engine::kColumnLastContent];
    result.cells.status = row.cells[kColumnStatus];
    result.cells.route = row.cells[engine::kColumnRoute];
    // The colour table is safe to read from any thread.
    if (const auto colour = window_.MainList()->Model().Colours()->Get(row.rowIndex)) {
        result.coloured = true;
        result.textColour = colour->text;
        result.background = colour->background;
    }
    if (row.keptEarlierResult) {
        // The good result stays in the store; the failure goes beside it.
        result.queriedAt = shownSince;
        store->RecordFailureBeside(std::move(result), now, row.reason);
        return;
    }
    result.queriedAt = now;
    result.succeeded = row.succeeded;
    result.reason = row.reason;
    store->Record(std::move(result));
}

}  // namespace quillo::ui
