// Numbers entering the main list from the paste box or a file: the rules of
// interop pick them, duplicates are skipped where asked, and one notice tells
// the outcome.
#include <QFileInfo>
#include <optional>

#include "files/file_bytes.h"
#include "files/text_file.h"
#include "interop/delimited_text.h"
#include "interop/number_import.h"
#include "interop/xlsx_import.h"
#include "query_window/extra_switches.h"
#include "query_window/query_window.h"
#include "query_window/query_window_common.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using namespace window_detail;

namespace {

// The rows of a number file: a workbook (by its zip signature, whatever its
// name), CSV by name, anything else TAB-separated text. Nothing for a
// workbook that cannot be read.
std::optional<std::vector<interop::Fields>> ReadNumberFile(const QString& path) {
    const std::string bytes = files::ReadFileBytes(path);
    if (bytes.compare(0, 4, "PK\x03\x04") == 0) return interop::ReadXlsxRows(bytes);
    std::string gbk = files::TextFileToGbk(bytes);
    // Text ends at a zero byte, as in the number list file.
    const std::size_t zero = gbk.find('\0');
    if (zero != std::string::npos) gbk.resize(zero);
    const bool csv =
        QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
    return interop::ReadDelimitedRows(gbk, csv ? ',' : '\t');
}

}  // namespace

bool QueryWindow::ImportNumbersFromFile(const QString& path) {
    const QFileInfo info(path);
    std::optional<std::vector<interop::Fields>> rows;
    if (info.isFile() && info.isReadable()) rows = ReadNumberFile(path);
    if (!rows) {
        toolkit::ShowBalloon(NoticeTitle(), text::Gbk("导入失败，无法读取该文件！"), kError);
        return false;
    }
    TakeInNumbers(interop::PickNumbersFromRows(*rows), true);
    return true;
}

void QueryWindow::TakeInNumbers(interop::PickedNumbers picked, bool fromFile) {
    if (loadingNumberList_) {
        // The table holds only the head of dat.dat yet.
        takeInAfterLoading_.push_back(
            [this, picked, fromFile] { TakeInNumbers(picked, fromFile); });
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
    interop::MergedNumbers merged =
        interop::MergeNumbers(existing, std::move(picked.rows), skipDuplicates);
    existing.clear();

    DropUndo();
    for (auto& [row, remark] : merged.remarkFills) {
        model.SetCell(static_cast<int>(row), engine::kColumnRemark, std::move(remark));
    }
    const std::size_t added = merged.added.size();
    AppendNumbers(std::move(merged.added));
    SaveWithNotice(
        [&] {
            std::string notice =
                fromFile ? interop::ImportNotice(added, picked.headerRows, merged.duplicates)
                         : interop::PasteNotice(static_cast<std::size_t>(model.RowCount()),
                                                picked.headerRows, merged.duplicates);
            return notice + interop::RefusedNotice(picked.refused);
        }(),
        picked.refused.empty() ? kInformation : kError);
}

}  // namespace quillo::ui
