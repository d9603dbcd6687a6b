/*
 * Exercises values wrapped with a ranked lock: reading and changing one, sharing one between
 * threads, and the rule for which ranks may be taken while another is held. With
 * TRELLIN_LOCK_CHECKS defined, the same ranks drive run-time checks that abort the process on a
 * forbidden order or on a wait begun with a lock held. Without it nothing is counted, so kChecks
 * lowers the expected counts to 0 and skips the death tests.
 */
#include "app/app.h"
#include "app/guarded.h"
#include "app/lock_checks.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace trellin::app {
namespace {

#ifdef TRELLIN_LOCK_CHECKS
constexpr bool kChecks = true;
#else
constexpr bool kChecks = false;
#endif

// The handle from lock() keeps the lock until the closing brace, so the count is checked once
// inside the block and must be back at 0 after it.
TEST(Guarded, CopySetWithAndLock) {
    Guarded<std::string> state(LockRank::transport_state, "UNKNOWN");
    EXPECT_EQ(state.copy(), "UNKNOWN");
    state.set("PLAYING");
    EXPECT_EQ(state.with([](std::string& s) { return s.size(); }), 7u);
    {
        auto held = state.lock();
        *held = "STOPPED";
        EXPECT_EQ(locks::held_count(), kChecks ? 1u : 0u);
    }
    EXPECT_EQ(locks::held_count(), 0u);
    EXPECT_EQ(state.copy(), "STOPPED");
}

// with() holds the lock across the read and the write, so 4 threads of 10000 steps end at exactly
// 40000. A copy() followed by a set() would let two threads start from the same number and lose a
// step.
TEST(Guarded, ConcurrentIncrementsAreNotLost) {
    Guarded<int> counter(LockRank::scroll_generation, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) counter.with([](int& n) { ++n; });
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter.copy(), 40000);
}

// The first rank is the one already held, the second the one being taken. Permission runs one way,
// and a rank may not nest inside itself.
TEST(LockNesting, OnlyThePermittedChains) {
    using R = LockRank;
    EXPECT_TRUE(nesting_permitted(R::volume, R::volume_display_until));
    EXPECT_TRUE(nesting_permitted(R::volume, R::scroll_generation));
    EXPECT_TRUE(nesting_permitted(R::volume_display_until, R::scroll_generation));
    EXPECT_TRUE(nesting_permitted(R::targets, R::favorites));
    EXPECT_TRUE(nesting_permitted(R::settings_update, R::config));
    EXPECT_FALSE(nesting_permitted(R::favorites, R::targets));
    EXPECT_FALSE(nesting_permitted(R::scroll_generation, R::volume));
    EXPECT_FALSE(nesting_permitted(R::config, R::settings_update));
    EXPECT_FALSE(nesting_permitted(R::targets, R::active_target_id));
    EXPECT_FALSE(nesting_permitted(R::transport_state, R::transport_state));
}

TEST(LockNesting, PermittedChainPasses) {
    Guarded<int> volume(LockRank::volume, 1);
    Guarded<int> until(LockRank::volume_display_until, 2);
    Guarded<int> generation(LockRank::scroll_generation, 3);
    auto v = volume.lock();
    {
        auto u = until.lock();
        auto g = generation.lock();
    }
    // Takes scroll_generation directly under volume, skipping the middle rank, and lets go at
    // once, so just volume is still counted.
    generation.set(4);
    EXPECT_EQ(locks::held_count(), kChecks ? 1u : 0u);
}

TEST(LockChecksDeathTest, ForbiddenNestingAborts) {
    if (!kChecks) GTEST_SKIP() << "lock checks are compiled in Debug builds only";
    Guarded<int> targets(LockRank::targets);
    Guarded<int> favorites(LockRank::favorites);
    // The block runs in a child process, so the abort does not end the test run. The pattern
    // expects the held rank first, then the one asked for.
    EXPECT_DEATH(
        {
            auto f = favorites.lock();
            auto t = targets.lock();
        },
        "lock discipline violated.*favorites, targets");
}

TEST(LockChecksDeathTest, WaitingWithALockHeldAborts) {
    if (!kChecks) GTEST_SKIP() << "lock checks are compiled in Debug builds only";
    Guarded<int> volume(LockRank::volume);
    EXPECT_DEATH(
        {
            auto v = volume.lock();
            locks::expect_none_held("sleep");
        },
        "waiting with a lock held \\(sleep, volume\\)");
}

TEST(LockChecksDeathTest, RequestWithALockHeldAborts) {
    if (!kChecks) GTEST_SKIP() << "lock checks are compiled in Debug builds only";
    Guarded<int> muted(LockRank::muted);
    // Finishes at once if it is ever awaited, so with no abort io.run() returns and the test fails
    // instead of hanging.
    auto never_run = []() -> boost::asio::awaitable<int> { co_return 1; };
    EXPECT_DEATH(
        {
            auto m = muted.lock();
            boost::asio::io_context io;
            boost::asio::co_spawn(io, request(never_run()), boost::asio::detached);
            io.run();
        },
        "waiting with a lock held \\(request, muted\\)");
}

}  // namespace
}  // namespace trellin::app
