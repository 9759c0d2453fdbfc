#include "engine/run_permits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillo::engine {
namespace {

TEST(RunPermitsTest, FiveOfFiveAndNeverMore) {
    RunPermits permits;
    EXPECT_EQ(permits.Available(), 5);
    EXPECT_EQ(permits.Maximum(), 5);
    EXPECT_FALSE(permits.Release()) << "a sixth permit would let six requests fly";
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(permits.TryAcquire()) << i;
    }
    EXPECT_FALSE(permits.TryAcquire());
    EXPECT_EQ(permits.Available(), 0);
    EXPECT_TRUE(permits.Release());
    EXPECT_TRUE(permits.Acquire());
}

TEST(RunPermitsTest, AcquireWaitsForARelease) {
    RunPermits permits(0, 5);
    std::atomic<bool> acquired = false;
    std::thread taker([&] {
        EXPECT_TRUE(permits.Acquire());
        acquired = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    permits.Release();
    taker.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(permits.Available(), 0);
}

TEST(RunPermitsTest, StopEndsTheWaitWithoutTakingAPermit) {
    RunPermits permits(0, 5);
    std::stop_source stop;
    std::atomic<bool> returned = false;
    bool result = true;
    std::thread taker([&] {
        result = permits.Acquire(stop.get_token());
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    stop.request_stop();
    taker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(permits.Available(), 0);
}

}  // namespace
}  // namespace quillo::engine
