// The actions of the QueryWindow's list menu: copy, import, export, delete
// with undo, and the remark.
#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <set>

#include "engine/carrier_codes.h"
#include "engine/services/query_ledger.h"
#include "engine/services/registry.h"
#include "engine/waybill_columns.h"
#include "files/ini_file.h"
#include "interop/csv_export.h"
#include "interop/export_job.h"
#include "interop/export_sheet.h"
#include "interop/xlsx_export.h"
#include "numbers/number_details.h"
#include "query_window/intake/number_details_book.h"
#include "query_window/run/run_scope.h"
#include "query_window/window/query_window.h"
#include "query_window/window/query_window_common.h"
#include "query_window/run/results_memory.h"
#include "store/results_store.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using engine::kColumnRemark;
using engine::kColumnRoute;
using engine::kColumnWaybill;
using text::Gbk;
using namespace window_detail;

namespace {

constexpr int kUndoMilliseconds = 20000;

}  // namespace

numbers::NumberDetailsMap QueryWindow::DetailsForUndo(const std::vector<UndoBlock>& blocks) const {
    const numbers::NumberDetailsMap all = detailsBook_->Snapshot();
    numbers::NumberDetailsMap kept;
    if (all.empty()) return kept;
    for (const UndoBlock& block : blocks) {
        for (const toolkit::WaybillTableModel::Record& record : block.rows) {
            const auto found =
                all.find(parcels::ParcelRows::CellOf(record, kColumnWaybill));
            if (found != all.end()) kept.insert(*found);
        }
    }
    return kept;
}

void QueryWindow::PrepareListMenu() {
    const bool mainShown = VisibleList() == mainList_;
    const bool running = batchRun_->RowsInUse();
    for (QAction* action : {deleteAllAction_, deleteAction_}) {
        action->setVisible(mainShown);
        // Rows are never removed while a run writes into them by position.
        action->setEnabled(mainShown && !running);
    }
    for (QAction* action : {copyAction_, importAction_, exportAction_, remarkAction_}) {
        action->setVisible(true);
        action->setEnabled(true);
    }
    // Carrier and phone tail matter only to the services that ask for them.
    const bool details =
        engine::ServiceKindFromKey(files::IniFile::ReadKey(SettingsPath(), "service_kind",
                                                           "service_kind")) !=
        engine::ServiceKind::Default;
    for (QAction* action : {detailsSeparator_, carrierAction_, phoneTailAction_}) {
        action->setVisible(details);
        action->setEnabled(details);
    }
    // Only those services have an interval to pass.
    runScope_->RequeryAnywayAction()->setVisible(details);
    const bool several = VisibleList()->SelectedRows().size() > 1;
    exportSelectedAction_->setVisible(several);
    exportSelectedAction_->setEnabled(several);
}

void QueryWindow::ShowListMenu(const QPoint& position) {
    PrepareListMenu();
    listMenu_->popup(position);
}

void QueryWindow::CopySelectedNumber() {
    toolkit::WaybillListView* list = VisibleList();
    const std::vector<int> rows = list->SelectedRowsInViewOrder();
    if (rows.empty()) return;
    QStringList numbers;
    for (int row : rows) numbers << toolkit::FromGbk(list->Model().Cell(row, kColumnWaybill));
    QGuiApplication::clipboard()->setText(numbers.join(QChar(u'\n')));
}

void QueryWindow::ImportNumbers() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("导入运单号"), FileDialogFolder(),
        QStringLiteral("单号文件 (*.xlsx *.csv *.tsv *.txt);;所有文件 (*)"));
    if (path.isEmpty()) return;
    RememberFileFolder(path);
    ImportNumbersFromFile(path);
}

QString QueryWindow::AskExportPath(const QString& title, interop::CsvEncoding& encoding) {
    const QString xlsxFilter = QStringLiteral("XLSX 表格 (*.xlsx)");
    const QString utf8Filter = QStringLiteral("CSV（UTF-8，推荐） (*.csv)");
    const QString gbkFilter = QStringLiteral("CSV（GBK，兼容旧版） (*.csv)");
    QString filter = xlsxFilter;
    QString path = QFileDialog::getSaveFileName(
        this, title, QDir(FileDialogFolder()).filePath(QStringLiteral("运单数据.xlsx")),
        QStringList{xlsxFilter, utf8Filter, gbkFilter}.join(QStringLiteral(";;")), &filter);
    if (path.isEmpty()) return path;
    encoding = filter == gbkFilter ? interop::CsvEncoding::kGbk : interop::CsvEncoding::kUtf8;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("xlsx") && suffix != QStringLiteral("csv")) {
        path += filter == xlsxFilter ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    }
    RememberFileFolder(path);
    return path;
}

