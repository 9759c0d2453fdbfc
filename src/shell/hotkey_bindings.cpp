#include "shell/hotkey_bindings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>

#include "files/ini_file.h"
#include "query_window/extra_switches.h"
#include "query_window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/global_hotkeys.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

struct HotkeySlot {
    const char* key;  // softset.ini section and key
    std::uint32_t defaultKey;
};
constexpr std::array<HotkeySlot, 3> kSlots = {{
    {"hotkey_show_hide", 'Z'},
    {"hotkey_query_window", 'X'},
    {"hotkey_settings", 'C'},
}};

constexpr std::uint32_t kSpace = ' ';
constexpr std::uint32_t kF1 = 0x70;

Qt::Key QtKeyOf(std::uint32_t virtualKey) {
    if (virtualKey >= kF1 && virtualKey < kF1 + 12) {
        return static_cast<Qt::Key>(Qt::Key_F1 + static_cast<int>(virtualKey - kF1));
    }
    // Letters, digits and the space have the same codes.
    return static_cast<Qt::Key>(virtualKey);
}

Qt::KeyboardModifiers QtModifiersOf(std::uint32_t modifiers) {
    Qt::KeyboardModifiers qt;
    if (modifiers & toolkit::kModShift) qt |= Qt::ShiftModifier;
    if (modifiers & toolkit::kModControl) qt |= Qt::ControlModifier;
    if (modifiers & toolkit::kModAlt) qt |= Qt::AltModifier;
    if (modifiers & toolkit::kModWin) qt |= Qt::MetaModifier;
    return qt;
}

bool IsTextBox(QWidget* widget) {
    return qobject_cast<QLineEdit*>(widget) != nullptr ||
           qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<QTextEdit*>(widget) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(widget) != nullptr;
}

}  // namespace

HotkeyBindings::HotkeyBindings(QueryWindow& window, Actions actions, QObject* parent)
    : QObject(parent),
      window_(window),
      actions_{std::move(actions.toggleQueryWindow), std::move(actions.showQueryWindow),
               std::move(actions.toggleSettingsPanel)} {}

void HotkeyBindings::Install() {
    ReadCombinations();
    switch_ = window_.ExtraSettings()->AddSwitch(QStringLiteral("全局热键（Shift+Z/X/C）"),
                                                 kSwitchKey, /*onDefault=*/true, [this](bool on) {
                                                     if (on) {
                                                         RegisterAll();
                                                     } else {
                                                         ReleaseAll();
                                                     }
                                                 });
    if (window_.ExtraSettings()->IsOn(kSwitchKey)) RegisterAll();
}

void HotkeyBindings::ReadCombinations() {
    const QString path = window_.SettingsPath();
    for (size_t i = 0; i < kSlots.size(); ++i) {
        const std::string text = files::IniFile::ReadKey(path, kSlots[i].key, kSlots[i].key);
        const std::optional<HotkeyCombination> parsed = Parse(text);
        combinations_[i] =
            parsed ? *parsed : HotkeyCombination{toolkit::kModShift, kSlots[i].defaultKey};
    }
}

void HotkeyBindings::RegisterAll() {
    QStringList held;
    for (size_t i = 0; i < kSlots.size(); ++i) {
        const HotkeyCombination combination = combinations_[i];
        const std::function<void()> action = actions_[i];
        const bool registered = toolkit::GlobalHotkeys::RegisterGlobalHotkey(
            &window_, combination.modifiers, combination.virtualKey,
            [combination, action] {
                if (TypeIntoFocusedTextBox(combination)) return;
                if (action) action();
            },
            static_cast<int>(i) + 1);
        if (!registered) held << Describe(combination);
    }
    // Without an X server nothing can be registered; that is no conflict.
    if (!held.isEmpty() && toolkit::GlobalHotkeys::Available()) {
        toolkit::ShowBalloon(text::Gbk("软件提示："),
                             toolkit::ToGbk(QStringLiteral("热键 %1 已被其他程序占用，未能启用")
                                                .arg(held.join(QStringLiteral("、")))),
                             3);
    }
}

