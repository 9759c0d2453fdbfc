#include "query_window/run/run_scope.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <optional>

#include "engine/batch_run.h"
#include "engine/courier_contact.h"
#include "engine/waybill_columns.h"
#include "interop/clipboard_table.h"
#include "query_window/window/query_window_common.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

using namespace window_detail;

RunScope::RunScope(QObject* parent, RunScopeControls controls)
    : QObject(parent), controls_(std::move(controls)) {
    QPushButton* stop = controls_.stopButton;
    continueButton_ = new QPushButton(QStringLiteral("继续"), stop->parentWidget());
    continueButton_->setObjectName(QStringLiteral("按钮_继续查询"));
    continueButton_->setAccessibleName(QStringLiteral("继续"));
    continueButton_->setAccessibleDescription(QStringLiteral("继续查询停止时还没有查的单号"));
    continueButton_->hide();
    connect(continueButton_, &QPushButton::clicked, this, &RunScope::Continue);

    QMenu* menu = controls_.listMenu;
    copyResultsAction_ = new QAction(QStringLiteral("复制查询结果"), menu);
    // Right after "复制运单号".
    const QList<QAction*> actions = menu->actions();
    const int copyAt = static_cast<int>(actions.indexOf(controls_.copyAction));
    QAction* const afterCopy = copyAt + 1 < actions.size() ? actions[copyAt + 1] : nullptr;
    menu->insertAction(afterCopy, copyResultsAction_);
    copyReplyAction_ = new QAction(QStringLiteral("复制客户回复"), menu);
    menu->insertAction(afterCopy, copyReplyAction_);
    connect(copyReplyAction_, &QAction::triggered, this, &RunScope::CopyCustomerReplies);
    menu->addSeparator();
    requerySelectedAction_ = menu->addAction(QStringLiteral("重新查询选中"));
    requeryAnywayAction_ = menu->addAction(QStringLiteral("立即重新查询（不计间隔）"));
    queryFailedAction_ = menu->addAction(QStringLiteral("只查失败的"));
    connect(requeryAnywayAction_, &QAction::triggered, this, [this] {
        std::vector<int> rows = SelectedMainRows();
        if (!rows.empty() && controls_.requeryAnyway) controls_.requeryAnyway(std::move(rows));
    });
    connect(copyResultsAction_, &QAction::triggered, this, &RunScope::CopyResults);
    connect(requerySelectedAction_, &QAction::triggered, this, &RunScope::RequerySelected);
    connect(queryFailedAction_, &QAction::triggered, this, &RunScope::QueryFailedOnly);
    connect(menu, &QMenu::aboutToShow, this, [this] {
        const bool selected = !controls_.visibleList()->SelectedRows().empty();
        copyResultsAction_->setEnabled(selected);
        copyReplyAction_->setEnabled(selected);
        requerySelectedAction_->setEnabled(selected);
        requeryAnywayAction_->setEnabled(selected);
    });
}

void RunScope::QueryAll() { rows_.All(); }

void RunScope::QueryOnly(std::vector<int> rows) {
    rows_.Only(std::move(rows), controls_.mainList->Model().RowCount());
}

void RunScope::RunStarted(int rowCount) {
    rows_.Started(rowCount);
    continueButton_->hide();
}

void RunScope::Stopped() {
    rows_.Stopped(controls_.mainList->Model().Rows());
    continueButton_->setVisible(rows_.CanContinue());
}

void RunScope::RunFinished() {
    rows_.Finished();
    continueButton_->hide();
}

void RunScope::Continue() {
    // Rows may have been deleted or restored since: each remembered row is
    // found again by its number.
    std::vector<int> rows = rows_.ContinueRows(controls_.mainList->Model().Rows());
    if (rows.empty()) return;
    controls_.startOn(std::move(rows));
}

std::vector<int> RunScope::SelectedMainRows() const {
    toolkit::WaybillListView* list = controls_.visibleList();
    const std::vector<int> selected = list->SelectedRows();
    if (list == controls_.mainList) return selected;
    // A filtered row is a copy: its number names the main rows it stands for.
    std::vector<std::string> numbers;
    numbers.reserve(selected.size());
    for (int row : selected) numbers.emplace_back(list->Model().Cell(row, engine::kColumnWaybill));
    return parcels::RunScopeRows::RowsListing(controls_.mainList->Model().Rows(), numbers);
}

void RunScope::RequerySelected() {
    std::vector<int> rows = SelectedMainRows();
    if (rows.empty()) return;
    controls_.startOn(std::move(rows));
}

std::vector<int> RunScope::FailedRows() const {
    return parcels::RunScopeRows::FailedRows(controls_.mainList->Model().Rows());
}

void RunScope::QueryFailedOnly() {
    std::vector<int> rows = FailedRows();
    if (rows.empty()) {
        toolkit::ShowBalloon(NoticeTitle(), text::Gbk("没有查询失败的单号"), kInformation);
        return;
    }
    controls_.startOn(std::move(rows));
}

void RunScope::CopyResults() {
    toolkit::WaybillListView* list = controls_.visibleList();
    const toolkit::WaybillTableModel& model = list->Model();
    std::vector<std::vector<std::string>> rows;
    for (int row : list->SelectedRowsInViewOrder()) {
        std::vector<std::string>& cells = rows.emplace_back();
        for (int column :
             {engine::kColumnWaybill, engine::kColumnCarrier, engine::kColumnLastTime,
              engine::kColumnLastContent, engine::kColumnStatus, engine::kColumnRemark}) {
            cells.emplace_back(model.Cell(row, column));
        }
    }
    if (rows.empty()) return;
    const interop::ClipboardTable table = interop::FormatResultTable(rows);
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(table.text));
    data->setHtml(QString::fromStdString(table.html));
    QGuiApplication::clipboard()->setMimeData(data);
}

void RunScope::CopyCustomerReplies() {
    toolkit::WaybillListView* list = controls_.visibleList();
    const toolkit::WaybillTableModel& model = list->Model();
    QStringList lines;
    for (int row : list->SelectedRowsInViewOrder()) {
        interop::CustomerReplyRow reply{
            model.Cell(row, engine::kColumnWaybill), model.Cell(row, engine::kColumnCarrier),
            model.Cell(row, engine::kColumnStatus), model.Cell(row, engine::kColumnLastTime),
            model.Cell(row, engine::kColumnLastContent)};
        const std::optional<engine::CourierContact> courier =
            engine::CourierOfRoute(std::string(model.Cell(row, engine::kColumnRoute)));
        if (courier) {
            reply.courierRole = courier->role;
            reply.courierName = courier->name;
            reply.courierPhone = courier->phone;
        }
        lines << QString::fromStdString(interop::CustomerReply(reply));
    }
    if (lines.isEmpty()) return;
    QGuiApplication::clipboard()->setText(lines.join(QChar(u'\n')));
}

}  // namespace quillo::ui