QString QueryWindow::FileDialogFolder() const {
    // The folder of the last import or export, kept across restarts; else
    // the user's documents, else home. Never the program's data folder.
    const std::string stored =
        files::IniFile::ReadKey(SettingsPath(), kFileFolderKey, kFileFolderKey);
    const QString last = QUrl::fromPercentEncoding(QByteArray::fromStdString(stored));
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void QueryWindow::RememberFileFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    files::IniFile::WriteKey(SettingsPath(), kFileFolderKey, kFileFolderKey,
                               QUrl::toPercentEncoding(folder, "/").toStdString());
}

void QueryWindow::ExportData() {
    interop::CsvEncoding encoding = interop::CsvEncoding::kUtf8;
    const QString path = AskExportPath(QStringLiteral("导出数据"), encoding);
    if (!path.isEmpty()) ExportRows(path, nullptr, encoding);
}

bool QueryWindow::ExportVisibleList(const QString& path, interop::CsvEncoding encoding) {
    return ExportRows(path, nullptr, encoding);
}

void QueryWindow::ExportSelected() {
    interop::CsvEncoding encoding = interop::CsvEncoding::kUtf8;
    const QString path = AskExportPath(QStringLiteral("导出选中行"), encoding);
    if (!path.isEmpty()) ExportSelectedRows(path, encoding);
}

bool QueryWindow::ExportSelectedRows(const QString& path, interop::CsvEncoding encoding) {
    // Rows of the visible list in the order it shows them.
    const std::vector<int> selected = VisibleList()->SelectedRowsInViewOrder();
    const std::vector<int> shown = VisibleList()->RowsInViewOrder();
    std::vector<int> placeOf(shown.size());
    for (size_t place = 0; place < shown.size(); ++place) {
        placeOf[static_cast<size_t>(shown[place])] = static_cast<int>(place);
    }
    std::vector<int> rows;
    rows.reserve(selected.size());
    for (int row : selected) rows.push_back(placeOf[static_cast<size_t>(row)]);
    return ExportRows(path, &rows, encoding);
}

bool QueryWindow::ExportRows(const QString& path, const std::vector<int>* rows,
                             interop::CsvEncoding encoding) {
    // A workbook leaves out the running number; a CSV keeps every column it had.
    const bool xlsx =
        QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0;
    interop::ExportSheet sheet = VisibleListSheet(!xlsx);
    // Where the sheet holds the number (column 1 of the list).
    const std::size_t numberColumn = xlsx ? 0 : 1;
    if (rows != nullptr) {
        // Only the given rows of the visible list, in their order.
        sheet.rowCount = rows->size();
        sheet.cell = [cell = std::move(sheet.cell), rows](std::size_t row, std::size_t column) {
            return cell(static_cast<std::size_t>((*rows)[row]), column);
        };
        sheet.textColour = [colour = std::move(sheet.textColour), rows](std::size_t row) {
            return colour(static_cast<std::size_t>((*rows)[row]));
        };
        sheet.routeInStore = [stored = std::move(sheet.routeInStore), rows](std::size_t row) {
            return stored(static_cast<std::size_t>((*rows)[row]));
        };
    }
    // The customer behind each number, as columns after the others when
    // any row has it.
    const auto details =
        std::make_shared<const numbers::NumberDetailsMap>(detailsBook_->Snapshot());
    if (!details->empty()) {
        interop::AddDetailColumns(
            sheet, [details, cell = sheet.cell, numberColumn](
                       std::size_t row) -> const numbers::NumberDetails* {
                const auto found = details->find(cell(row, numberColumn));
                return found == details->end() ? nullptr : &found->second;
            });
    }
    // The rows are copied now; the file is written on a thread of its own
    // while the window goes on (a progress dialog with 取消), routes still in
    // results.db read as their rows are written.
    interop::ExportSnapshot snapshot =
        interop::ExportSnapshot::Of(sheet, numberColumn, sheet.routeInStore);
    interop::RouteSource routes;
    store::ResultsStore* store = resultsMemory_ != nullptr ? resultsMemory_->Store() : nullptr;
    if (store != nullptr) {
        std::shared_ptr<store::ResultsStore::RouteReader> reader = store->ReadRoutes();
        routes = [reader](std::span<const std::string> numbers, std::vector<std::string>& out) {
            return reader->Read(numbers, out);
        };
    }
    const interop::ExportFormat format =
        xlsx ? interop::ExportFormat::kXlsx
             : encoding == interop::CsvEncoding::kGbk ? interop::ExportFormat::kCsvGbk
                                                      : interop::ExportFormat::kCsvUtf8;
    const std::optional<interop::ExportOutcome> outcome =
        RunExportJob(path, format, std::move(snapshot), std::move(routes));
    if (!outcome || outcome->cancelled) return false;  // cancelled: the target is as it was
    const files::FileStatus written = outcome->status;
    if (!written) {
        toolkit::ShowBalloon(
            NoticeTitle(), WriteFailureNotice(QStringLiteral("数据导出失败"), path, written.error),
            kError);
        return false;
    }
    // More rows than a sheet holds went on in further sheets: said, so none is looked for in vain.
    const std::size_t sheets = outcome->sheets;
    toolkit::ShowBalloon(NoticeTitle(),
                         Gbk("数据导出成功，共导出") + std::to_string(sheet.rowCount) +
                             Gbk("条记录") +
                             (sheets > 1 ? Gbk("（分") + std::to_string(sheets) + Gbk("个工作表）")
                                         : std::string()),
                         kInformation);
    return true;
}

