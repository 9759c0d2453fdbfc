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
#include <chrono>
#include <vector>

#include "files/ini_file.h"
#include "parcels/parcel_rows.h"
#include "parcels/row_rules.h"
#include "query_window/settings/extra_switches.h"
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

const std::string& NoticeTitle() {
    static const std::string title = text::Gbk("软件提示：");
    return title;
}

QString TimeText(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

ResultsMemory::ResultsMemory(QObject* parent, ResultsControls controls)
    : QObject(parent), controls_(std::move(controls)) {
    toolkit::WaybillTableModel* model = &controls_.mainList->Model();
    recorder_ = std::make_unique<parcels::ResultsRecorder>(
        [](const std::string& message) { toolkit::ShowBalloon(NoticeTitle(), message, kError); },
        // Worker threads: the row's query state goes to the GUI thread, where
        // the records live.
        [this, model](parcels::ResultsRecorder::RowMark mark) {
            QMetaObject::invokeMethod(
                model, [this, mark = std::move(mark)] { Mark(mark); }, Qt::QueuedConnection);
        },
        // The colour table is safe to read from any thread.
        [model](int row) -> std::optional<parcels::ResultsRecorder::Colour> {
            if (const auto colour = model->Colours()->Get(row)) {
                return parcels::ResultsRecorder::Colour{colour->text, colour->background};
            }
            return std::nullopt;
        });
    ExtraSwitches& extra = *controls_.settings;
    saveSwitch_ = extra.AddSwitch(SettingsSection::Results, QStringLiteral("保存查询结果"),
                                  "save_results", false, [this](bool on) {
                                      recorder_->SetSaving(on);
                                      if (on) OpenStore();
                                  });
    skipSignedSwitch_ =
        extra.AddSwitch(SettingsSection::Query, QStringLiteral("已签收的不再查询"), "skip_signed",
                        false, [this](bool on) { recorder_->SetSkipSigned(on); });
    changesOnlySwitch_ =
        extra.AddSwitch(SettingsSection::Notices, QStringLiteral("只提示新变化"),
                        "new_changes_only", false, [this](bool on) { recorder_->SetChangesOnly(on); });
    stalledHoursField_ = extra.AddField(SettingsSection::Results, QStringLiteral("停滞件（小时）"),
                                        "stalled_hours", QString::number(parcels::kDefaultStalledHours));
    recorder_->SetSaving(saveSwitch_->isChecked());
    recorder_->SetSkipSigned(skipSignedSwitch_->isChecked());
    recorder_->SetChangesOnly(changesOnlySwitch_->isChecked());

    // In the filter row, just left of "显示全部".
    showStalledRadio_ = new QRadioButton(QStringLiteral("显示停滞件"), controls_.filterGroup);
    showStalledRadio_->setObjectName(QStringLiteral("单选框_显示停滞件"));
    showStalledRadio_->setMinimumSize(showStalledRadio_->sizeHint().expandedTo(QSize(86, 16)));
    showStalledRadio_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QHBoxLayout* row = controls_.filterRow;
    const int showAll = row->indexOf(controls_.showAll);
    row->insertWidget(showAll, showStalledRadio_);
    row->insertSpacing(showAll + 1, 4);

    // A filter's copies show what their main rows show.
    for (toolkit::WaybillListView* list : {controls_.mainList, controls_.filteredList}) {
        if (list == nullptr) continue;
        const toolkit::WaybillTableModel* shown = &list->Model();
        list->Model().AddToolTipSource(
            [this, shown](int row, int column) { return ToolTip(*shown, row, column); });
    }
}

ResultsMemory::~ResultsMemory() {
    restore_.reset();
    recorder_.reset();  // writes what is still queued
}

int ResultsMemory::StalledHours() const {
    return parcels::StalledHoursFromText(toolkit::LineEditText(*stalledHoursField_));
}

void ResultsMemory::Start() {
    if (!recorder_->Saving() || !OpenStore()) return;
    Restore();
}

int ResultsMemory::KeepDays() const {
    return parcels::ResultsRecorder::KeepDaysFromText(
        files::IniFile::ReadKey(controls_.settingsPath, "keep_days", "keep_days"));
}

void ResultsMemory::Flush() { recorder_->Flush(); }

bool ResultsMemory::OpenStore() {
    const QString path = QDir(controls_.runDirectory).filePath(QStringLiteral("results.db"));
    if (!recorder_->Open(path.toStdString())) return false;
    // Routes stay in results.db until a row's route is read (route window,
    // export, filters' copies).
    for (toolkit::WaybillListView* list : {controls_.mainList, controls_.filteredList}) {
        list->Model().SetLazyCellSource(engine::kColumnRoute, [this](const std::string& number) {
            store::ResultsStore* store = recorder_->Store();
            return store != nullptr ? store->Route(number) : std::string();
        });
    }
    return true;
}

void ResultsMemory::Mark(const parcels::ResultsRecorder::RowMark& mark) {
    toolkit::WaybillTableModel& model = controls_.mainList->Model();
    int row = mark.rowIndex;
    // The row is found again by its number should it have moved.
    if (model.Cell(row, kColumnWaybill) != mark.number) row = model.FindRow(kColumnWaybill, mark.number);
    if (row < 0) return;
    using Kind = parcels::ResultsRecorder::RowMark::Kind;
    switch (mark.kind) {
        case Kind::Answered: model.MarkAnswered(row, mark.noScan); break;
        case Kind::Stale: model.MarkStale(row, mark.reason, mark.at); break;
        case Kind::Failed: model.MarkFailed(row); break;
    }
}

struct ResultsMemory::RestoreState {
    // By row id: restored, or never to be. The rows that were in the list
    // when the restore began are the ones it fills, wherever they go
    // meanwhile (a deletion, its undo); rows added since are not its own.
    std::vector<char> done;
    parcels::RowId firstId = parcels::kNoRowId;
    int next = 0;  // the first row, in list order, maybe not done
    bool readFailed = false;

    char* Done(parcels::RowId id) {
        if (id < firstId || id - firstId >= done.size()) return nullptr;
        return &done[static_cast<size_t>(id - firstId)];
    }
    bool Pending(parcels::RowId id) {
        const char* flag = Done(id);
        return flag != nullptr && *flag == 0;
    }
};

void ResultsMemory::Restore() {
    toolkit::WaybillListView& list = *controls_.mainList;
    const parcels::ParcelRows& records = list.Model().Rows();
    const int rowCount = records.Count();
    restore_ = std::make_unique<RestoreState>();
    if (rowCount > 0) {
        parcels::RowId lowest = records.IdOf(0);
        parcels::RowId highest = lowest;
        for (int row = 1; row < rowCount; ++row) {
            lowest = std::min(lowest, records.IdOf(row));
            highest = std::max(highest, records.IdOf(row));
        }
        restore_->firstId = lowest;
        // Ids between that are not in the list count as done.
        restore_->done.assign(static_cast<size_t>(highest - lowest + 1), 1);
        for (int row = 0; row < rowCount; ++row) *restore_->Done(records.IdOf(row)) = 0;
    }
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
        connect(&model, &QAbstractItemModel::rowsInserted, this, &ResultsMemory::RestoreRowsMoved);
        connect(&model, &QAbstractItemModel::rowsRemoved, this, &ResultsMemory::RestoreRowsMoved);
        connect(&model, &QAbstractItemModel::rowsMoved, this, &ResultsMemory::RestoreRowsMoved);
        connect(&model, &QAbstractItemModel::modelReset, this, &ResultsMemory::RestoreRowsMoved);
        connect(&model, &QAbstractItemModel::layoutChanged, this,
                &ResultsMemory::RestoreRowsMoved);
    }
    restoreSlice_->start();
}

