#include "engine/pumped_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch_gui_thread.h"

namespace quillo::engine {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class PumpedWaitTest : public ::testing::Test {
protected:
    void TearDown() override { SetEventPump({}, nullptr); }
};

TEST_F(PumpedWaitTest, OffTheGuiThreadSleepsAtLeastTheAmount) {
    struct Case {
        long long amount;
        int unit;
        milliseconds atLeast;
    };
    const std::vector<Case> cases = {
        {120, kWaitMilliseconds, milliseconds(120)},
        {1, kWaitSeconds, milliseconds(1000)},
        {150, 7, milliseconds(150)},  // an unknown unit counts as milliseconds
    };
    for (const Case& c : cases) {
        const auto begin = Clock::now();
        EXPECT_TRUE(PumpedWait(c.amount, c.unit)) << c.amount << " unit " << c.unit;
        EXPECT_GE(Clock::now() - begin, c.atLeast) << c.amount << " unit " << c.unit;
    }
}

TEST_F(PumpedWaitTest, NothingToWaitReturnsAtOnceWithoutPumping) {
    std::atomic<int> pumped = 0;
    SetEventPump(std::this_thread::get_id(), [&](int) { ++pumped; });
    EXPECT_TRUE(PumpedWait(0));
    EXPECT_TRUE(PumpedWait(-5, kWaitHours));
    EXPECT_EQ(pumped.load(), 0);
}

// The pump is handed the time left, which shows the unit's multiplier
// without waiting minutes or hours: the pump stops the wait at its first call.
TEST_F(PumpedWaitTest, GuiThreadPumpIsHandedTheTimeLeft) {
    struct Case {
        long long amount;
        int unit;
        int expected;
    };
    const std::vector<Case> cases = {
        {400, kWaitMilliseconds, 400},
        {3, kWaitSeconds, 3000},
        {2, kWaitMinutes, 120'000},
        {1, kWaitHours, 3'600'000},
        {800, 42, 800},
    };
    for (const Case& c : cases) {
        std::stop_source stop;
        std::vector<int> asked;
        SetEventPump(std::this_thread::get_id(), [&](int maxMilliseconds) {
            asked.push_back(maxMilliseconds);
            stop.request_stop();
        });
        EXPECT_FALSE(PumpedWait(c.amount, c.unit, stop.get_token()));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_LE(asked[0], c.expected) << c.amount << " unit " << c.unit;
        EXPECT_GT(asked[0], c.expected / 2) << c.amount << " unit " << c.unit;
    }
}

TEST_F(PumpedWaitTest, GuiThreadKeepsServingItsEventsWhileWaiting) {
    testing::GuiThread gui;
    SetEventPump(gui.Id(), [&gui](int maxMilliseconds) { gui.Pump(maxMilliseconds); });

    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    };
    std::stop_source stop;
    std::atomic<bool> waiting = false;
    std::thread waiter([&] {
        gui.Run([&] {
            waiting = true;
            EXPECT_FALSE(PumpedWait(1, kWaitHours, stop.get_token()));
            note("wait over");
        });
    });
    while (!waiting) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    // Served by the GUI thread while it waits; the wait would last an hour
    // if the call had to wait for its end.
    gui.Run([&] {
        note("served");
        stop.request_stop();
    });
    waiter.join();
    EXPECT_EQ(order, (std::vector<std::string>{"served", "wait over"}));
}

TEST_F(PumpedWaitTest, OtherThreadsAreNotPumped) {
    std::atomic<int> pumped = 0;
    testing::GuiThread gui;
    SetEventPump(gui.Id(), [&](int) { ++pumped; });
    EXPECT_TRUE(PumpedWait(30));
    EXPECT_EQ(pumped.load(), 0);
}

TEST_F(PumpedWaitTest, StopEndsTheWaitOffTheGuiThread) {
    std::stop_source stop;
    std::atomic<bool> returned = false;
    bool result = true;
    std::thread waiter([&] {
        result = PumpedWait(1, kWaitHours, stop.get_token());
        returned = true;
    });
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(returned.load());
    stop.request_stop();
    waiter.join();
    EXPECT_FALSE(result);

    // Already stopped: returns at once.
    EXPECT_FALSE(PumpedWaitUntil(Clock::now() + std::chrono::hours(1), stop.get_token()));
}

}  // namespace
}  // namespace quillo::engine
