// The customer behind each number in the lists: the 运单号 cell's tooltip
// names the recipient, the order id and the phone's last four digits, and a
// right-click on a list's column titles chooses which of them the lists show
// as columns after the ten (none by default; the choice is kept in
// softset.ini).
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <vector>

class QAction;
class QMenu;

namespace quillo::toolkit {
class WaybillListView;
}

namespace quillo::ui {

class NumberDetailsBook;

class CustomerColumns : public QObject {
    Q_OBJECT
public:
    enum Field { kRecipient, kOrderId, kPhoneTail, kFieldCount };
    // softset.ini key (and section) of the chosen columns.
    static constexpr const char* kSettingsKey = "detail_columns";

    // `lists`: at least one.
    CustomerColumns(std::vector<toolkit::WaybillListView*> lists, NumberDetailsBook& book,
                    QString settingsPath, QObject* parent = nullptr);

    // The column's title ("收件人", "订单号", "电话后四位").
    static QString Title(Field field);
    bool Shown(Field field) const { return shown_[static_cast<size_t>(field)]; }
    // Shows or hides the column in every list and keeps the choice.
    void SetShown(Field field, bool shown);
    // The column chooser a right-click on the column titles pops up.
    QMenu* HeaderMenu() const { return menu_; }

private:
    void Apply();
    QString TextOf(const toolkit::WaybillListView& list, int row, Field field) const;

    std::vector<toolkit::WaybillListView*> lists_;
    NumberDetailsBook& book_;
    QString settingsPath_;
    std::array<bool, kFieldCount> shown_{};
    QMenu* menu_;
    std::array<QAction*, kFieldCount> actions_{};
};

}  // namespace quillo::ui
