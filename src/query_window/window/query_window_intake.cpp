// Numbers entering the main list from the paste box or a file: the rules of
// src/numbers pick them, duplicates are skipped where asked, and one notice
// tells the outcome. A file is read off the GUI thread.
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <iterator>
#include <memory>

#include "engine/waybill_columns.h"
#include "numbers/number_intake.h"
#include "query_window/intake/number_details_book.h"
#include "query_window/intake/number_file_import.h"
#include "query_window/settings/extra_switches.h"
#include "query_window/window/query_window.h"
#include "query_window/window/query_window_common.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using namespace window_detail;

namespace {

// Rows appended between two servings of the window's events after an import.
constexpr std::size_t kAppendChunkRows = 2048;
constexpr qint64 kAppendMilliseconds = 10;

}  // namespace

bool QueryWindow::ImportNumbersFromFile(const QString& path) {
    if (ImportRunning()) return false;
    if (fileImport_ == nullptr) {
        fileImport_ = new NumberFileImport(
            this, [this](NumberFileImport::Result result) { TakeInImport(std::move(result)); });
    }
    const toolkit::WaybillTableModel& model = mainList_->Model();
    NumberFileImport::ListRows list;
    list.reserve(static_cast<std::size_t>(model.RowCount()));
    for (int row = 0; row < model.RowCount(); ++row) {
        list.emplace_back(model.Cell(row, engine::kColumnWaybill),
                          model.Cell(row, engine::kColumnRemark));
    }
    return fileImport_->Start(path, std::move(list), &model);
}

bool QueryWindow::ImportRunning() const {
    return appendingImport_ || savingInBackground_ ||
           (fileImport_ != nullptr && fileImport_->Running());
}

void QueryWindow::TakeInImport(NumberFileImport::Result result) {
    if (!result.error.empty()) {
        toolkit::ShowBalloon(NoticeTitle(), result.error, kError);
        return;
    }
    if (loadingNumberList_) {
        // Merged against the head of dat.dat only: merge again once it is all there.
        appendingImport_ = true;
        takeInAfterLoading_.push_back([this, result = std::move(result)]() mutable {
            appendingImport_ = false;
            result.listRowsAtStart = static_cast<std::size_t>(-1);
            TakeInImport(std::move(result));
        });
        return;
    }
    // The customer behind each number goes with the number, whichever row
    // it is in (or comes to be in).
    detailsBook_->MergeTakenIn(result.picked.details);
    NoteEntered(result.merged.added);
    toolkit::WaybillTableModel& model = mainList_->Model();
    // The list changed while the file was read (rows deleted or pasted before
    // the progress dialog showed): merge again, by number, with the list as
    // it is now. A row that holds another number now is never filled.
    bool current = !result.listChanged &&
                   result.listRowsAtStart == static_cast<std::size_t>(model.RowCount());
    for (const numbers::RemarkFill& fill : result.merged.remarkFills) {
        const int row = static_cast<int>(fill.row);
        current = current && model.Cell(row, engine::kColumnWaybill) == fill.number &&
                  model.Cell(row, engine::kColumnRemark).empty();
    }
    if (!current) {
        // The remarks meant for rows already in the list go in again by
        // their number, ahead of the new rows.
        std::vector<numbers::NumberRow> rows;
        rows.reserve(result.merged.remarkFills.size() + result.merged.added.size());
        for (numbers::RemarkFill& fill : result.merged.remarkFills) {
            rows.emplace_back(std::move(fill.number), std::move(fill.remark));
        }
        const int refilled = static_cast<int>(result.merged.remarkFills.size());
        std::move(result.merged.added.begin(), result.merged.added.end(), std::back_inserter(rows));
        std::vector<std::pair<std::string_view, std::string_view>> existing;
        for (int row = 0; row < model.RowCount(); ++row) {
            existing.emplace_back(model.Cell(row, engine::kColumnWaybill),
                                  model.Cell(row, engine::kColumnRemark));
        }
        // Duplicates found before stay counted (those merged again are
        // counted by the new merge).
        const int duplicates = result.merged.duplicates - refilled;
        result.merged = numbers::MergeNumbers(existing, std::move(rows), true);
        result.merged.duplicates += duplicates;
    }
    DropUndo();
    ShowDuplicates({});
    for (numbers::RemarkFill& fill : result.merged.remarkFills) {
        model.SetCell(static_cast<int>(fill.row), engine::kColumnRemark, std::move(fill.remark));
    }
    appendingImport_ = true;
    // Room for every row at once: growing the list chunk by chunk would move
    // all its rows in one stretch now and then.
    model.Reserve(static_cast<std::size_t>(model.RowCount()) + result.merged.added.size());
    AppendImportChunks(std::make_shared<NumberFileImport::Result>(std::move(result)), 0);
}

