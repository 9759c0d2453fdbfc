// The QueryWindow's number entry: the paste box, the number list file dat.dat
// and the find box.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <thread>
#include <unordered_set>

#include "engine/carrier_codes.h"
#include "engine/waybill_columns.h"
#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "numbers/number_finder.h"
#include "numbers/number_intake.h"
#include "numbers/number_list_reader.h"
#include "parcels/ledger_file.h"
#include "query_window/intake/number_details_book.h"
#include "query_window/window/query_window.h"
#include "query_window/window/query_window_common.h"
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

// Rows appended at once while loading.
constexpr size_t kLoadChunkRows = 4096;
// The window serves its events after this much loading work, so that with
// the serving itself it is never kept from them for more than a frame (16 ms).
constexpr qint64 kLoadPumpNanoseconds = 6'000'000;
// Bytes scanned for line ends between two checks of the time.
constexpr size_t kScanSliceBytes = size_t{1} << 20;

// Serves the window's events when the last serving is long enough ago.
// Rows a list shows while it loads, at most (a screenful, and more).
constexpr int kDrawnWhileLoadingRows = 200;
// A dat.dat larger than this is no number list (a list of ten million
// numbers is about 200 MB): it is refused as unreadable and left alone.
constexpr std::uint64_t kMaxNumberListBytes = std::uint64_t{256} << 20;
// The notice on lines not kept whole names at most this many of them.
constexpr size_t kChangedLinesNamed = 10;

class LoadPump {
public:
    LoadPump() { sincePump_.start(); }
    bool Due() const { return sincePump_.nsecsElapsed() >= kLoadPumpNanoseconds; }
    void Serve() {
        QCoreApplication::processEvents();
        sincePump_.restart();
    }
    void ServeIfDue() {
        if (Due()) Serve();
    }

private:
    QElapsedTimer sincePump_;
};

// At most this many rows are in `bytes` (line ends plus one), counted in
// slices with the window's events served between them.
size_t MaxRows(std::string_view bytes, LoadPump& pump) {
    size_t lineEnds = 0;
    for (size_t at = 0; at < bytes.size(); at += kScanSliceBytes) {
        const std::string_view slice = bytes.substr(at, kScanSliceBytes);
        for (const char c : slice) lineEnds += (c == '\n') + (c == '\r');
        pump.ServeIfDue();
    }
    return lineEnds + 1;
}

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
    numbers::PickedNumbers picked = numbers::PickPastedNumbers(toolkit::EditBoxUtf8(*pasteBox_));
    pasteBox_->setPlainText(QString());
    TakeInNumbers(std::move(picked), false);
}

bool QueryWindow::MayWriteNumberList() const {
    // While dat.dat is being loaded the table holds only its head; writing it
    // now (a tray "退出软件" during start-up) would drop the rest of the file.
    // A dat.dat that could not be read is never written over, nor one that
    // another Quillo may be writing.
    return !loadingNumberList_ && numberListUnreadable_.isEmpty() && writesRefused_.isEmpty();
}

bool QueryWindow::SaveNumberList() {
    lastSaveError_ = 0;
    if (!MayWriteNumberList()) return false;
    // A save still being written would land after this one.
    FinishBackgroundSave();
    // details.dat first, holding every customer: a kill between the two
    // writes leaves no listed number without its own.
    detailsBook_->SaveAll();
    lastSaveError_ = files::WriteFileAtomically(NumberListPath(), NumberListBytes()).error;
    if (lastSaveError_ != 0) return false;
    KeepOnlyListedDetails();
    return true;
}

void QueryWindow::KeepOnlyListedDetails() {
    // A set of the numbers that have details (few), not of every number in
    // the list: a save of a long list builds nothing of its length.
    const std::vector<std::string> withDetails = detailsBook_->Numbers();
    if (withDetails.empty()) return;
    std::unordered_set<std::string_view> unseen(withDetails.begin(), withDetails.end());
    const toolkit::WaybillTableModel& model = mainList_->Model();
    for (int row = 0; row < model.RowCount() && !unseen.empty(); ++row) {
        unseen.erase(model.Cell(row, kColumnWaybill));
    }
    if (unseen.empty()) return;
    detailsBook_->KeepOnlyListed(
        [&unseen](std::string_view number) { return unseen.count(number) == 0; });
}