std::optional<interop::ExportOutcome> QueryWindow::RunExportJob(const QString& path,
                                                                interop::ExportFormat format,
                                                                interop::ExportSnapshot snapshot,
                                                                interop::RouteSource routes) {
    // Shared with the job's thread; `loop` is null once the wait is over.
    struct Wait {
        QEventLoop* loop = nullptr;
        std::optional<interop::ExportOutcome> outcome;
    };
    auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    wait->loop = &loop;
    const std::shared_ptr<interop::ExportJob> job = interop::ExportJob::Start(
        path, format, std::move(snapshot), std::move(routes),
        [wait](interop::ExportOutcome outcome) {
            QMetaObject::invokeMethod(
                qApp,
                [wait, outcome] {
                    wait->outcome = outcome;
                    if (wait->loop != nullptr) wait->loop->quit();
                },
                Qt::QueuedConnection);
        });
    QProgressDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("导出数据"));
    dialog.setLabelText(QStringLiteral("正在导出 %1 …").arg(QFileInfo(path).fileName()));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.setRange(0, 1000);
    dialog.setWindowModality(Qt::WindowModal);
    // A short export never shows it.
    dialog.setMinimumDuration(400);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    connect(&dialog, &QProgressDialog::canceled, &loop, [job] { job->Cancel(); });
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, &dialog, [&dialog, job] { dialog.setValue(job->Permille()); });
    poll.start();
    // The window keeps serving events (results, repaints, the dialog) until
    // the job ends; the dialog keeps the window's own input out meanwhile.
    if (!wait->outcome) loop.exec();
    wait->loop = nullptr;
    poll.stop();
    dialog.reset();
    dialog.hide();
    return wait->outcome;
}

void QueryWindow::AddRemark() {
    toolkit::WaybillListView* list = VisibleList();
    const int row = list->SelectedRow();
    if (row < 0) return;
    const QModelIndex cell = list->ViewIndex(row, kColumnRemark);
    list->scrollTo(cell);
    list->setFocus(Qt::OtherFocusReason);
    list->edit(cell);
}

int QueryWindow::MainRowOf(toolkit::WaybillListView* list, int row) const {
    if (list == mainList_) return row;
    // A filtered row is a copy of a main row and knows which.
    return mainList_->Model().Rows().IndexOf(list->Model().OriginOf(row));
}

void QueryWindow::SetRemark(int mainRow, const QString& remark) {
    if (mainRow < 0 || mainRow >= mainList_->Model().RowCount()) return;
    mainList_->Model().SetCell(mainRow, kColumnRemark, toolkit::ToGbk(CleanRemark(remark)));
    if (!SaveNumberList()) ShowSaveError();
}

