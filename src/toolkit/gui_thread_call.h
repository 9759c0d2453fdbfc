// Running a call on the GUI thread and getting its value back. Widgets and
// models belong to the GUI thread; every other thread reaches them only
// through CallOnGuiThread, which waits until the GUI thread has served the
// call (a direct call when the caller already is the GUI thread).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillo::toolkit {

// True on the thread that runs the application object's event loop.
inline bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

// Runs `call` on the GUI thread and returns its result. Off the GUI thread the
// caller blocks until the GUI thread has run it. When there is no application
// object any more the call is dropped and a default value returned.
template <typename Call>
auto CallOnGuiThread(Call&& call) -> std::invoke_result_t<Call&> {
    using Result = std::invoke_result_t<Call&>;
    if (OnGuiThread()) return call();
    QCoreApplication* app = QCoreApplication::instance();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(app, [&call] { call(); }, Qt::BlockingQueuedConnection);
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(
            app, [&call, &result] { result.emplace(call()); }, Qt::BlockingQueuedConnection);
        if (!result) return Result{};
        return std::move(*result);
    }
}

// Hands `call` to the GUI thread without waiting for it (direct when already
// there).
template <typename Call>
void PostToGuiThread(Call&& call) {
    if (OnGuiThread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Call>(call),
                              Qt::QueuedConnection);
}

}  // namespace quillo::toolkit