void QueryWindow::SaveWithNoticeInBackground(std::string notice, int kind) {
    lastSaveError_ = 0;
    if (!MayWriteNumberList()) {
        ShowSaveError();
        return;
    }
    FinishBackgroundSave();
    detailsBook_->SaveAll();
    // The list is taken as it is now; only writing it (and waiting for the
    // disk) happens on another thread, one save at a time. The window waits
    // for it before it writes the list again and before it goes.
    backgroundSave_ = std::thread([this, path = NumberListPath(), bytes = NumberListBytes(),
                                   notice = std::move(notice), kind]() mutable {
        const int error = files::WriteFileAtomically(path, bytes).error;
        QMetaObject::invokeMethod(
            this,
            [this, error, notice = std::move(notice), kind] {
                FinishBackgroundSave();
                if (error != 0) {
                    lastSaveError_ = error;
                    ShowSaveError();
                } else {
                    // The list is as it was saved or newer: either way its
                    // numbers are the ones whose details are kept.
                    if (MayWriteNumberList()) KeepOnlyListedDetails();
                    toolkit::ShowBalloon(NoticeTitle(), notice, kind);
                }
                savingInBackground_ = false;
            },
            Qt::QueuedConnection);
    });
    savingInBackground_ = true;
}

void QueryWindow::FinishBackgroundSave() {
    if (backgroundSave_.joinable()) backgroundSave_.join();
}

