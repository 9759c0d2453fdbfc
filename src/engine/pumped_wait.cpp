#include "engine/pumped_wait.h"

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quillo::engine {
namespace {

using Clock = std::chrono::steady_clock;

struct EventPump {
    std::thread::id thread;
    std::shared_ptr<const std::function<void(int)>> pump;
};

std::mutex& PumpMutex() {
    static std::mutex mutex;
    return mutex;
}

EventPump& RegisteredPump() {
    static EventPump pump;
    return pump;
}

// The pump to use on the calling thread, or null when it is not the GUI thread.
std::shared_ptr<const std::function<void(int)>> PumpForThisThread() {
    std::lock_guard lock(PumpMutex());
    const EventPump& registered = RegisteredPump();
    if (!registered.pump || registered.thread != std::this_thread::get_id()) {
        return nullptr;
    }
    return registered.pump;
}

long long Multiplier(int unit) {
    switch (unit) {
    case kWaitSeconds: return 1000;
    case kWaitMinutes: return 60'000;
    case kWaitHours: return 3'600'000;
    default: return 1;
    }
}

Clock::time_point DueAfter(long long amount, int unit) {
    const auto now = Clock::now();
    if (amount <= 0) {
        return now;
    }
    // Beyond about 290 years the clock would overflow; nobody waits that long.
    const long long multiplier = Multiplier(unit);
    const long long limit = LLONG_MAX / 1'000'000 / multiplier / 2;
    const long long milliseconds = (amount > limit ? limit : amount) * multiplier;
    return now + std::chrono::milliseconds(milliseconds);
}

int MillisecondsLeft(Clock::time_point due, Clock::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    if (left < 1) {
        return 1;
    }
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

void SetEventPump(std::thread::id guiThread, std::function<void(int maxMilliseconds)> pump) {
    std::lock_guard lock(PumpMutex());
    EventPump& registered = RegisteredPump();
    if (!pump || guiThread == std::thread::id()) {
        registered = EventPump{};
        return;
    }
    registered.thread = guiThread;
    registered.pump = std::make_shared<const std::function<void(int)>>(std::move(pump));
}

bool PumpedWait(long long amount, int unit) {
    return PumpedWaitUntil(DueAfter(amount, unit), std::stop_token());
}

bool PumpedWait(long long amount, int unit, std::stop_token stop) {
    return PumpedWaitUntil(DueAfter(amount, unit), std::move(stop));
}

bool PumpedWaitUntil(Clock::time_point due, std::stop_token stop) {
    if (const auto pump = PumpForThisThread()) {
        for (;;) {
            if (stop.stop_requested()) {
                return false;
            }
            const auto now = Clock::now();
            if (now >= due) {
                return true;
            }
            (*pump)(MillisecondsLeft(due, now));
        }
    }

    // Nobody notifies this variable: the wait ends at the due time or when
    // the stop callback that wait_until registers wakes it.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested() && Clock::now() < due) {
        wake.wait_until(lock, stop, due, [] { return false; });
    }
    return !stop.stop_requested();
}

}  // namespace quillo::engine
