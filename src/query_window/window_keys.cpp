#include "query_window/window_keys.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include "query_window/query_window.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

QShortcut* Shortcut(const QKeySequence& keys, QWidget* parent, Qt::ShortcutContext context) {
    auto* shortcut = new QShortcut(keys, parent);
    shortcut->setContext(context);
    return shortcut;
}

}  // namespace

void WindowKeys::ConnectTo(QueryWindow& window) {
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
