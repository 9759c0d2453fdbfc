// PumpedWait: waits a time span while the calling thread keeps doing its
// job. On the GUI thread that job is serving window events, so a wait there
// never freezes the windows; on any other thread (the batch manager) the wait
// is a plain sleep that a stop request ends at once.
//
// The engine knows nothing of the window toolkit. The GUI layer registers, once
// at start-up, the thread that runs the windows and a pump for it:
//
//   SetEventPump(std::this_thread::get_id(), [](int maxMilliseconds) {
//       QEventLoop loop;
//       QTimer::singleShot(maxMilliseconds, &loop, &QEventLoop::quit);
//       loop.exec();
//   });
//
// The pump serves the thread's events as they come and returns after at most
// about `maxMilliseconds`. It should block while nothing happens: the
// overload QCoreApplication::processEvents(flags, maxtime) returns as soon as
// nothing is pending, which would make the wait spin. PumpedWait on the
// registered thread calls the pump with the time left until the due time (at
// least 1 ms) until that time has come.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace quillo::engine {

// The unit of PumpedWait's amount. Any other value counts as milliseconds.
inline constexpr int kWaitMilliseconds = 0;
inline constexpr int kWaitSeconds = 1;
inline constexpr int kWaitMinutes = 2;
inline constexpr int kWaitHours = 3;

// Registers the GUI thread and its event pump; an empty pump (or a default
// thread id) removes the registration. Thread-safe; a wait already running on
// the GUI thread keeps the pump it started with.
void SetEventPump(std::thread::id guiThread, std::function<void(int maxMilliseconds)> pump);

// Waits amount x unit (milliseconds, seconds, minutes, hours); an amount of 0
// or less returns at once. Returns true when the time has passed.
bool PumpedWait(long long amount, int unit = kWaitMilliseconds);

// The same, ended early when `stop` is requested: returns false then. Off the
// GUI thread a stop wakes the wait at once; on the GUI thread the stop is seen
// as soon as the pump returns.
bool PumpedWait(long long amount, int unit, std::stop_token stop);

// Waits until `due` (steady clock); false when `stop` was requested first.
bool PumpedWaitUntil(std::chrono::steady_clock::time_point due, std::stop_token stop = {});

}  // namespace quillo::engine
