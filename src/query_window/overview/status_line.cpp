#include "query_window/overview/status_line.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include "engine/waybill_columns.h"
#include "toolkit/contrast.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_table_model.h"

namespace quillo::ui {
namespace {

const QString& Separator() {
    static const QString separator = QStringLiteral(" · ");
    return separator;
}

}  // namespace

StatusLine::StatusLine(QLabel& label, toolkit::WaybillTableModel& mainModel, QObject* parent)
    : QObject(parent), label_(label), model_(mainModel) {
    model_.TallyColumn(engine::kColumnStatus);
    connect(&model_, &toolkit::WaybillTableModel::tallyChanged, this, &StatusLine::Schedule);

    // The buttons sit inside the label, right of its text, so the line stays
    // one control wherever the window places it.
    layout_ = new QHBoxLayout(&label_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
    leadSpace_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout_->addSpacerItem(leadSpace_);
    for (engine::StatusFamily family : engine::kStatusFamilies) {
        auto* button = new QToolButton(&label_);
        button->setObjectName(QStringLiteral("按钮_状态族_") +
                              toolkit::FromGbk(engine::StatusFamilies::Name(family)));
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleDescription(QStringLiteral("只显示这些运单；再点一次显示全部"));
        // Acts on the tick however it comes (mouse, keyboard, a screen
        // reader's toggle action); ticks the filter sets itself are not news.
        connect(button, &QToolButton::toggled, this, [this, family](bool on) {
            if (!marking_) emit familyToggled(family, on);
        });
        buttons_[static_cast<size_t>(engine::StatusFamilies::Index(family))] = button;
        layout_->addWidget(button);
    }
    layout_->addStretch(1);
    lastQueried_ = new QLabel(&label_);
    lastQueried_->setObjectName(QStringLiteral("标签_上次查询"));
    lastQueried_->hide();
    layout_->addWidget(lastQueried_);
    Update();
}

void StatusLine::SetRunProgress(int position, int maximum) {
    running_ = true;
    stopped_ = false;
    accountProblem_.clear();
    position_ = position;
    maximum_ = maximum;
    Schedule();
}

void StatusLine::RunEnded() {
    if (!running_) return;
    running_ = false;
    lastQueried_->setText(QStringLiteral("上次查询 ") +
                          QTime::currentTime().toString(QStringLiteral("HH:mm")));
    lastQueried_->show();
    Schedule();
}

void StatusLine::RunStoppedByAccount(const QString& reason) {
    running_ = false;
    stopped_ = true;
    accountProblem_ = reason;
    Schedule();
}

void StatusLine::RunStopped(int queried, int total) {
    running_ = false;
    stopped_ = true;
    accountProblem_.clear();
    position_ = queried;
    maximum_ = total;
    Schedule();
}

void StatusLine::SetShownRows(std::optional<int> shown) {
    shown_ = shown;
    Schedule();
}

std::array<int, engine::kStatusFamilyCount> StatusLine::FamilyCounts() const {
    // The records' own tally: a kept older result after a failed query
    // counts as 查询失败, an answer without a scan as 暂无轨迹.
    return model_.FamilyCounts();
}

void StatusLine::MarkFamily(std::optional<engine::StatusFamily> family) {
    const bool wasMarking = marking_;
    marking_ = true;
    for (engine::StatusFamily each : engine::kStatusFamilies) {
        FamilyButton(each)->setChecked(family && *family == each);
    }
    marking_ = wasMarking;
}

QString StatusLine::LeadText() const {
    QString text;
    if (running_) {
        text += QStringLiteral("正在查询 %1/%2").arg(position_).arg(maximum_) + Separator();
    } else if (stopped_ && !accountProblem_.isEmpty()) {
        text += QStringLiteral("已停止（账号问题：%1）").arg(accountProblem_) + Separator();
    } else if (stopped_) {
        text += QStringLiteral("已停止（已查 %1/%2）").arg(position_).arg(maximum_) + Separator();
    }
    if (shown_) {
        text += QStringLiteral("显示 %1 / 共%2单").arg(*shown_).arg(model_.RowCount());
    } else {
        text += QStringLiteral("共%1单").arg(model_.RowCount());
    }
    return text;
}

QString StatusLine::Text() const {
    QString text = LeadText();
    const auto counts = FamilyCounts();
    for (engine::StatusFamily family : engine::kStatusFamilies) {
        text += Separator() + toolkit::FromGbk(engine::StatusFamilies::Name(family)) + QChar(u' ') +
                QString::number(counts[static_cast<size_t>(engine::StatusFamilies::Index(family))]);
    }
    return text;
}

void StatusLine::Schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] { Update(); });
}

void StatusLine::Update() {
    scheduled_ = false;
    const QString lead = LeadText();
    label_.setText(lead);
    label_.setAccessibleName(Text());
    const auto counts = FamilyCounts();
    for (engine::StatusFamily family : engine::kStatusFamilies) {
        const QString name = toolkit::FromGbk(engine::StatusFamilies::Name(family));
        const int count = counts[static_cast<size_t>(engine::StatusFamilies::Index(family))];
        QToolButton* button = FamilyButton(family);
        button->setText(name + QChar(u' ') + QString::number(count));
        button->setAccessibleName(QStringLiteral("%1 %2单").arg(name).arg(count));
    }
    // The 异常 count in the family's own colour, as its rows in the list: on
    // a dark skin lightened the same way until it reads at 4.5:1.
    QToolButton* exceptions = FamilyButton(engine::StatusFamily::Exception);
    const QColor colour =
        toolkit::ReadableOn(toolkit::WaybillTableModel::ColourOf(engine::kColourException),
                            label_.palette().color(QPalette::Window));
    if (exceptions->palette().color(QPalette::ButtonText) != colour) {
        QPalette palette = exceptions->palette();
        palette.setColor(QPalette::ButtonText, colour);
        palette.setColor(QPalette::WindowText, colour);
        exceptions->setPalette(palette);
    }
    const int leadWidth = QFontMetrics(label_.font()).horizontalAdvance(lead) + 10;
    leadSpace_->changeSize(leadWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout_->invalidate();
}

}  // namespace quillo::ui
