#include "query_window/status_line.h"

#include <QLabel>
#include <QTimer>

#include "engine/waybill_columns.h"
#include "toolkit/waybill_table_model.h"

namespace quillo::ui {

StatusLine::StatusLine(QLabel& label, toolkit::WaybillTableModel& mainModel, QObject* parent)
    : QObject(parent), label_(label), model_(mainModel) {
    model_.TallyColumn(engine::kColumnStatus);
    connect(&model_, &toolkit::WaybillTableModel::tallyChanged, this, &StatusLine::Schedule);
    Update();
}

void StatusLine::SetRunProgress(int position, int maximum) {
    running_ = true;
    position_ = position;
    maximum_ = maximum;
    Schedule();
}

void StatusLine::RunEnded() {
    if (!running_) return;
    running_ = false;
    Schedule();
}

QString StatusLine::Text() const {
    const engine::TrackStatusTexts& status = engine::TrackStatus();
    const QString separator = QStringLiteral(" · ");
    QString text;
    if (running_) {
        text += QStringLiteral("正在查询 %1/%2").arg(position_).arg(maximum_) + separator;
    }
    text += QStringLiteral("共%1单").arg(model_.RowCount());
    text += separator + QStringLiteral("已签收%1").arg(model_.TallyOf(status.signedFor));
    text += separator + QStringLiteral("派件中%1").arg(model_.TallyOf(status.outForDelivery));
    text += separator + QStringLiteral("运输中%1").arg(model_.TallyOf(status.inTransit));
    text += separator + QStringLiteral("查询失败%1").arg(model_.TallyOf(status.queryFailed));
    return text;
}

void StatusLine::Schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] { Update(); });
}

void StatusLine::Update() {
    scheduled_ = false;
    label_.setText(Text());
}

}  // namespace quillo::ui
