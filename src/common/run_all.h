#pragma once
// Runs several tasks at once and waits for all of them.
//
// Asio's ranged parallel group (Boost 1.81) reads its range after the last
// operation may already have resumed the waiting coroutine, which then frees
// that range: a use-after-free whenever the tasks finish on another worker
// thread. This helper keeps everything the tasks touch in shared state that
// lives until the last of them ends.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace trellin {

// Every task starts before any is awaited. The results come back in task
// order; a task that ended by an exception leaves its slot empty. Each task
// should bound its own run time: cancelling the wait does not stop them.
template <typename T>
boost::asio::awaitable<std::vector<std::optional<T>>> run_all(std::vector<boost::asio::awaitable<T>> tasks) {
    namespace asio = boost::asio;
    using Done = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

    if (tasks.empty()) co_return std::vector<std::optional<T>>{};

    struct State {
        State(const asio::any_io_executor& executor, std::size_t count)
            : results(count), remaining(count), done(executor, 1) {}
        std::vector<std::optional<T>> results;  // each task writes only its own slot
        std::atomic<std::size_t> remaining;
        Done done;
    };
    auto executor = co_await asio::this_coro::executor;
    auto state = std::make_shared<State>(executor, tasks.size());

    for (std::size_t i = 0; i < tasks.size(); ++i) {
        asio::co_spawn(executor, std::move(tasks[i]), [state, i](std::exception_ptr failure, T value) {
            if (!failure) state->results[i].emplace(std::move(value));
            if (state->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                state->done.try_send(boost::system::error_code{});
            }
        });
    }
    co_await state->done.async_receive(asio::use_awaitable);
    co_return std::move(state->results);
}

}  // namespace trellin