void QueryWindow::AppendImportChunks(std::shared_ptr<NumberFileImport::Result> result,
                                     std::size_t next) {
    // A long import is appended a few thousand rows at a time, so that the
    // window keeps serving its events.
    std::vector<numbers::NumberRow>& added = result->merged.added;
    QElapsedTimer timer;
    timer.start();
    while (next < added.size() && timer.elapsed() < kAppendMilliseconds) {
        const std::size_t end = std::min(added.size(), next + kAppendChunkRows);
        std::vector<numbers::NumberRow> chunk(std::make_move_iterator(added.begin() + next),
                                              std::make_move_iterator(added.begin() + end));
        AppendNumbers(std::move(chunk));
        next = end;
    }
    if (next < added.size()) {
        QTimer::singleShot(0, this, [this, result, next] { AppendImportChunks(result, next); });
        return;
    }
    // Saved in a turn of its own, and written on another thread: the last
    // rows, the list's bytes and waiting for the disk in one stretch would
    // keep the window from its events.
    QTimer::singleShot(0, this, [this, result] {
        appendingImport_ = false;
        SaveWithNoticeInBackground(numbers::ImportNotice(result->merged.added.size(),
                                                         result->picked, result->merged.duplicates),
                                   numbers::NeedsAttention(result->picked) ? kError : kInformation);
    });
}

void QueryWindow::TakeInNumbers(numbers::PickedNumbers picked, bool fromFile) {
    if (loadingNumberList_) {
        // The table holds only the head of dat.dat yet.
        takeInAfterLoading_.push_back([this, picked = std::move(picked), fromFile]() mutable {
            TakeInNumbers(std::move(picked), fromFile);
        });
        return;
    }
    toolkit::WaybillTableModel& model = mainList_->Model();
    // An import never adds a number twice; a paste only with the switch on,
    // but it counts them either way.
    const bool skipDuplicates = fromFile || extraSwitches_->IsOn(kSkipDuplicatesKey);
    std::vector<std::pair<std::string_view, std::string_view>> existing;
    existing.reserve(static_cast<std::size_t>(model.RowCount()));
    for (int row = 0; row < model.RowCount(); ++row) {
        existing.emplace_back(model.Cell(row, engine::kColumnWaybill),
                              model.Cell(row, engine::kColumnRemark));
    }
    numbers::MergedNumbers merged =
        numbers::MergeNumbers(existing, std::move(picked.rows), skipDuplicates);
    existing.clear();

    DropUndo();
    for (numbers::RemarkFill& fill : merged.remarkFills) {
        model.SetCell(static_cast<int>(fill.row), engine::kColumnRemark, std::move(fill.remark));
    }
    const std::size_t added = merged.added.size();
    NoteEntered(merged.added);
    AppendNumbers(std::move(merged.added));
    detailsBook_->MergeTakenIn(picked.details);
    // A paste's save notice keeps its own text; its duplicates are told
    // under the paste box, where the numbers came in.
    ShowDuplicates(fromFile ? std::string()
                            : numbers::DuplicatesNotice(merged.duplicates, skipDuplicates));
    SaveWithNotice(
        fromFile ? numbers::ImportNotice(added, picked, merged.duplicates)
                 : numbers::PasteNotice(static_cast<std::size_t>(model.RowCount()), picked, 0),
        numbers::NeedsAttention(picked) ? kError : kInformation);
}

void QueryWindow::ShowDuplicates(const std::string& noticeGbk) {
    duplicatesLabel_->setText(toolkit::FromGbk(noticeGbk));
    duplicatesLabel_->setVisible(!noticeGbk.empty());
}

void QueryWindow::NoteEntered(const std::vector<numbers::NumberRow>& added) {
    // The moment 揽收超时 counts from.
    std::vector<std::string> numbers;
    numbers.reserve(added.size());
    for (const numbers::NumberRow& row : added) numbers.push_back(row.first);
    detailsBook_->NoteEntered(numbers, std::time(nullptr));
}

}  // namespace quillo::ui
