#include "engine/run_permits.h"

#include <algorithm>

namespace quillo::engine {

RunPermits::RunPermits(int available, int maximum)
    : available_(std::clamp(available, 0, std::max(maximum, 0))), maximum_(std::max(maximum, 0)) {}

bool RunPermits::Acquire(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!released_.wait(lock, stop, [this] { return available_ > 0; })) {
        return false;
    }
    --available_;
    return true;
}

bool RunPermits::TryAcquire() {
    std::lock_guard lock(mutex_);
    if (available_ == 0) {
        return false;
    }
    --available_;
    return true;
}

bool RunPermits::Release() {
    {
        std::lock_guard lock(mutex_);
        if (available_ >= maximum_) {
            return false;
        }
        ++available_;
    }
    released_.notify_one();
    return true;
}

int RunPermits::Available() const {
    std::lock_guard lock(mutex_);
    return available_;
}

}  // namespace quillo::engine
