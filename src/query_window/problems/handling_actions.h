// The list menu's "处理状态" entries: 待处理 (Ctrl+1), 已联系 (Ctrl+2), 已处理
// (Ctrl+3) and "回访日期…" for the selected numbers, kept in details.dat
// through the NumberDetailsBook. 已处理 remembers the problem the parcel has
// when it is marked (parcels/handling_state.h), so 问题件 hides it until a
// new problem comes. The entries show when a selected row is a problem or
// has a state.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parcels/exception_rules.h"
#include "parcels/handling_state.h"

class QAction;
class QMenu;
class QWidget;

namespace quillo::parcels {
class ParcelRows;
}

namespace quillo::ui {

class NumberDetailsBook;

class HandlingActions : public QObject {
    Q_OBJECT
public:
    HandlingActions(QMenu* listMenu, QWidget* window, NumberDetailsBook& book,
                    const parcels::ParcelRows& rows,
                    std::function<std::vector<std::string>()> selectedNumbers,
                    std::function<parcels::ExceptionLimits()> limits, QObject* parent = nullptr);

    // The selected numbers get `handling`.
    void Mark(parcels::Handling handling);
    // Marks `numbers` (tests and the menu).
    void MarkNumbers(const std::vector<std::string>& numbers, parcels::Handling handling);
    void SetFollowUp(const std::vector<std::string>& numbers, const std::string& date);

    // The 问题件 view's test of a row of the list.
    bool ShownAmongProblems(const parcels::ParcelRows& rows, int row) const;
    // The same, for one kind only (its view from the right-click of 问题件).
    bool ShownAsKind(const parcels::ParcelRows& rows, int row, parcels::ExceptionKind kind) const;
    // What `row` is to the rules now.
    parcels::ParcelTimeline TimelineOf(const parcels::ParcelRows& rows, int row) const;

    QAction* Action(parcels::Handling handling) const {
        return actions_[static_cast<int>(handling)];
    }
    QAction* FollowUpAction() const { return followUp_; }
    // Where "now" comes from (seconds since 1970); the system clock until set.
    void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

private:
    void PrepareMenu();
    std::int64_t NowKey() const;

    QWidget* window_;
    NumberDetailsBook& book_;
    const parcels::ParcelRows& rows_;
    std::function<std::vector<std::string>()> selectedNumbers_;
    std::function<parcels::ExceptionLimits()> limits_;
    QAction* separator_ = nullptr;
    QAction* actions_[3] = {};
    QAction* followUp_ = nullptr;
    std::function<std::int64_t()> clock_;
};

}  // namespace quillo::ui