void HotkeyBindings::ReleaseAll() {
    for (size_t i = 0; i < kSlots.size(); ++i) {
        toolkit::GlobalHotkeys::UnregisterGlobalHotkey(static_cast<int>(i) + 1);
    }
}

std::optional<HotkeyCombination> HotkeyBindings::Parse(const std::string& text) {
    QString compact = QString::fromLatin1(text).toUpper();
    compact.remove(QChar(u' '));
    if (compact.isEmpty()) return std::nullopt;
    QStringList parts = compact.split(QChar(u'+'));
    const QString key = parts.takeLast();
    HotkeyCombination combination;
    for (const QString& part : parts) {
        if (part == QStringLiteral("CTRL") || part == QStringLiteral("CONTROL")) {
            combination.modifiers |= toolkit::kModControl;
        } else if (part == QStringLiteral("SHIFT")) {
            combination.modifiers |= toolkit::kModShift;
        } else if (part == QStringLiteral("ALT")) {
            combination.modifiers |= toolkit::kModAlt;
        } else if (part == QStringLiteral("WIN") || part == QStringLiteral("SUPER") ||
                   part == QStringLiteral("META")) {
            combination.modifiers |= toolkit::kModWin;
        } else {
            return std::nullopt;
        }
    }
    if (key.size() == 1 &&
        ((key[0] >= u'A' && key[0] <= u'Z') || (key[0] >= u'0' && key[0] <= u'9'))) {
        combination.virtualKey = key[0].unicode();
    } else if (key == QStringLiteral("SPACE")) {
        combination.virtualKey = kSpace;
    } else if (key.size() >= 2 && key[0] == u'F') {
        bool ok = false;
        const int number = key.mid(1).toInt(&ok);
        if (!ok || number < 1 || number > 12) return std::nullopt;
        combination.virtualKey = kF1 + static_cast<std::uint32_t>(number - 1);
    } else {
        return std::nullopt;
    }
    return combination;
}

QString HotkeyBindings::Describe(const HotkeyCombination& combination) {
    QString text;
    if (combination.modifiers & toolkit::kModControl) text += QStringLiteral("Ctrl+");
    if (combination.modifiers & toolkit::kModAlt) text += QStringLiteral("Alt+");
    if (combination.modifiers & toolkit::kModShift) text += QStringLiteral("Shift+");
    if (combination.modifiers & toolkit::kModWin) text += QStringLiteral("Win+");
    const std::uint32_t key = combination.virtualKey;
    if (key >= kF1 && key < kF1 + 12) {
        text += QStringLiteral("F%1").arg(key - kF1 + 1);
    } else if (key == kSpace) {
        text += QStringLiteral("Space");
    } else {
        text += QChar(static_cast<char16_t>(key));
    }
    return text;
}

bool HotkeyBindings::TypeIntoFocusedTextBox(const HotkeyCombination& combination) {
    if (QApplication::activeWindow() == nullptr) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !IsTextBox(focus)) return false;
    const Qt::Key key = QtKeyOf(combination.virtualKey);
    const Qt::KeyboardModifiers modifiers = QtModifiersOf(combination.modifiers);
    // Only a plain or shifted character key carries text; Ctrl+Shift+Z is
    // the box's own shortcut (redo) instead.
    QString typed;
    const bool plain = (combination.modifiers & ~toolkit::kModShift) == 0;
    if (plain && combination.virtualKey < kF1) {
        QChar c(static_cast<char16_t>(combination.virtualKey));
        typed = (combination.modifiers & toolkit::kModShift) ? QString(c) : QString(c.toLower());
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers, typed);
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, typed);
    QApplication::sendEvent(focus, &release);
    return true;
}

}  // namespace quillo::ui
