// RunPermits: the counting semaphore of one batch run, 5 permits available at
// creation and never more than 5. Each run makes its own and shares it (by
// shared_ptr) with its workers, so a worker of a stopped run gives its permit
// back to the run that started it and never to the next one.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace quillo::engine {

class RunPermits {
public:
    static constexpr int kPermits = 5;

    explicit RunPermits(int available = kPermits, int maximum = kPermits);
    RunPermits(const RunPermits&) = delete;
    RunPermits& operator=(const RunPermits&) = delete;

    // Takes one permit, waiting as long as it takes. Returns false, having
    // taken nothing, when `stop` is requested before a permit is free.
    bool Acquire(std::stop_token stop = {});
    // Takes one permit if one is free.
    bool TryAcquire();
    // Gives one permit back. Like a counting semaphore, refuses (false) to go
    // beyond the maximum.
    bool Release();

    int Available() const;
    int Maximum() const { return maximum_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any released_;
    int available_;
    const int maximum_;
};

}  // namespace quillo::engine
