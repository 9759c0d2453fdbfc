// Numbers entering the main list from the paste box or a file: the rules of
// src/numbers pick them, duplicates are skipped where asked, and one notice
// tells the outcome. A file is read off the GUI thread.
#include "engine/waybill_columns.h"
#include "numbers/number_intake.h"
#include "query_window/extra_switches.h"
#include "query_window/number_file_import.h"
#include "query_window/query_window.h"
#include "query_window/query_window_common.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using namespace window_detail;

bool QueryWindow::ImportNumbersFromFile(const QString& path) {
    if (fileImport_ == nullptr) {
        fileImport_ = new NumberFileImport(this, [this](NumberFileImport::Result result) {
            if (!result.error.empty()) {
                toolkit::ShowBalloon(NoticeTitle(), result.error, kError);
                return;
            }
            TakeInNumbers(std::move(result.picked), true);
        });
    }
    return fileImport_->Start(path);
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
    // An import never adds a number twice; a paste only with the switch on.
    const bool skipDuplicates = fromFile || extraSwitches_->IsOn(kSkipDuplicatesKey);
    std::vector<std::pair<std::string_view, std::string_view>> existing;
    if (skipDuplicates) {
        existing.reserve(static_cast<std::size_t>(model.RowCount()));
        for (int row = 0; row < model.RowCount(); ++row) {
            existing.emplace_back(model.Cell(row, engine::kColumnWaybill),
                                  model.Cell(row, engine::kColumnRemark));
        }
    }
    numbers::MergedNumbers merged =
        numbers::MergeNumbers(existing, std::move(picked.rows), skipDuplicates);
    existing.clear();

    DropUndo();
    for (auto& [row, remark] : merged.remarkFills) {
        model.SetCell(static_cast<int>(row), engine::kColumnRemark, std::move(remark));
    }
    const std::size_t added = merged.added.size();
    AppendNumbers(std::move(merged.added));
    SaveWithNotice(fromFile ? numbers::ImportNotice(added, picked, merged.duplicates)
                            : numbers::PasteNotice(static_cast<std::size_t>(model.RowCount()),
                                                   picked, merged.duplicates),
                   numbers::NeedsAttention(picked) ? kError : kInformation);
}

}  // namespace quillo::ui
