#include "query_window/overview/customer_columns.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QStringList>
#include <utility>

#include "engine/waybill_columns.h"
#include "files/ini_file.h"
#include "numbers/number_details.h"
#include "query_window/intake/number_details_book.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

namespace {

// How the choice is written in softset.ini: the shown fields by these names,
// comma separated.
constexpr std::array<const char*, CustomerColumns::kFieldCount> kStoredNames = {
    "recipient", "order_id", "phone_tail"};
constexpr std::array<int, CustomerColumns::kFieldCount> kWidths = {72, 128, 76};

}  // namespace

CustomerColumns::CustomerColumns(std::vector<toolkit::WaybillListView*> lists,
                                 NumberDetailsBook& book, QString settingsPath, QObject* parent)
    : QObject(parent),
      lists_(std::move(lists)),
      book_(book),
      settingsPath_(std::move(settingsPath)),
      menu_(new QMenu(lists_.front())) {
    menu_->setObjectName(QStringLiteral("菜单_显示列"));
    const QStringList stored =
        QString::fromStdString(files::IniFile::ReadKey(settingsPath_, kSettingsKey, kSettingsKey))
            .split(QChar(u','), Qt::SkipEmptyParts);
    for (int field = 0; field < kFieldCount; ++field) {
        const size_t at = static_cast<size_t>(field);
        shown_[at] = stored.contains(QLatin1String(kStoredNames[at]));
        QAction* action = menu_->addAction(Title(static_cast<Field>(field)));
        action->setCheckable(true);
        action->setChecked(shown_[at]);
        connect(action, &QAction::toggled, this,
                [this, field](bool on) { SetShown(static_cast<Field>(field), on); });
        actions_[at] = action;
    }

    for (toolkit::WaybillListView* list : lists_) {
        // The number's cell names the customer behind it.
        list->Model().AddToolTipSource([this, list](int row, int column) -> QString {
            if (column != engine::kColumnWaybill) return {};
            const std::string number(list->Model().Cell(row, engine::kColumnWaybill));
            if (number.empty()) return {};
            const std::string lines = numbers::DescribeDetails(book_.Of(number));
            if (lines.empty()) return {};
            return toolkit::FromGbk(number) + QChar(u'\n') + toolkit::FromGbk(lines);
        });
        QHeaderView* header = list->horizontalHeader();
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QWidget::customContextMenuRequested, this,
                [this, header](const QPoint& at) {
                    menu_->popup(header->viewport()->mapToGlobal(at));
                });
    }
    // The columns' texts are read from the book as they are drawn: a change
    // only needs drawing again (no rows change, so the live views and sorts
    // have nothing to redo).
    connect(&book_, &NumberDetailsBook::detailsChanged, this, [this] {
        for (toolkit::WaybillListView* list : lists_) {
            if (list->Model().ExtraColumnCount() > 0) list->viewport()->update();
        }
    });
    Apply();
}

QString CustomerColumns::Title(Field field) {
    switch (field) {
        case kRecipient:
            return QStringLiteral("收件人");
        case kOrderId:
            return QStringLiteral("订单号");
        case kPhoneTail:
            return QStringLiteral("电话后四位");
        case kFieldCount:
            break;
    }
    return {};
}

void CustomerColumns::SetShown(Field field, bool shown) {
    const size_t at = static_cast<size_t>(field);
    if (field < 0 || field >= kFieldCount || shown_[at] == shown) return;
    shown_[at] = shown;
    {
        const QSignalBlocker quiet(actions_[at]);
        actions_[at]->setChecked(shown);
    }
    QStringList names;
    for (size_t i = 0; i < shown_.size(); ++i) {
        if (shown_[i]) names << QLatin1String(kStoredNames[i]);
    }
    files::IniFile::WriteKey(settingsPath_, kSettingsKey, kSettingsKey,
                             names.join(QChar(u',')).toStdString());
    Apply();
}

QString CustomerColumns::TextOf(const toolkit::WaybillListView& list, int row,
                                Field field) const {
    const numbers::NumberDetails details =
        book_.Of(std::string(list.Model().Cell(row, engine::kColumnWaybill)));
    switch (field) {
        case kRecipient:
            return toolkit::FromGbk(details.recipient);
        case kOrderId:
            return toolkit::FromGbk(details.order_id);
        case kPhoneTail:
            return toolkit::FromGbk(details.phone_tail);
        case kFieldCount:
            break;
    }
    return {};
}

void CustomerColumns::Apply() {
    for (toolkit::WaybillListView* list : lists_) {
        std::vector<toolkit::WaybillTableModel::ExtraColumn> columns;
        std::vector<int> widths;
        for (int field = 0; field < kFieldCount; ++field) {
            if (!shown_[static_cast<size_t>(field)]) continue;
            columns.push_back({Title(static_cast<Field>(field)),
                               [this, list, field](int row) {
                                   return TextOf(*list, row, static_cast<Field>(field));
                               }});
            widths.push_back(kWidths[static_cast<size_t>(field)]);
        }
        list->Model().SetExtraColumns(std::move(columns));
        for (size_t i = 0; i < widths.size(); ++i) {
            list->setColumnWidth(engine::kColumnCount + static_cast<int>(i), widths[i]);
        }
    }
}

}  // namespace quillo::ui
