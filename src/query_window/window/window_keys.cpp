#include "query_window/window/window_keys.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include "engine/waybill_columns.h"
#include "query_window/window/query_window.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

QShortcut* Shortcut(const QKeySequence& keys, QWidget* parent, Qt::ShortcutContext context) {
    auto* shortcut = new QShortcut(keys, parent);
    shortcut->setContext(context);
    return shortcut;
}

// The list menu from the keyboard (the Menu key, Shift+F10) opens at the
// selected row, not where the mouse pointer happens to be; from the mouse,
// at the pointer.
class ListMenuKeys : public QObject {
public:
    explicit ListMenuKeys(QueryWindow& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        toolkit::WaybillListView* list = ListOf(watched);
        if (list == nullptr) return false;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool menuKey = key->key() == Qt::Key_Menu;
            const bool shiftF10 = key->key() == Qt::Key_F10 &&
                                  (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
            if (!menuKey && !shiftF10) return false;
            event->accept();
            window_.ShowListMenu(AtSelectedRow(*list));
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            event->accept();
            window_.ShowListMenu(menu->reason() == QContextMenuEvent::Keyboard
                                     ? AtSelectedRow(*list)
                                     : menu->globalPos() + QPoint(3, 3));
            return true;
        }
        return false;
    }

    static QPoint AtSelectedRow(toolkit::WaybillListView& list) {
        const int row = list.SelectedRow();
        if (row < 0) return list.viewport()->mapToGlobal(QPoint(8, 8));
        const QModelIndex index = list.Model().index(row, engine::kColumnWaybill);
        list.scrollTo(index);
        const QRect rect = list.visualRect(index);
        return list.viewport()->mapToGlobal(QPoint(rect.left() + 8, rect.bottom()));
    }

private:
    toolkit::WaybillListView* ListOf(QObject* watched) const {
        for (toolkit::WaybillListView* list : {window_.MainList(), window_.FilteredList()}) {
            if (watched == list || watched == list->viewport()) return list;
        }
        return nullptr;
    }

    QueryWindow& window_;
};

}  // namespace

void WindowKeys::ConnectTo(QueryWindow& window) {
    auto* menuKeys = new ListMenuKeys(window);
    for (toolkit::WaybillListView* list : {window.MainList(), window.FilteredList()}) {
        list->installEventFilter(menuKeys);
        list->viewport()->installEventFilter(menuKeys);
    }
    QObject::connect(window.FindBox(), &QLineEdit::returnPressed, &window,
                     [&window] { window.FindNumber(); });
    QObject::connect(window.KeywordBox(), &QLineEdit::returnPressed, window.KeywordButton(),
                     &QPushButton::click);

    // On the lists only: Delete in a text box deletes a character.
    for (toolkit::WaybillListView* list : {window.MainList(), window.FilteredList()}) {
        QObject::connect(Shortcut(QKeySequence::Delete, list, Qt::WidgetShortcut),
                         &QShortcut::activated, &window,
                         [&window] { window.DeleteSelectedRows(); });
        // Every selected number, as the menu item does, not the current cell.
        QObject::connect(Shortcut(QKeySequence::Copy, list, Qt::WidgetShortcut),
                         &QShortcut::activated, &window,
                         [&window] { window.CopySelectedNumber(); });
    }

    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
          QKeySequence(Qt::Key_F5)}) {
        QObject::connect(Shortcut(keys, &window, Qt::WindowShortcut), &QShortcut::activated,
                         &window, [&window] {
                             // The same as a click: nothing while the button is off.
                             if (window.StartButton()->isEnabled()) window.StartQuery();
                         });
    }
    QObject::connect(Shortcut(QKeySequence::Find, &window, Qt::WindowShortcut),
                     &QShortcut::activated, &window, [&window] {
                         window.FindBox()->setFocus(Qt::ShortcutFocusReason);
                         window.FindBox()->selectAll();
                     });
    QObject::connect(Shortcut(QKeySequence(Qt::Key_Escape), &window, Qt::WindowShortcut),
                     &QShortcut::activated, &window, [&window] {
                         if (window.VisibleList() == window.MainList()) return;
                         window.ShowAllRadio()->click();
                     });
}

}  // namespace quillo::ui
