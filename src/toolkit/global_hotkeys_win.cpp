/*
 * Registers system-wide hotkeys with Windows and turns their WM_HOTKEY messages into queued
 * callbacks. The id ties the parts together: it goes to RegisterHotKey, is stored in records_ and
 * comes back in the message's wParam. Windows posts the message to the thread that registered, so
 * registering and releasing belong on the GUI thread.
 */
#include "toolkit/global_hotkeys.h"

#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace quillo::toolkit {
namespace {

// The modifier bits are the ones RegisterHotKey takes (MOD_ALT 1,
// MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8).
bool KnownKey(std::uint32_t virtualKey) {
    // Letters and digits have virtual key codes equal to their upper-case ASCII codes, so 'A' (65)
    // passes and 'a' (97) is refused.
    return (virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9') ||
           virtualKey == ' ' || (virtualKey >= VK_F1 && virtualKey <= VK_F12);
}

}  // namespace

// RegisterHotKey with no window: WM_HOTKEY arrives in the GUI thread's queue,
// where Qt's event dispatcher hands it to the native event filters.
class GlobalHotkeys::Impl : public QAbstractNativeEventFilter {
public:
    bool Register(QWidget* window, std::uint32_t modifiers, std::uint32_t virtualKey,
                  HotkeyCallback callback, int id) {
        // Released before the checks, so a failed call leaves the id without a hotkey; the earlier
        // one is not restored.
        Unregister(id);
        if (id == 0 || !KnownKey(virtualKey) || QCoreApplication::instance() == nullptr) {
            return false;
        }
        // Other bits are masked off, and MOD_NOREPEAT keeps a held key from firing again and
        // again. Alt+Control (1 | 2 = 3) becomes 0x4003.
        const UINT mods = (modifiers & (kModAlt | kModControl | kModShift | kModWin)) | MOD_NOREPEAT;
        // Fails with ERROR_HOTKEY_ALREADY_REGISTERED when another program
        // holds the combination.
        if (!RegisterHotKey(nullptr, id, mods, virtualKey)) return false;
        records_.push_back(HotkeyRecord{window, id, std::move(callback)});
        // The QPointer turns null when the application object is destroyed, so a later application
        // gets the filter again, while further hotkeys under the same one do not reinstall it.
        if (filterApp_ != QCoreApplication::instance()) {
            filterApp_ = QCoreApplication::instance();
            filterApp_->installNativeEventFilter(this);
        }
        return true;
    }

    void UnregisterOne(int id) { Unregister(id); }

    // Each pass erases at least the front record, which ends the loop. Unregister takes the id by
    // value, as the record it came from is erased.
    void UnregisterAll() {
        while (!records_.empty()) Unregister(records_.front().id);
    }

    std::vector<HotkeyRecord> List() const { return records_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") return false;
        const auto* msg = static_cast<const MSG*>(message);
        // A hotkey message with a window handle was not registered here, so it passes on to Qt.
        if (msg->message != WM_HOTKEY || msg->hwnd != nullptr) return false;
        const int id = static_cast<int>(msg->wParam);
        for (const HotkeyRecord& record : records_) {
            if (record.id != id) continue;
            if (record.callback) {
                // Queued: the action may show or hide windows, which should not
                // happen inside the dispatch of the native message.
                QMetaObject::invokeMethod(QCoreApplication::instance(), record.callback,
                                          Qt::QueuedConnection);
            }
            // Consumed even when the record has no callback.
            return true;
        }
        return false;
    }

private:
    void Unregister(int id) {
        for (auto it = records_.begin(); it != records_.end();) {
            if (it->id != id) {
                ++it;
                continue;
            }
            UnregisterHotKey(nullptr, id);
            it = records_.erase(it);
        }
    }

    std::vector<HotkeyRecord> records_;
    QPointer<QCoreApplication> filterApp_;
};

GlobalHotkeys::Impl& GlobalHotkeys::Instance() {
    // Never deleted, so the filter pointer Qt holds stays valid.
    static Impl* impl = new Impl;
    return *impl;
}

bool GlobalHotkeys::RegisterGlobalHotkey(QWidget* window, std::uint32_t modifiers,
                                         std::uint32_t virtualKey, HotkeyCallback callback,
                                         int id) {
    return Instance().Register(window, modifiers, virtualKey, std::move(callback), id);
}

void GlobalHotkeys::UnregisterGlobalHotkey(int id) { Instance().UnregisterOne(id); }

bool GlobalHotkeys::Available() { return QCoreApplication::instance() != nullptr; }

std::vector<HotkeyRecord> GlobalHotkeys::HotkeyList() { return Instance().List(); }

void GlobalHotkeys::UnregisterAll() { Instance().UnregisterAll(); }

}  // namespace quillo::toolkit
