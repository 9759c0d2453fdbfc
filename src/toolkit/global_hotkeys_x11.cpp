#include "toolkit/global_hotkeys.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <array>
#include <cstdlib>

namespace quillo::toolkit {
namespace {

constexpr xcb_keysym_t kKeysymNumLock = 0xff7f;
constexpr xcb_keysym_t kKeysymF1 = 0xffbe;

// The modifiers that make a combination; lock keys and mouse buttons in an
// event's state are ignored.
constexpr std::uint16_t kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

xcb_keysym_t KeysymOf(std::uint32_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return virtualKey - 'A' + 'a';
    if (virtualKey >= '0' && virtualKey <= '9') return virtualKey;
    if (virtualKey == ' ') return ' ';
    if (virtualKey >= 0x70 && virtualKey <= 0x7B) return kKeysymF1 + (virtualKey - 0x70);
    return 0;
}

std::uint16_t X11Modifiers(std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & kModAlt) mask |= XCB_MOD_MASK_1;
    if (modifiers & kModControl) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModShift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kModWin) mask |= XCB_MOD_MASK_4;
    return mask;
}

// The first keycode that produces `keysym`, or 0.
xcb_keycode_t KeycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (symbols == nullptr) return 0;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

// The modifier bit NumLock sets, read from the server's modifier map (it is
// Mod2 on most servers, but nothing guarantees that).
std::uint16_t NumLockMask(xcb_connection_t* connection) {
    const xcb_keycode_t numLock = KeycodeOf(connection, kKeysymNumLock);
    if (numLock == 0) return 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (reply == nullptr) return 0;
    std::uint16_t mask = 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            if (codes[modifier * perModifier + k] == numLock) {
                mask = static_cast<std::uint16_t>(1u << modifier);
                break;
            }
        }
    }
    std::free(reply);
    return mask;
}

xcb_connection_t* X11Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The first event code of the keyboard extension, or 0 without it. Qt's
// connection uses the extension, and the server then tells a changed
// keyboard mapping through its events rather than the core MappingNotify.
std::uint8_t KeyboardExtensionFirstEvent(xcb_connection_t* connection) {
    static constexpr char kName[] = "XKEYBOARD";
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof kName - 1, kName), nullptr);
    const std::uint8_t first = reply != nullptr && reply->present ? reply->first_event : 0;
    std::free(reply);
    return first;
}

// True for an event that says the keyboard mapping changed: the core
// MappingNotify (keyboard or modifiers), or the keyboard extension's new
// keyboard and map notices.
bool SaysMappingChanged(const xcb_generic_event_t& event, std::uint8_t keyboardFirstEvent) {
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
        return mapping.request == XCB_MAPPING_KEYBOARD || mapping.request == XCB_MAPPING_MODIFIER;
    }
    // The extension's events share one code; the second byte says which:
    // 0 a new keyboard, 1 a changed map.
    constexpr std::uint8_t kNewKeyboardNotify = 0;
    constexpr std::uint8_t kMapNotify = 1;
    const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(&event)[1];
    return keyboardFirstEvent != 0 && type == keyboardFirstEvent &&
           (kind == kNewKeyboardNotify || kind == kMapNotify);
}

}  // namespace

class GlobalHotkeys::Impl : public QAbstractNativeEventFilter {
public:
    struct Entry {
        HotkeyRecord record;
        xcb_keysym_t keysym = 0;
        xcb_keycode_t keycode = 0;
        std::uint16_t modifiers = 0;  // X11 mask, lock keys excluded
    };

    bool Register(QWidget* window, std::uint32_t modifiers, std::uint32_t virtualKey,
                  HotkeyCallback callback, int id) {
        Unregister(id);
        if (id == 0) return false;
        xcb_connection_t* connection = X11Connection();
        if (connection == nullptr) return false;
        const xcb_keysym_t keysym = KeysymOf(virtualKey);
        if (keysym == 0) return false;
        const xcb_keycode_t keycode = KeycodeOf(connection, keysym);
        if (keycode == 0) return false;

        const std::uint16_t mask = X11Modifiers(modifiers);
        if (!Grab(connection, keycode, mask)) return false;

        entries_.push_back({HotkeyRecord{window, id, std::move(callback)}, keysym, keycode, mask});
        // Installed with the first hotkey that works, like a window procedure
        // replaced at the first successful registration.
        if (filterApp_ != QCoreApplication::instance()) {
            filterApp_ = QCoreApplication::instance();
            filterApp_->installNativeEventFilter(this);
            keyboardFirstEvent_ = KeyboardExtensionFirstEvent(connection);
        }
        return true;
    }

    // Another keyboard layout (or a remapped key) moves a letter to another
    // key code: the grabs follow the letters. A combination that another
    // program holds on its new key stays unbound until the next change.
    void FollowKeyboardMapping() {
        refreshPosted_ = false;
        xcb_connection_t* connection = X11Connection();
        if (connection == nullptr) return;
        const xcb_window_t root = RootWindow(connection);
        for (const Entry& entry : entries_) {
            xcb_ungrab_key(connection, entry.keycode, root, XCB_MOD_MASK_ANY);
        }
        for (Entry& entry : entries_) {
            const xcb_keycode_t keycode = KeycodeOf(connection, entry.keysym);
            entry.keycode =
                keycode != 0 && Grab(connection, keycode, entry.modifiers) ? keycode : 0;
        }
        xcb_flush(connection);
    }

