/*
 * Runs coroutines on a Runtime that sleep on a clock, and checks when they wake. ManualClock moves
 * only through advance, so those tests first wait until sleepers() shows the coroutines suspended,
 * then advance, then poll a counter or flag because the wake-up happens on a worker thread.
 */
#include "common/clock.h"
#include "common/runtime.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;

namespace trellin {
namespace {

TEST(ManualClock, SleepersWakeOnlyWhenTheirDeadlineIsReached) {
    ManualClock clock;
    Runtime runtime(2);
    std::atomic<int> woke{0};
    auto sleeper = [&](Clock::duration d) -> boost::asio::awaitable<void> {
        co_await clock.sleep(d);
        ++woke;
    };
    runtime.spawn(sleeper(5s));
    runtime.spawn(sleeper(1500ms));
    // Both sleeps must be registered before the clock moves; a later one would count its deadline
    // from the advanced time.
    ASSERT_TRUE(test::eventually([&] { return clock.sleepers() == 2; }));

    clock.advance(1s);
    EXPECT_EQ(woke.load(), 0);
    // 1 s + 500 ms lands exactly on the 1500 ms deadline, so reaching it is enough.
    clock.advance(500ms);
    ASSERT_TRUE(test::eventually([&] { return woke.load() == 1; }));
    EXPECT_EQ(clock.sleepers(), 1u);
    clock.advance(3500ms);
    ASSERT_TRUE(test::eventually([&] { return woke.load() == 2; }));
    runtime.stop();
}

TEST(ManualClock, AdvanceBeforeTheSleeperSuspendsStillWakesIt) {
    ManualClock clock;
    Runtime runtime(1);
    std::atomic<bool> woke{false};
    auto t0 = clock.now();
    // A named lambda: a coroutine lambda's captures live in the closure.
    auto sleeper = [&]() -> boost::asio::awaitable<void> {
        // If a zero sleep waited for an advance, it would use up the single one below and the
        // second sleep would not end.
        co_await clock.sleep(0s);
        co_await clock.sleep(1s);
        woke = true;
    };
    runtime.spawn(sleeper());
    ASSERT_TRUE(test::eventually([&] { return clock.sleepers() == 1; }));
    clock.advance(2s);
    ASSERT_TRUE(test::eventually([&] { return woke.load(); }));
    EXPECT_EQ(clock.now() - t0, 2s);
    runtime.stop();
}

TEST(SteadyClock, SleepsForReal) {
    SteadyClock clock;
    Runtime runtime(1);
    std::atomic<bool> woke{false};
    auto start = clock.now();
    auto sleeper = [&]() -> boost::asio::awaitable<void> {
        co_await clock.sleep(20ms);
        woke = true;
    };
    runtime.spawn(sleeper());
    ASSERT_TRUE(test::eventually([&] { return woke.load(); }));
    EXPECT_GE(clock.now() - start, 20ms);
}

}  // namespace
}  // namespace trellin
