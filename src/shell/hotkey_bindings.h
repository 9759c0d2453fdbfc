// The three global hotkeys (show/hide the QueryWindow, show it, the settings
// panel): Shift+Z, Shift+X and Shift+C unless softset.ini names other
// combinations ([hotkey_show_hide], [hotkey_query_window], [hotkey_settings],
// e.g. "Ctrl+Shift+Z"), and the panel's tick box "全局热键（Shift+Z/X/C）"
// ([global_hotkeys], ticked when missing) that takes or releases the grabs at
// once. A combination another program holds is named in a balloon.
//
// While a text box of Quillo has the keyboard focus, a hotkey's combination
// is typed there (a capital letter for Shift+letter) instead of acting: the
// grab takes the keys from our own windows too.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;

namespace quillo::ui {

class QueryWindow;

struct HotkeyCombination {
    std::uint32_t modifiers = 0;  // toolkit::kMod* bits
    std::uint32_t virtualKey = 0;
};

class HotkeyBindings : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> toggleQueryWindow;
        std::function<void()> showQueryWindow;
        std::function<void()> toggleSettingsPanel;
    };

    HotkeyBindings(QueryWindow& window, Actions actions, QObject* parent = nullptr);

    // Adds the tick box to the settings panel and, when it is ticked,
    // registers the hotkeys.
    void Install();
    void RegisterAll();
    void ReleaseAll();

    QCheckBox* Switch() const { return switch_; }
    // The combination of hotkey `index` (0..2) as read from softset.ini.
    HotkeyCombination Combination(int index) const {
        return combinations_[static_cast<size_t>(index)];
    }

    // "Ctrl+Shift+Z", "Alt+F5", "Shift+Space" (any letter case, spaces
    // ignored); nothing when the text names no supported combination.
    static std::optional<HotkeyCombination> Parse(const std::string& text);
    static QString Describe(const HotkeyCombination& combination);

    // When one of the application's text boxes has the keyboard focus, types
    // `combination` there and returns true; false otherwise.
    static bool TypeIntoFocusedTextBox(const HotkeyCombination& combination);

    static constexpr const char* kSwitchKey = "global_hotkeys";

private:
    void ReadCombinations();

    QueryWindow& window_;
    std::array<std::function<void()>, 3> actions_;
    std::array<HotkeyCombination, 3> combinations_{};
    QCheckBox* switch_ = nullptr;
};

}  // namespace quillo::ui
