// The line under the progress bar. Its label leads with "共N单" ("显示 n /
// 共N单" while a filter shows part of the list; "正在查询 i/N · " during a
// run; "已停止（已查 n/N） · " after 停止), and beside that text, inside the
// label, one flat button per status family ("已签收 a", "派送中 b", "在途 c",
// "异常 d", "查询失败 e", "暂无轨迹 g", "未查询 f"): the counts add up to N,
// and ticking one (a click, a key, or a screen reader's toggle) shows
// exactly its rows.
//
// The counts come from the records' running tally of families, so they
// cost nothing per row however long the list is; the text is rebuilt at
// most once per turn of the event loop.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <optional>

#include "engine/status_families.h"

class QLabel;
class QHBoxLayout;
class QSpacerItem;
class QToolButton;

namespace quillo::toolkit {
class WaybillTableModel;
}

namespace quillo::ui {

class StatusLine : public QObject {
    Q_OBJECT
public:
    StatusLine(QLabel& label, toolkit::WaybillTableModel& mainModel, QObject* parent = nullptr);

    // A run's progress: shown from the first call until RunEnded or RunStopped.
    void SetRunProgress(int position, int maximum);
    void RunEnded();
    // After 停止: "已停止（已查 n/N）" until the next run.
    void RunStopped(int queried, int total);
    // The run stopped because the account cannot query: "已停止（账号问题：…）".
    void RunStoppedByAccount(const QString& reason);
    // While a filter shows `shown` rows; nothing when the whole list shows.
    void SetShownRows(std::optional<int> shown);

    // Rows of the main list per family, in family order; they add up to its row count.
    std::array<int, engine::kStatusFamilyCount> FamilyCounts() const;
    // The button of `family`; it is checked while its filter is shown.
    QToolButton* FamilyButton(engine::StatusFamily family) const {
        return buttons_[static_cast<size_t>(engine::StatusFamilies::Index(family))];
    }
    // Checks the button of `family` only, or none.
    void MarkFamily(std::optional<engine::StatusFamily> family);

    // The whole line as it reads once pending updates are drawn: the
    // label's text, " · ", then the buttons' texts joined by " · ".
    QString Text() const;
    // The label's own text.
    QString LeadText() const;
    // "上次查询 10:32": when the last run ended, at the end of the line;
    // hidden until a run has ended.
    QLabel* LastQueried() const { return lastQueried_; }

signals:
    // A family button was ticked (`on`) or unticked by the user.
    void familyToggled(engine::StatusFamily family, bool on);

private:
    void Schedule();
    void Update();

    QLabel& label_;
    toolkit::WaybillTableModel& model_;
    QHBoxLayout* layout_ = nullptr;
    QSpacerItem* leadSpace_ = nullptr;
    std::array<QToolButton*, engine::kStatusFamilyCount> buttons_{};
    QLabel* lastQueried_ = nullptr;
    bool running_ = false;
    bool stopped_ = false;
    QString accountProblem_;
    int position_ = 0;
    int maximum_ = 0;
    std::optional<int> shown_;
    bool scheduled_ = false;
    bool marking_ = false;  // MarkFamily is setting the ticks
};

}  // namespace quillo::ui
