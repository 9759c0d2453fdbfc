// The QueryWindow's number entry: the paste box, the number list file dat.dat
// and the find box.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>

#include "engine/waybill_columns.h"
#include "files/file_bytes.h"
#include "interop/number_import.h"
#include "query_window/number_finder.h"
#include "query_window/number_list_reader.h"
#include "query_window/query_window.h"
#include "query_window/query_window_common.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using engine::kColumnNumber;
using engine::kColumnRemark;
using engine::kColumnWaybill;
using text::Gbk;
using namespace window_detail;

namespace {

// Rows appended between two servings of the window's events while loading.
constexpr size_t kLoadChunkRows = 16384;
// At most this long between two servings of the window's events while loading.
constexpr qint64 kLoadPumpMilliseconds = 30;

}  // namespace

void QueryWindow::AppendNumbers(std::vector<std::pair<std::string, std::string>> rows) {
    toolkit::WaybillTableModel& model = mainList_->Model();
    const size_t count = static_cast<size_t>(model.RowCount());
    model.AppendRows(rows.size(),
                     [&rows, count](size_t i, toolkit::WaybillTableModel::Cells& cells) {
                         cells[kColumnNumber] = std::to_string(count + i + 1);
                         cells[kColumnWaybill] = std::move(rows[i].first);
                         cells[kColumnRemark] = std::move(rows[i].second);
                     });
}

void QueryWindow::AddPastedNumbers() {
    if (pasteBox_->toPlainText().isEmpty()) return;
    interop::PickedNumbers picked = interop::PickPastedNumbers(toolkit::EditBoxText(*pasteBox_));
    pasteBox_->setPlainText(QString());
    TakeInNumbers(std::move(picked), false);
}

bool QueryWindow::SaveNumberList() {
    // While dat.dat is being loaded the table holds only its head; writing it
    // now (a tray "退出软件" during start-up) would drop the rest of the file.
    // A dat.dat that could not be read is never written over.
    lastSaveError_ = 0;
    if (loadingNumberList_ || !numberListUnreadable_.isEmpty()) return false;
    const toolkit::WaybillTableModel& model = mainList_->Model();
    std::string bytes;
    const int count = model.RowCount();
    size_t size = 0;
    for (int row = 0; row < count; ++row) {
        size += model.Cell(row, kColumnWaybill).size() + model.Cell(row, kColumnRemark).size() + 3;
    }
    bytes.reserve(size);
    for (int row = 0; row < count; ++row) {
        AppendNumberLine(bytes, model.Cell(row, kColumnWaybill), model.Cell(row, kColumnRemark));
    }
    lastSaveError_ = files::WriteFileAtomically(NumberListPath(), bytes).error;
    return lastSaveError_ == 0;
}

void QueryWindow::SaveWithNotice() {
    SaveWithNotice(Gbk("单号已经成功保存，共保存") + std::to_string(mainList_->Model().RowCount()) +
                       Gbk("个单号"),
                   kInformation);
}

void QueryWindow::SaveWithNotice(const std::string& notice, int kind) {
    if (!SaveNumberList()) {
        ShowSaveError();
        return;
    }
    toolkit::ShowBalloon(NoticeTitle(), notice, kind);
}

void QueryWindow::ShowSaveError() {
    if (!numberListUnreadable_.isEmpty()) {
        toolkit::ShowBalloon(NoticeTitle(),
                             UnreadableFileNotice(NumberListPath(), numberListUnreadable_), kError);
        return;
    }
    if (lastSaveError_ != 0) {
        toolkit::ShowBalloon(
            NoticeTitle(),
            WriteFailureNotice(QStringLiteral("单号保存失败"), NumberListPath(), lastSaveError_),
            kError);
        return;
    }
    toolkit::ShowBalloon(NoticeTitle(), Gbk("单号保存失败，请检查程序目录是否可写！"), kError);
}

void QueryWindow::LoadNumberList() {
    files::FileRead file = files::ReadFileChecked(NumberListPath());
    if (file.Unreadable()) {
        numberListUnreadable_ = file.reason.isEmpty() ? QStringLiteral("?") : file.reason;
        ShowSaveError();
        return;
    }
    {
        loadingNumberList_ = true;
        const auto loaded = qScopeGuard([this] { loadingNumberList_ = false; });
        FillFromNumberList(file.bytes);
    }
    // Numbers added while the list was loading go after it, checked
    // against the whole list.
    std::vector<std::function<void()>> takeIn;
    takeIn.swap(takeInAfterLoading_);
    for (const auto& call : takeIn) call();
}

void QueryWindow::FillFromNumberList(const std::string& bytes) {
    NumberListReader reader(bytes);
    toolkit::WaybillTableModel& model = mainList_->Model();
    model.Reserve(static_cast<size_t>(model.RowCount()) + reader.MaxRowsLeft());

    // Lines are cut as they are read, and the window serves its events
    // every few milliseconds, so a long file does not freeze it.
    std::vector<NumberRow> chunk;
    QElapsedTimer sincePump;
    sincePump.start();
    NumberRow row;
    while (!reader.AtEnd()) {
        if (reader.ReadLine(row)) chunk.push_back(std::move(row));
        if (chunk.size() >= kLoadChunkRows || sincePump.elapsed() >= kLoadPumpMilliseconds ||
            reader.AtEnd()) {
            AppendNumbers(std::move(chunk));
            chunk.clear();
            QCoreApplication::processEvents();
            sincePump.restart();
        }
    }
}

void QueryWindow::FindNumber() {
    const std::string wanted = toolkit::LineEditText(*findBox_);
    toolkit::WaybillListView* list = VisibleList();
    const toolkit::WaybillTableModel& model = list->Model();
    const int row = finder_->FindNext(
        model.RowCount(),
        [&model](int r) -> const std::string& { return model.Cell(r, kColumnWaybill); }, wanted,
        list->SelectedRow());
    if (row < 0) {
        toolkit::ShowBalloon(NoticeTitle(), Gbk("对不起，没有找到您要查询的订单号！"), kError);
        return;
    }
    list->SelectRow(row);
    list->setFocus(Qt::OtherFocusReason);
}

}  // namespace quillo::ui