void ResultsMemory::RestoreRows(const std::vector<int>& rows) {
    toolkit::WaybillTableModel& model = controls_.mainList->Model();
    std::vector<std::string> numbers;
    numbers.reserve(rows.size());
    for (const int row : rows) {
        numbers.emplace_back(model.Cell(row, kColumnWaybill));
        if (char* done = restore_->Done(model.Rows().IdOf(row))) *done = 1;
    }
    int first = model.RowCount();
    int last = -1;
    const auto fill = [&](store::StoredResult& result, size_t position) {
        const int row = rows[position];
        // Read before the cells move into the row: whether the result has a
        // scan decides the row's family.
        const std::vector<parcels::ResultsRecorder::RowMark> marks =
            parcels::ResultsRecorder::RestoredMarks(result, row);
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
        for (const auto& mark : marks) Mark(mark);
        recorder_->NoteRestored(result);
        if (result.coloured) model.Colours()->Set(row, result.textColour, result.background);
        first = std::min(first, row);
        last = std::max(last, row);
    };
    if (!recorder_->Store()->ReadListed(numbers, fill)) restore_->readFailed = true;
    model.RowsChanged(first, last);
}

void ResultsMemory::RestoreSlice() {
    if (!restore_) return;
    toolkit::WaybillListView& list = *controls_.mainList;
    const parcels::ParcelRows& records = list.Model().Rows();
    const int rowCount = records.Count();
    QElapsedTimer slice;
    slice.start();
    std::vector<int> rows;
    while (slice.elapsed() < kRestoreSliceMilliseconds) {
        rows.clear();
        // The rows in view (scrolled to meanwhile) before the others.
        const int top = std::max(list.rowAt(0), 0);
        const int bottom = std::min(list.rowAt(list.viewport()->height() - 1), rowCount - 1);
        for (int row = top; row <= bottom; ++row) {
            if (restore_->Pending(records.IdOf(row))) rows.push_back(row);
        }
        int& next = restore_->next;
        while (next < rowCount && static_cast<int>(rows.size()) < kRestoreBatchRows) {
            if (restore_->Pending(records.IdOf(next))) rows.push_back(next);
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
    // Rows came, went or moved: the rows left to restore are known by id,
    // only the walk in list order starts again from the top.
    if (restore_) restore_->next = 0;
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
    if (controls_.numberListRead() && recorder_->Store() != nullptr) {
        const toolkit::WaybillTableModel& model = controls_.mainList->Model();
        std::vector<std::string> numbers;
        numbers.reserve(static_cast<size_t>(model.RowCount()));
        for (int row = 0; row < model.RowCount(); ++row) {
            numbers.emplace_back(model.Cell(row, kColumnWaybill));
        }
        recorder_->Prune(std::move(numbers), KeepDays(), pruneDelay_);
    }
    emit restored();
}

QString ResultsMemory::ToolTip(const toolkit::WaybillTableModel& model, int row,
                               int column) const {
    if (column != kColumnStatus || !recorder_->Saving()) return {};
    const std::optional<parcels::ResultsRecorder::QueryTimes> times =
        recorder_->TimesOf(std::string(model.Cell(row, kColumnWaybill)));
    if (!times) return {};
    if (times->failedAt != 0) {
        return QStringLiteral("查询失败：") + toolkit::FromGbk(times->failureReason) +
               QStringLiteral("（显示的是 ") + TimeText(times->queriedAt) +
               QStringLiteral(" 的结果）");
    }
    QString tip = QStringLiteral("查询时间：") + TimeText(times->queriedAt);
    if (!times->succeeded) {
        tip =
            QStringLiteral("查询失败：") + toolkit::FromGbk(times->reason) + QLatin1Char('\n') + tip;
    }
    return tip;
}

bool ResultsMemory::SkipsRow(int row) const {
    const toolkit::WaybillTableModel& model = controls_.mainList->Model();
    return recorder_->SkipsRow(model.Cell(row, kColumnStatus),
                               model.Cell(row, engine::kColumnLastTime));
}

std::string ResultsMemory::HistoryText(const std::string& number) {
    return recorder_->HistoryText(number);
}

}  // namespace quillo::ui
