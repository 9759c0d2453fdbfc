// The three global hotkeys (show/hide the QueryWindow, show it, the settings
// panel). By default Ctrl+Alt+Z, Ctrl+Alt+X and Ctrl+Alt+C: combinations that
// ordinary typing never produces, so no program loses a capital letter to
// Quillo. The settings panel (section 界面) holds the tick box "全局热键"
// ([global_hotkeys], ticked when missing) that takes or releases the grabs at
// once, one key-capture field per action, "使用 Shift+Z/X/C" for the classic
// keys and "恢复默认". softset.ini keeps each combination
// ([hotkey_show_hide], [hotkey_query_window], [hotkey_settings], e.g.
// "Ctrl+Alt+Z").
//
// A letter, digit or space without Ctrl, Alt or Win would be taken from every
// program's typing: such a combination is refused, except the classic
// Shift+Z/X/C chosen with their button; two actions never share a
// combination. A combination another program holds is named in a balloon.
// The tray and float menus show the combinations actually bound (none while
// the hotkeys are off or could not be taken).
//
// While a text box of Quillo has the keyboard focus, a hotkey whose
// combination types a character (Shift+Z) is typed there instead of acting:
// the grab takes the keys from our own windows too. A combination with Ctrl,
// Alt or Win types nothing and always acts. While a capture field has the
// focus, the grabs are released so that it sees the keys.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QKeySequence;
class QKeySequenceEdit;
class QLabel;
class QPushButton;

namespace quillo::ui {

class QueryWindow;

struct HotkeyCombination {
    std::uint32_t modifiers = 0;  // toolkit::kMod* bits
    std::uint32_t virtualKey = 0;
    bool operator==(const HotkeyCombination&) const = default;
};

class HotkeyBindings : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> toggleQueryWindow;
        std::function<void()> showQueryWindow;
        std::function<void()> toggleSettingsPanel;
    };
    static constexpr int kCount = 3;

    HotkeyBindings(QueryWindow& window, Actions actions, QObject* parent = nullptr);

    // Adds the controls to the settings panel and, when the switch is
    // ticked, registers the hotkeys.
    void Install();
    void RegisterAll();
    void ReleaseAll();

    QCheckBox* Switch() const { return switch_; }
    QKeySequenceEdit* CaptureField(int index) const { return fields_[static_cast<size_t>(index)]; }
    QPushButton* ClassicButton() const { return classicButton_; }
    QPushButton* DefaultButton() const { return defaultButton_; }
    // Why the last combination was refused; hidden otherwise.
    QLabel* Message() const { return message_; }

    // The combination of hotkey `index` (0..2).
    HotkeyCombination Combination(int index) const {
        return combinations_[static_cast<size_t>(index)];
    }
    // True while hotkey `index` holds its grab.
    bool Bound(int index) const { return bound_[static_cast<size_t>(index)]; }
    // The menu caption of action `index`: "显示隐藏", "查询窗口", "程序设置",
    // followed by its combination while it is bound.
    QString MenuCaption(int index) const;

    // Asks for `combination` for action `index`, as the capture field does:
    // the empty text when it is taken (stored and bound), otherwise why not.
    QString Rebind(int index, const HotkeyCombination& combination);
    // Shift+Z/X/C, or Ctrl+Alt+Z/X/C.
    void UseClassicKeys();
    void UseDefaultKeys();

    static HotkeyCombination DefaultCombination(int index);
    static HotkeyCombination ClassicCombination(int index);
    // Why `combination` may not be a global hotkey (the empty text when it
    // may): a letter, digit or space needs Ctrl, Alt or Win.
    static QString Refusal(const HotkeyCombination& combination);
    // The first key of `keys` as a combination; nothing for a key that
    // cannot be a hotkey (letters, digits, space and F1-F12 can).
    static std::optional<HotkeyCombination> FromKeySequence(const QKeySequence& keys);
    static QKeySequence ToKeySequence(const HotkeyCombination& combination);

    // "Ctrl+Shift+Z", "Alt+F5", "Shift+Space" (any letter case, spaces
    // ignored); nothing when the text names no supported combination.
    static std::optional<HotkeyCombination> Parse(const std::string& text);
    static QString Describe(const HotkeyCombination& combination);

    // When `combination` types a character and one of the application's
    // text boxes has the keyboard focus, types it there and returns true;
    // false otherwise.
    static bool TypeIntoFocusedTextBox(const HotkeyCombination& combination);

    static constexpr const char* kSwitchKey = "global_hotkeys";

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A combination, or whether it is bound, changed: menus refresh their
    // captions.
    void captionsChanged();

private:
    void ReadCombinations();
    void Register(int index);
    void Store(int index);
    void ShowFields();
    void ShowMessage(const QString& text);
    bool Capturing() const;

    QueryWindow& window_;
    std::array<std::function<void()>, kCount> actions_;
    std::array<HotkeyCombination, kCount> combinations_{};
    std::array<bool, kCount> bound_{};
    std::array<QKeySequenceEdit*, kCount> fields_{};
    QCheckBox* switch_ = nullptr;
    QPushButton* classicButton_ = nullptr;
    QPushButton* defaultButton_ = nullptr;
    QLabel* message_ = nullptr;
};

}  // namespace quillo::ui