void QueryWindow::DeleteSelectedRows() {
    if (batchRun_->RowsInUse() || VisibleList() != mainList_) return;
    const std::vector<int> rows = mainList_->SelectedRows();
    if (rows.empty()) return;
    toolkit::WaybillTableModel& model = mainList_->Model();
    // Runs of neighbouring rows, taken from the bottom up so the positions
    // above stay valid; kept top down for the undo.
    UndoDeletion deletion;
    size_t end = rows.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1) --begin;
        const int first = rows[begin];
        const int count = static_cast<int>(end - begin);
        UndoBlock block;
        block.firstRow = first;
        block.rows = model.TakeRows(first, count);
        block.colours = model.Colours()->Take(first, count);
        deletion.blocks.insert(deletion.blocks.begin(), std::move(block));
        end = begin;
    }
    deletion.details = DetailsForUndo(deletion.blocks);
    undo_ = std::move(deletion);
    model.RenumberRows();
    if (!SaveNumberList()) ShowSaveError();
    ShowUndoBar(static_cast<int>(rows.size()));
    mainList_->SelectRow(std::min(rows.front(), model.RowCount() - 1));
}

void QueryWindow::DeleteAllRows() {
    if (batchRun_->RowsInUse() || VisibleList() != mainList_) return;
    toolkit::WaybillTableModel& model = mainList_->Model();
    const int count = model.RowCount();
    if (count == 0) return;
    UndoBlock block;
    block.firstRow = 0;
    block.rows = model.TakeRows(0, count);
    block.colours = model.Colours()->Take(0, std::max(count, model.Colours()->Size()));
    undo_ = UndoDeletion{};
    undo_.blocks.push_back(std::move(block));
    undo_.details = DetailsForUndo(undo_.blocks);
    if (!SaveNumberList()) ShowSaveError();
    ShowUndoBar(count);
}

bool QueryWindow::UndoDelete() {
    if (undo_.Empty() || batchRun_->RowsInUse()) return false;
    toolkit::WaybillTableModel& model = mainList_->Model();
    // Top down: each block's position counts the blocks above it as back.
    int count = 0;
    int first = -1;
    for (UndoBlock& block : undo_.blocks) {
        const int at = std::min(block.firstRow, model.RowCount());
        if (first < 0) first = at;
        count += static_cast<int>(block.rows.size());
        model.InsertRows(at, std::move(block.rows));
        model.Colours()->Insert(at, block.colours);
    }
    model.RenumberRows();
    detailsBook_->Merge(undo_.details);
    DropUndo();
    if (!SaveNumberList()) ShowSaveError();
    if (VisibleList() == mainList_ && count == 1) mainList_->SelectRow(first);
    return true;
}

void QueryWindow::ShowUndoBar(int count) {
    undoLabel_->setText(QStringLiteral("已删除%1个单号").arg(count));
    undoBar_->show();
    undoBar_->raise();
    undoTimer_->start(kUndoMilliseconds);
}

void QueryWindow::DropUndo() {
    undo_ = UndoDeletion{};
    undoTimer_->stop();
    undoBar_->hide();
}

}  // namespace quillo::ui

namespace quillo::ui {

std::vector<std::string> QueryWindow::SelectedNumbers() const {
    toolkit::WaybillListView* list = VisibleList();
    std::vector<std::string> numbers;
    for (const int row : list->SelectedRows()) {
        std::string number(list->Model().Cell(row, engine::kColumnWaybill));
        if (!number.empty()) numbers.push_back(std::move(number));
    }
    return numbers;
}

void QueryWindow::SetCarrierOf(const std::vector<std::string>& numbers,
                               const std::string& carrier) {
    detailsBook_->SetCarrier(numbers, carrier);
    DetailsFixed(numbers);
}

void QueryWindow::SetPhoneTailOf(const std::vector<std::string>& numbers,
                                 const std::string& tail) {
    detailsBook_->SetPhoneTail(numbers, tail);
    DetailsFixed(numbers);
}

void QueryWindow::DetailsFixed(const std::vector<std::string>& numbers) {
    // The fix is worth a query now: the next query of these numbers passes
    // the service's interval, and their rows no longer show the error the
    // fix answers (the row waits for that query with its carrier shown).
    const std::set<std::string_view> fixed(numbers.begin(), numbers.end());
    for (const std::string& number : numbers) engine::QueryLedger::Instance().Lift(number);
    // During a run the row may be the next one asked; after it, a worker
    // that is still leaving has written its row already.
    if (batchRun_->IsRunning()) return;
    toolkit::WaybillTableModel& model = mainList_->Model();
    const std::string& failed = engine::TrackStatus().queryFailed;
    for (int row = 0; row < model.RowCount(); ++row) {
        if (fixed.count(model.Cell(row, engine::kColumnWaybill)) == 0 ||
            model.Cell(row, engine::kColumnStatus) != failed) {
            continue;
        }
        const std::string number(model.Cell(row, engine::kColumnWaybill));
        std::string carrier = detailsBook_->Hints(number).carrier;
        if (carrier.find(':') != std::string::npos) carrier.clear();
        model.SetCell(row, engine::kColumnCarrier, carrier);
        for (const int column : {engine::kColumnFirstTime, engine::kColumnFirstContent,
                                 engine::kColumnLastTime, engine::kColumnLastContent,
                                 engine::kColumnStatus}) {
            model.SetCell(row, column, {});
        }
    }
}

void QueryWindow::SetCarrierOfSelected() {
    const std::vector<std::string> numbers = SelectedNumbers();
    if (numbers.empty()) return;
    QStringList names;
    for (const engine::CarrierEntry& entry : engine::CarrierCodes::Current()->Entries()) {
        names.push_back(toolkit::FromGbk(entry.name));
    }
    const QString current = toolkit::FromGbk(detailsBook_->Hints(numbers.front()).carrier);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        this, QStringLiteral("设置快递公司"),
        QStringLiteral("选中的 %1 个单号的快递公司：").arg(numbers.size()), names,
        std::max<qsizetype>(0, names.indexOf(current)), true, &ok);
    if (!ok || chosen.trimmed().isEmpty()) return;
    SetCarrierOf(numbers, toolkit::ToGbk(chosen.trimmed()));
}

