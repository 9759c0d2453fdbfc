// For tests on a real X server (they run under Xvfb): the X command-line
// tools, and a second X client standing for another program.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace quillo::x11_test {

inline constexpr int kToolWaitMs = 30000;

// Runs a tool to its end and returns what it printed (empty when it hung).
inline QByteArray RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kToolWaitMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput().trimmed();
}

inline QByteArray Xdotool(const QStringList& arguments) {
    return RunTool(QStringLiteral("xdotool"), arguments);
}

// Types a key combination into the X server as a user would.
inline void Type(const QString& keys) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    ASSERT_TRUE(xdotool.waitForFinished(kToolWaitMs)) << keys.toStdString();
    ASSERT_EQ(xdotool.exitCode(), 0) << keys.toStdString();
}

// A second X client, as another program that holds a key combination.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(connection_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Grabs Shift+<keysym> on the root window; with `everyLockVariant` also
    // with NumLock and CapsLock, as a program with a global shortcut would.
    // True when every grab was granted.
    bool GrabShift(xcb_keysym_t keysym, bool everyLockVariant = false) {
        return Grab(keysym, XCB_MOD_MASK_SHIFT, everyLockVariant);
    }

    // Grabs `keysym` with `modifiers` (XCB_MOD_MASK_*) on the root window.
    bool Grab(xcb_keysym_t keysym, std::uint16_t modifiers, bool everyLockVariant = false) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint16_t numLock = XCB_MOD_MASK_2;  // as on Xvfb
        const std::uint16_t capsLock = XCB_MOD_MASK_LOCK;
        bool granted = code != 0;
        for (const std::uint16_t locks : {std::uint16_t{0}, numLock, capsLock,
                                          static_cast<std::uint16_t>(numLock | capsLock)}) {
            xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_grab_key_checked(connection_, 1, root, modifiers | locks, code,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error != nullptr) granted = false;
            std::free(error);
            if (!everyLockVariant) break;
        }
        return granted;
    }

    // Swaps what the keys of two keysyms produce (as a switch between a
    // QWERTY and a QWERTZ layout swaps Y and Z), for every client. True when
    // the server took the new mapping; calling it again swaps them back.
    bool SwapKeys(xcb_keysym_t first, xcb_keysym_t second) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        const auto codeOf = [symbols](xcb_keysym_t keysym) {
            xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
            const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
            std::free(codes);
            return code;
        };
        const xcb_keycode_t a = codeOf(first);
        const xcb_keycode_t b = codeOf(second);
        xcb_key_symbols_free(symbols);
        if (a == 0 || b == 0) return false;
        bool changed = true;
        for (const auto& [code, from] : {std::pair{a, b}, std::pair{b, a}}) {
            xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
                connection_, xcb_get_keyboard_mapping(connection_, from, 1), nullptr);
            if (mapping == nullptr) return false;
            const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
            xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_change_keyboard_mapping_checked(
                                 connection_, 1, code, mapping->keysyms_per_keycode, keysyms));
            changed = changed && error == nullptr;
            std::free(error);
            std::free(mapping);
        }
        return changed;
    }

private:
    xcb_connection_t* connection_;
};

}  // namespace quillo::x11_test