std::string QueryWindow::NumberListBytes() const {
    const toolkit::WaybillTableModel& model = mainList_->Model();
    std::string bytes;
    const int count = model.RowCount();
    size_t size = 0;
    for (int row = 0; row < count; ++row) {
        size += model.Cell(row, kColumnWaybill).size() + model.Cell(row, kColumnRemark).size() + 3;
    }
    bytes.reserve(size);
    for (int row = 0; row < count; ++row) {
        numbers::AppendNumberLine(bytes, model.Cell(row, kColumnWaybill),
                                  model.Cell(row, kColumnRemark));
    }
    return bytes;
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

void QueryWindow::RefuseWrites(const QString& reason) {
    writesRefused_ = reason.isEmpty() ? QStringLiteral("?") : reason;
    files::IniFile::RefuseWrites(SettingsPath());
    detailsBook_->RefuseWrites();
    ledgerFile_->RefuseWrites();
    ShowSaveError();
}

void QueryWindow::ShowSaveError() {
    if (!writesRefused_.isEmpty()) {
        toolkit::ShowBalloon(
            NoticeTitle(),
            toolkit::ToGbk(
                QStringLiteral("无法锁定数据文件夹 %1（%2），可能有另一个Quillo正在使用它。"
                               "为免互相覆盖，本次运行不保存单号和设置。")
                    .arg(QDir::toNativeSeparators(RunDirectory()), writesRefused_)),
            kError);
        return;
    }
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
    // The file comes in pieces too: a list of millions of numbers takes
    // longer to read than a frame.
    LoadPump pump;
    {
        loadingNumberList_ = true;
        const auto loaded = qScopeGuard([this] { loadingNumberList_ = false; });
        files::FileRead file = files::ReadFileChecked(
            NumberListPath(), [&pump] { pump.ServeIfDue(); }, kMaxNumberListBytes);
        if (file.Unreadable()) {
            numberListUnreadable_ = file.reason.isEmpty() ? QStringLiteral("?") : file.reason;
            ShowSaveError();
        } else {
            pump.Serve();
            FillFromNumberList(file.bytes);
        }
    }
    // Numbers added while the list was loading go after it, checked
    // against the whole list.
    std::vector<std::function<void()>> takeIn;
    takeIn.swap(takeInAfterLoading_);
    for (const auto& call : takeIn) call();
}

void QueryWindow::LoadCarriersTable() {
    const QString path = QDir(runDirectory_).filePath(QStringLiteral("carriers.txt"));
    // Read as dat.dat is: a regular file of a sane size (a FIFO would hang
    // the start, /dev/zero fill the memory), whose lines cost a bounded
    // amount each.
    const files::FileRead file =
        files::ReadFileChecked(path, {}, engine::CarrierCodes::kMaxFileBytes);
    QString problem;
    if (file.Unreadable()) {
        problem = file.reason.isEmpty() ? QStringLiteral("?") : file.reason;
    } else if (file.state == files::FileRead::State::Read && !file.bytes.empty()) {
        engine::CarrierCodes table = engine::CarrierCodes::Parse(file.bytes);
        if (!table.Entries().empty()) {
            // Services the file has no column for read every code as
            // unknown there (the default service keeps the program's own
            // names); told once, when the file is loaded.
            QStringList missing;
            for (const std::string& service : table.MissingServices()) {
                if (service != text::Gbk("默认服务")) missing << toolkit::FromGbk(service);
            }
            engine::CarrierCodes::SetCurrent(std::move(table));
            if (!missing.isEmpty()) {
                toolkit::ShowBalloon(
                    NoticeTitle(),
                    toolkit::ToGbk(QStringLiteral("快递公司表 %1 没有%2的编码列：用%2查询时，"
                                                  "这些快递公司按未知处理。")
                                       .arg(QDir::toNativeSeparators(path),
                                            missing.join(QStringLiteral("、")))),
                    kInformation);
            }
            return;
        }
        problem = QStringLiteral("没有一行可用的快递公司");
    }
    if (problem.isEmpty()) return;
    engine::CarrierCodes::SetCurrent(engine::CarrierCodes::Parse(engine::CarrierCodes::BuiltInText()));
    toolkit::ShowBalloon(
        NoticeTitle(),
        toolkit::ToGbk(QStringLiteral("无法使用快递公司表 %1（%2），现在使用程序自带的快递公司表。"
                                      "请把它改成不超过1 MB的文本文件（第一行是列名，每行：名称、"
                                      "各服务的编码、其他叫法，用TAB分开），或删除它，然后重新启动程序。")
                           .arg(QDir::toNativeSeparators(path), problem)),
        kError);
}

void QueryWindow::FillFromNumberList(const std::string& bytes) {
    LoadPump pump;
    numbers::NumberListReader reader(bytes);
    toolkit::WaybillTableModel& model = mainList_->Model();
    // Room for every row at once: growing the table while it fills would
    // move all rows loaded so far, in one step.
    model.Reserve(static_cast<size_t>(model.RowCount()) + MaxRows(bytes, pump));

    // Lines are cut as they are read, and the window serves its events
    // every few milliseconds, so a long file does not freeze it.
    // Once the first rows are on screen the list is not redrawn until the
    // rest is in: every redraw of a growing table places all its rows
    // anew, which for millions of rows outlasts the pause itself.
    QWidget* listArea = mainList_->viewport();
    const bool drawing = listArea->updatesEnabled();
    const auto drawAgain = qScopeGuard([listArea, drawing] {
        listArea->setUpdatesEnabled(drawing);
        if (drawing) listArea->update();
    });
    std::vector<numbers::NumberRow> chunk;
    chunk.reserve(kLoadChunkRows);
    numbers::NumberRow row;
    // Lines that could not be kept whole, told once at the end.
    std::vector<size_t> changed;
    size_t changedCount = 0;
    while (!reader.AtEnd()) {
        if (reader.ReadLine(row)) chunk.push_back(std::move(row));
        if (reader.LastLineChanged() && changedCount++ < kChangedLinesNamed) {
            changed.push_back(reader.LineNumber());
        }
        const bool due = pump.Due();
        if (chunk.size() >= kLoadChunkRows || due || reader.AtEnd()) {
            AppendNumbers(std::move(chunk));
            chunk.clear();
            chunk.reserve(kLoadChunkRows);
            if (model.RowCount() >= kDrawnWhileLoadingRows) listArea->setUpdatesEnabled(false);
            pump.ServeIfDue();
        }
    }
    if (changedCount > 0) {
        QStringList lines;
        for (const size_t line : changed) lines << QString::number(line);
        QString which = lines.join(QStringLiteral("、"));
        if (changedCount > changed.size()) which += QStringLiteral(" 等");
        toolkit::ShowBalloon(
            NoticeTitle(),
            toolkit::ToGbk(QStringLiteral("%1 中有 %2 行无法原样保留（第 %3 行）：其中的空字节"
                                          "（0 字节）不能作为文字保存，已换成“?”，"
                                          "下次保存时按现在的内容写入。")
                               .arg(QDir::toNativeSeparators(NumberListPath()))
                               .arg(changedCount)
                               .arg(which)),
            kError);
    }
}

void QueryWindow::FindNumber() {
    const std::string wanted = toolkit::LineEditText(*findBox_);
    toolkit::WaybillListView* list = VisibleList();
    const toolkit::WaybillTableModel& model = list->Model();
    // The customer behind each number: found by recipient, order id or
    // phone tail too.
    const numbers::NumberDetailsMap details = detailsBook_->Snapshot();
    numbers::NumberFinder::DetailsAt detailsAt;
    if (!details.empty()) {
        detailsAt = [&model, &details](int r) -> const numbers::NumberDetails* {
            const auto found = details.find(std::string(model.Cell(r, kColumnWaybill)));
            return found == details.end() ? nullptr : &found->second;
        };
    }
    const int row = finder_->FindNext(
        model.RowCount(),
        [&model](int r) { return model.Cell(r, kColumnWaybill); }, wanted,
        list->SelectedRow(), detailsAt);
    if (row < 0) {
        toolkit::ShowBalloon(NoticeTitle(), Gbk("对不起，没有找到您要查询的订单号！"), kError);
        return;
    }
    list->SelectRow(row);
    list->setFocus(Qt::OtherFocusReason);
}

}  // namespace quillo::ui
