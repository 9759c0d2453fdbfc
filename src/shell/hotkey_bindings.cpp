#include "shell/hotkey_bindings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "files/ini_file.h"
#include "query_window/settings/extra_switches.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/global_hotkeys.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

struct HotkeySlot {
    const char* key;  // softset.ini section and key
    std::uint32_t letter;
    const char16_t* caption;  // of the menu item
};
constexpr std::array<HotkeySlot, HotkeyBindings::kCount> kSlots = {{
    {"hotkey_show_hide", 'Z', u"显示隐藏"},
    {"hotkey_query_window", 'X', u"查询窗口"},
    {"hotkey_settings", 'C', u"程序设置"},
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

HotkeyCombination HotkeyBindings::DefaultCombination(int index) {
    return {toolkit::kModControl | toolkit::kModAlt, kSlots[static_cast<size_t>(index)].letter};
}

HotkeyCombination HotkeyBindings::ClassicCombination(int index) {
    return {toolkit::kModShift, kSlots[static_cast<size_t>(index)].letter};
}

QString HotkeyBindings::Refusal(const HotkeyCombination& combination) {
    const std::uint32_t key = combination.virtualKey;
    const bool typed = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == kSpace;
    constexpr std::uint32_t kCommandModifiers =
        toolkit::kModControl | toolkit::kModAlt | toolkit::kModWin;
    if (typed && (combination.modifiers & kCommandModifiers) == 0) {
        return QStringLiteral(
                   "%1 是打字时会按到的键，会被从所有程序里抢走；请加上 Ctrl、Alt 或 Win")
            .arg(Describe(combination));
    }
    return {};
}

std::optional<HotkeyCombination> HotkeyBindings::FromKeySequence(const QKeySequence& keys) {
    if (keys.isEmpty()) return std::nullopt;
    const QKeyCombination pressed = keys[0];
    const int key = pressed.key();
    HotkeyCombination combination;
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
        key == Qt::Key_Space) {
        combination.virtualKey = static_cast<std::uint32_t>(key);
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        combination.virtualKey = kF1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    } else {
        return std::nullopt;
    }
    const Qt::KeyboardModifiers modifiers = pressed.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier) combination.modifiers |= toolkit::kModShift;
    if (modifiers & Qt::ControlModifier) combination.modifiers |= toolkit::kModControl;
    if (modifiers & Qt::AltModifier) combination.modifiers |= toolkit::kModAlt;
    if (modifiers & Qt::MetaModifier) combination.modifiers |= toolkit::kModWin;
    return combination;
}

QKeySequence HotkeyBindings::ToKeySequence(const HotkeyCombination& combination) {
    return QKeySequence(
        QKeyCombination(QtModifiersOf(combination.modifiers), QtKeyOf(combination.virtualKey)));
}

