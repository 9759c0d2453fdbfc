// A stand-in for the window's thread in the batch run tests: a thread that
// serves a queue of calls, one at a time, like an event loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quillo::engine::testing {

class GuiThread {
public:
    GuiThread() : thread_([this] { Loop(); }) {}
    ~GuiThread() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        queued_.notify_all();
        thread_.join();
    }
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    std::thread::id Id() const { return thread_.get_id(); }
    bool IsCurrent() const { return std::this_thread::get_id() == Id(); }

    // Runs `call` on this thread and returns when it has run; on the thread
    // itself it runs directly.
    void Run(const std::function<void()>& call) {
        if (IsCurrent()) {
            call();
            return;
        }
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        bool done = false;
        Post([&] {
            call();
            // Notified under the lock, so the caller cannot return and free
            // the variable while it is still being notified.
            std::lock_guard lock(doneMutex);
            done = true;
            doneChanged.notify_one();
        });
        std::unique_lock lock(doneMutex);
        doneChanged.wait(lock, [&] { return done; });
    }

    // The event pump: on this thread, serves the queued calls, first waiting
    // up to `maxMilliseconds` for one when none is queued.
    void Pump(int maxMilliseconds) {
        std::unique_lock lock(mutex_);
        queued_.wait_for(lock, std::chrono::milliseconds(maxMilliseconds),
                         [this] { return quit_ || !queue_.empty(); });
        ServeQueued(lock);
    }

private:
    void Post(std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(call));
        }
        queued_.notify_all();
    }

    void ServeQueued(std::unique_lock<std::mutex>& lock) {
        while (!queue_.empty()) {
            std::function<void()> call = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            call();
            lock.lock();
        }
    }

    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            ServeQueued(lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace quillo::engine::testing
