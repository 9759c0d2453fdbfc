// System-wide hotkeys. On X11 a hotkey is a passive key grab on the root
// window; a key press of a grabbed combination runs the hotkey's callback on
// the GUI thread, whichever program has the focus. On a platform without X11
// (offscreen, Wayland without XWayland) every registration fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace quillo::toolkit {

// Modifier bits of a hotkey, the values the Windows hotkey call uses.
inline constexpr std::uint32_t kModAlt = 1;
inline constexpr std::uint32_t kModControl = 2;
inline constexpr std::uint32_t kModShift = 4;
inline constexpr std::uint32_t kModWin = 8;

// Virtual key codes understood: 'A'-'Z' (65-90), '0'-'9' (48-57), the space
// (32) and F1-F12 (112-123).
using HotkeyCallback = std::function<void()>;

// One successful registration.
struct HotkeyRecord {
    QWidget* window = nullptr;  // the window the hotkey was registered for
    int id = 0;
    HotkeyCallback callback;
};

class GlobalHotkeys {
public:
    // GUI thread. Releases every earlier registration with the same id, then
    // grabs the combination. False when id is 0, the key is not one of the
    // codes above, there is no X11 connection, or another client holds the
    // combination (with any of the lock-key variants). On success the record
    // is appended to the list; the callback later runs on the GUI thread,
    // queued, never inside the native event dispatch.
    static bool RegisterGlobalHotkey(QWidget* window, std::uint32_t modifiers,
                                     std::uint32_t virtualKey, HotkeyCallback callback, int id);

    // Releases the registration with `id` (nothing when there is none).
    static void UnregisterGlobalHotkey(int id);

    // True when hotkeys can be registered at all (an X11 connection): a
    // failed registration then means another client holds the combination
    // (or the key has no keycode).
    static bool Available();

    // The successful registrations, in registration order.
    static std::vector<HotkeyRecord> HotkeyList();

    // Releases every grab and empties the list (tests; the program keeps its
    // hotkeys until it ends).
    static void UnregisterAll();

private:
    class Impl;
    static Impl& Instance();
};

}  // namespace quillo::toolkit