    void UnregisterOne(int id) { Unregister(id); }

    void UnregisterAll() {
        while (!entries_.empty()) Unregister(entries_.front().record.id);
    }

    std::vector<HotkeyRecord> List() const {
        std::vector<HotkeyRecord> list;
        for (const Entry& entry : entries_) list.push_back(entry.record);
        return list;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (SaysMappingChanged(*event, keyboardFirstEvent_)) {
            // One refresh for the burst of notices a layout switch sends,
            // after Qt has read the new mapping too.
            if (!refreshPosted_ && !entries_.empty()) {
                refreshPosted_ = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [this] { FollowKeyboardMapping(); },
                    Qt::QueuedConnection);
            }
            return false;
        }
        const std::uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        const std::uint16_t state = key->state & kRelevantModifiers;
        for (const Entry& entry : entries_) {
            if (entry.keycode == 0 || entry.keycode != key->detail || entry.modifiers != state) {
                continue;
            }
            if (type == XCB_KEY_PRESS && entry.record.callback) {
                // Queued: the action may show or hide windows, which should not
                // happen inside Qt's processing of the native event.
                QMetaObject::invokeMethod(QCoreApplication::instance(), entry.record.callback,
                                          Qt::QueuedConnection);
            }
            return true;
        }
        return false;
    }

private:
    // The combination with every variant of the lock keys (NumLock, CapsLock),
    // so the hotkey works whatever lock state the keyboard is in.
    static std::array<std::uint16_t, 4> Variants(xcb_connection_t* connection, std::uint16_t mask) {
        const std::uint16_t numLock = NumLockMask(connection);
        const std::uint16_t capsLock = XCB_MOD_MASK_LOCK;
        return {mask, static_cast<std::uint16_t>(mask | numLock),
                static_cast<std::uint16_t>(mask | capsLock),
                static_cast<std::uint16_t>(mask | numLock | capsLock)};
    }

    // All four grabs or none: a BadAccess on any (another client holds the
    // combination) releases the ones that were made.
    static bool Grab(xcb_connection_t* connection, xcb_keycode_t keycode, std::uint16_t mask) {
        const xcb_window_t root = RootWindow(connection);
        const auto variants = Variants(connection, mask);
        std::array<xcb_void_cookie_t, 4> cookies{};
        for (std::size_t i = 0; i < variants.size(); ++i) {
            cookies[i] = xcb_grab_key_checked(connection, 1, root, variants[i], keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        }
        bool granted = true;
        for (const xcb_void_cookie_t& cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                granted = false;
                std::free(error);
            }
        }
        if (!granted) Ungrab(connection, keycode, mask);
        return granted;
    }

    // Releasing a variant this client never grabbed is harmless: the server
    // only releases grabs of the calling client.
    static void Ungrab(xcb_connection_t* connection, xcb_keycode_t keycode, std::uint16_t mask) {
        const xcb_window_t root = RootWindow(connection);
        for (const std::uint16_t variant : Variants(connection, mask)) {
            xcb_ungrab_key(connection, keycode, root, variant);
        }
        xcb_flush(connection);
    }

    // A released registration also leaves the list: a record whose grab is
    // gone would otherwise answer a later hotkey registered with its id.
    void Unregister(int id) {
        xcb_connection_t* connection = X11Connection();
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->record.id != id) {
                ++it;
                continue;
            }
            if (connection != nullptr && it->keycode != 0) {
                Ungrab(connection, it->keycode, it->modifiers);
            }
            it = entries_.erase(it);
        }
    }

    std::vector<Entry> entries_;
    QPointer<QCoreApplication> filterApp_;  // the application the filter is installed on
    std::uint8_t keyboardFirstEvent_ = 0;
    bool refreshPosted_ = false;
};

GlobalHotkeys::Impl& GlobalHotkeys::Instance() {
    // Lives until the process ends, like the hotkeys themselves.
    static Impl* impl = new Impl;
    return *impl;
}

bool GlobalHotkeys::RegisterGlobalHotkey(QWidget* window, std::uint32_t modifiers,
                                         std::uint32_t virtualKey, HotkeyCallback callback,
                                         int id) {
    return Instance().Register(window, modifiers, virtualKey, std::move(callback), id);
}

void GlobalHotkeys::UnregisterGlobalHotkey(int id) { Instance().UnregisterOne(id); }

bool GlobalHotkeys::Available() { return X11Connection() != nullptr; }

std::vector<HotkeyRecord> GlobalHotkeys::HotkeyList() { return Instance().List(); }

void GlobalHotkeys::UnregisterAll() { Instance().UnregisterAll(); }

}  // namespace quillo::toolkit
