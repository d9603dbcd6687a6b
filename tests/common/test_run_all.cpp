#include "common/run_all.h"
#include "common/runtime.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include <stdexcept>

namespace trellin {
namespace {

namespace asio = boost::asio;

asio::awaitable<int> hop_then_return(int value) {
    // Finishing after a post lets the tasks end on any worker, and often on
    // another thread than the one still starting the rest.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    if (value < 0) throw std::runtime_error("refused");
    co_return value * 10;
}

asio::awaitable<std::vector<Finished<int>>> gather(std::vector<int> values) {
    std::vector<asio::awaitable<int>> tasks;
    for (int value : values) tasks.push_back(hop_then_return(value));
    co_return co_await run_all(std::move(tasks));
}

TEST(RunAll, OutcomesComeBackInTaskOrderWithTheExceptionThatEndedATask) {
    Runtime runtime(4);
    // Many rounds: the race that freed the task list while it was still being
    // read showed only now and then, on several workers.
    for (int round = 0; round < 200; ++round) {
        auto results = asio::co_spawn(runtime.executor(), gather({1, 2, -1, 4}), asio::use_future).get();
        ASSERT_EQ(results.size(), 4u);
        EXPECT_EQ(results[0], 10);
        EXPECT_EQ(results[1], 20);
        ASSERT_FALSE(results[2].has_value());
        EXPECT_THROW(std::rethrow_exception(results[2].error()), std::runtime_error);
        EXPECT_EQ(results[3], 40);
    }
    auto none = asio::co_spawn(runtime.executor(), gather({}), asio::use_future).get();
    EXPECT_TRUE(none.empty());
    runtime.stop();
}

}  // namespace
}  // namespace trellin