void QueryWindow::SetPhoneTailOfSelected() {
    const std::vector<std::string> numbers = SelectedNumbers();
    if (numbers.empty()) return;
    bool ok = false;
    const QString typed = QInputDialog::getText(
        this, QStringLiteral("填写手机后四位"),
        QStringLiteral("选中的 %1 个单号收件人手机的后四位（只保存后四位）：").arg(numbers.size()),
        QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    const std::string tail = numbers::PhoneTail(toolkit::ToGbk(typed));
    if (tail.empty()) {
        toolkit::ShowBalloon(NoticeTitle(), toolkit::ToGbk(QStringLiteral("请填写4位数字")), kError);
        return;
    }
    SetPhoneTailOf(numbers, tail);
}

engine::ParcelHints QueryWindow::HintsFor(const std::string& number) {
    return detailsBook_->Hints(number);
}

void QueryWindow::RememberCarrier(const std::string& number, const std::string& carrier) {
    detailsBook_->RememberCarrier(number, carrier);
}

void QueryWindow::RequeryIgnoringInterval(std::vector<int> rows) {
    if (rows.empty()) return;
    const engine::ServiceSettings settings = ReadServiceSettings();
    const engine::QuotaRules rules = engine::QuotaRulesFor(settings);
    engine::QueryLedger& ledger = engine::QueryLedger::Instance();
    toolkit::WaybillTableModel& model = mainList_->Model();
    std::vector<std::string> numbers;
    int recent = 0;
    for (const int row : rows) {
        std::string number(model.Cell(row, engine::kColumnWaybill));
        const engine::QueryLedger::Skip skip = ledger.Peek(settings.kind, rules, number);
        if (skip == engine::QueryLedger::Skip::TooSoon ||
            skip == engine::QueryLedger::Skip::NoResult) {
            ++recent;
        }
        numbers.push_back(std::move(number));
    }
    const QString service =
        QString::fromUtf8(engine::ServiceRegistry::Of(settings.kind).displayName.c_str());
    QString cost = QStringLiteral("将立即向%1查询选中的 %2 个单号，最多用掉 %2 次查询")
                       .arg(service)
                       .arg(numbers.size());
    if (recent > 0) {
        cost += QStringLiteral("（其中 %1 个刚查询过不久）").arg(recent);
    }
    if (rules.dailyCap > 0) {
        cost += QStringLiteral("；今天还剩 %1 次")
                    .arg(std::max(0, rules.dailyCap - ledger.Today(settings.kind)));
    }
    if (rules.limitIn24Hours > 0) {
        cost += QStringLiteral("；24小时内已查询%1次的单号仍不会查询（再查会被锁单）")
                    .arg(rules.limitIn24Hours);
    }
    cost += QStringLiteral("。");
    const bool go = confirm_ ? confirm_(cost)
                             : QMessageBox::question(this, QStringLiteral("立即重新查询"), cost,
                                                     QMessageBox::Yes | QMessageBox::No,
                                                     QMessageBox::No) == QMessageBox::Yes;
    if (!go) return;
    for (const std::string& number : numbers) ledger.Lift(number);
    StartBatchRunOn(std::move(rows));
}

}  // namespace quillo::ui