void HotkeyBindings::Install() {
    ReadCombinations();
    ExtraSwitches& panel = *window_.ExtraSettings();
    switch_ = panel.AddSwitch(SettingsSection::Interface, QStringLiteral("全局热键"), kSwitchKey,
                              /*onDefault=*/true, [this](bool on) {
                                  if (on) {
                                      RegisterAll();
                                  } else {
                                      ReleaseAll();
                                  }
                              });
    QGroupBox* section = panel.Section(SettingsSection::Interface);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(18, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    for (int i = 0; i < kCount; ++i) {
        auto* field = new QKeySequenceEdit(section);
        field->setObjectName(QStringLiteral("hotkey_field_%1").arg(i));
        auto* label =
            new QLabel(QString::fromUtf16(kSlots[static_cast<size_t>(i)].caption), section);
        label->setBuddy(field);
        grid->addWidget(label, i, 0);
        grid->addWidget(field, i, 1);
        grid->setColumnStretch(1, 1);
        field->installEventFilter(this);
        connect(field, &QKeySequenceEdit::editingFinished, this, [this, i, field] {
            const QKeySequence keys = field->keySequence();
            if (keys.isEmpty() || keys == ToKeySequence(combinations_[static_cast<size_t>(i)])) {
                ShowFields();
                return;
            }
            const std::optional<HotkeyCombination> combination = FromKeySequence(keys);
            const QString refused =
                combination ? Rebind(i, *combination)
                            : QStringLiteral("%1 不能作为全局热键（可用字母、数字、空格或 F1–F12）")
                                  .arg(keys.toString(QKeySequence::NativeText));
            if (!refused.isEmpty()) ShowMessage(refused);
        });
        fields_[static_cast<size_t>(i)] = field;
    }
    QVBoxLayout* rows = panel.SectionLayout(SettingsSection::Interface);
    rows->addLayout(grid);
    message_ = new QLabel(section);
    message_->setObjectName(QStringLiteral("hotkey_message"));
    message_->setWordWrap(true);
    message_->hide();
    rows->addWidget(message_);
    // One above the other: side by side they are wider than the panel.
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(18, 0, 0, 0);
    classicButton_ = new QPushButton(QStringLiteral("使用 Shift+Z/X/C"), section);
    classicButton_->setObjectName(QStringLiteral("hotkey_classic"));
    defaultButton_ = new QPushButton(QStringLiteral("恢复默认"), section);
    defaultButton_->setObjectName(QStringLiteral("hotkey_default"));
    buttons->addWidget(classicButton_, 0, Qt::AlignLeft);
    buttons->addWidget(defaultButton_, 0, Qt::AlignLeft);
    rows->addLayout(buttons);
    connect(classicButton_, &QPushButton::clicked, this, &HotkeyBindings::UseClassicKeys);
    connect(defaultButton_, &QPushButton::clicked, this, &HotkeyBindings::UseDefaultKeys);
    ShowFields();
    if (window_.ExtraSettings()->IsOn(kSwitchKey)) RegisterAll();
}

void HotkeyBindings::ReadCombinations() {
    const QString path = window_.SettingsPath();
    for (int i = 0; i < kCount; ++i) {
        const size_t slot = static_cast<size_t>(i);
        const std::string text =
            files::IniFile::ReadKey(path, kSlots[slot].key, kSlots[slot].key);
        std::optional<HotkeyCombination> parsed = Parse(text);
        // The classic key of this action was chosen with its button; any
        // other combination that would take typing is not taken.
        if (parsed && !Refusal(*parsed).isEmpty() && !(*parsed == ClassicCombination(i))) {
            parsed.reset();
        }
        for (int j = 0; parsed && j < i; ++j) {
            if (combinations_[static_cast<size_t>(j)] == *parsed) parsed.reset();
        }
        combinations_[slot] = parsed ? *parsed : DefaultCombination(i);
    }
}

QString HotkeyBindings::MenuCaption(int index) const {
    const QString caption = QString::fromUtf16(kSlots[static_cast<size_t>(index)].caption);
    return Bound(index) ? caption + Describe(Combination(index)) : caption;
}

void HotkeyBindings::Register(int index) {
    const size_t slot = static_cast<size_t>(index);
    const HotkeyCombination combination = combinations_[slot];
    const std::function<void()> action = actions_[slot];
    bound_[slot] = toolkit::GlobalHotkeys::RegisterGlobalHotkey(
        &window_, combination.modifiers, combination.virtualKey,
        [combination, action] {
            if (TypeIntoFocusedTextBox(combination)) return;
            if (action) action();
        },
        index + 1);
    // Without an X server nothing can be registered; that is no conflict.
    if (!bound_[slot] && toolkit::GlobalHotkeys::Available()) {
        toolkit::ShowBalloon(
            text::Gbk("软件提示："),
            toolkit::ToGbk(
                QStringLiteral("热键 %1 已被其他程序占用，未能启用").arg(Describe(combination))),
            3);
    }
}

void HotkeyBindings::RegisterAll() {
    for (int i = 0; i < kCount; ++i) Register(i);
    emit captionsChanged();
}

void HotkeyBindings::ReleaseAll() {
    for (int i = 0; i < kCount; ++i) {
        toolkit::GlobalHotkeys::UnregisterGlobalHotkey(i + 1);
        bound_[static_cast<size_t>(i)] = false;
    }
    emit captionsChanged();
}

QString HotkeyBindings::Rebind(int index, const HotkeyCombination& combination) {
    const size_t slot = static_cast<size_t>(index);
    if (combinations_[slot] == combination) return {};
    QString refused = Refusal(combination);
    for (int j = 0; refused.isEmpty() && j < kCount; ++j) {
        if (j != index && combinations_[static_cast<size_t>(j)] == combination) {
            refused = QStringLiteral("%1 已用于“%2”")
                          .arg(Describe(combination),
                               QString::fromUtf16(kSlots[static_cast<size_t>(j)].caption));
        }
    }
    if (!refused.isEmpty()) {
        ShowFields();
        return refused;
    }
    combinations_[slot] = combination;
    Store(index);
    if (switch_ == nullptr || switch_->isChecked()) {
        if (Capturing()) {
            bound_[slot] = false;  // taken when the capture field is left
        } else {
            Register(index);
        }
    }
    ShowMessage({});
    ShowFields();
    emit captionsChanged();
    return {};
}

void HotkeyBindings::UseClassicKeys() {
    for (int i = 0; i < kCount; ++i) combinations_[static_cast<size_t>(i)] = ClassicCombination(i);
    for (int i = 0; i < kCount; ++i) Store(i);
    ShowMessage({});
    ShowFields();
    if (switch_ == nullptr || switch_->isChecked()) RegisterAll();
}

void HotkeyBindings::UseDefaultKeys() {
    for (int i = 0; i < kCount; ++i) combinations_[static_cast<size_t>(i)] = DefaultCombination(i);
    for (int i = 0; i < kCount; ++i) Store(i);
    ShowMessage({});
    ShowFields();
    if (switch_ == nullptr || switch_->isChecked()) RegisterAll();
}

void HotkeyBindings::Store(int index) {
    const size_t slot = static_cast<size_t>(index);
    files::IniFile::WriteKey(window_.SettingsPath(), kSlots[slot].key, kSlots[slot].key,
                               Describe(combinations_[slot]).toStdString());
}

void HotkeyBindings::ShowFields() {
    for (int i = 0; i < kCount; ++i) {
        QKeySequenceEdit* field = fields_[static_cast<size_t>(i)];
        if (field == nullptr) continue;
        const QSignalBlocker quiet(field);
        field->setKeySequence(ToKeySequence(combinations_[static_cast<size_t>(i)]));
    }
}

void HotkeyBindings::ShowMessage(const QString& text) {
    if (message_ == nullptr) return;
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

bool HotkeyBindings::Capturing() const {
    QWidget* focus = QApplication::focusWidget();
    for (QKeySequenceEdit* field : fields_) {
        if (field != nullptr && focus != nullptr &&
            (focus == field || field->isAncestorOf(focus))) {
            return true;
        }
    }
    return false;
}

bool HotkeyBindings::eventFilter(QObject* watched, QEvent* event) {
    const bool field = std::find(fields_.begin(), fields_.end(), watched) != fields_.end();
    if (field && (switch_ == nullptr || switch_->isChecked())) {
        // The grabs would take the very keys the field is to capture.
        if (event->type() == QEvent::FocusIn) {
            for (int i = 0; i < kCount; ++i) toolkit::GlobalHotkeys::UnregisterGlobalHotkey(i + 1);
        } else if (event->type() == QEvent::FocusOut) {
            QTimer::singleShot(0, this, [this] {
                if (!Capturing() && (switch_ == nullptr || switch_->isChecked())) RegisterAll();
            });
        }
    }
    return QObject::eventFilter(watched, event);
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
    // Only a combination that types a character (a letter, digit or space,
    // alone or with Shift) belongs to a text box. Anything with Ctrl, Alt or
    // Win, or an F key, types nothing there: it always acts. The window
    // starts with the caret in the paste box, so passing those to the box
    // would leave the hotkeys dead until the first click elsewhere.
    const bool typesCharacter =
        (combination.modifiers & ~toolkit::kModShift) == 0 && combination.virtualKey < kF1;
    if (!typesCharacter) return false;
    if (QApplication::activeWindow() == nullptr) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !IsTextBox(focus)) return false;
    const Qt::Key key = QtKeyOf(combination.virtualKey);
    const Qt::KeyboardModifiers modifiers = QtModifiersOf(combination.modifiers);
    const QChar c(static_cast<char16_t>(combination.virtualKey));
    const QString typed =
        (combination.modifiers & toolkit::kModShift) ? QString(c) : QString(c.toLower());
    QKeyEvent press(QEvent::KeyPress, key, modifiers, typed);
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, typed);
    QApplication::sendEvent(focus, &release);
    return true;
}

}  // namespace quillo::ui
