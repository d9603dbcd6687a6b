#pragma once
// Runs several tasks at once: every task starts before any is waited for.
//
// Each task hands its outcome to a one-slot channel that it shares with the
// waiter, so whichever lets go last frees it. (Asio's ranged parallel group in
// Boost 1.81 reads its task list after the last task may already have resumed
// the waiter, which frees that list: a use-after-free when tasks end on another
// worker thread.)
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <exception>
#include <expected>
#include <memory>
#include <vector>

namespace trellin {

// A task's value, or the exception that ended it.
template <typename T>
using Finished = std::expected<T, std::exception_ptr>;

// One started task.
template <typename T>
class Pending {
public:
    explicit Pending(const boost::asio::any_io_executor& executor) : outcome_(std::make_shared<Channel>(executor, 1)) {}

    // Waits for the task to end. Once only.
    boost::asio::awaitable<Finished<T>> wait() {
        auto [ec, finished] = co_await outcome_->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
        if (ec) co_return std::unexpected(std::make_exception_ptr(boost::system::system_error(ec)));
        co_return std::move(finished);
    }

private:
    using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, Finished<T>)>;
    std::shared_ptr<Channel> outcome_;

    template <typename U>
    friend boost::asio::awaitable<std::vector<Pending<U>>> start_all(std::vector<boost::asio::awaitable<U>>);
};

// Starts every task on the calling coroutine's executor. A task not waited
// for runs to its end; its outcome is dropped.
template <typename T>
boost::asio::awaitable<std::vector<Pending<T>>> start_all(std::vector<boost::asio::awaitable<T>> tasks) {
    auto executor = co_await boost::asio::this_coro::executor;
    std::vector<Pending<T>> started;
    started.reserve(tasks.size());
    for (auto& task : tasks) {
        Pending<T> pending(executor);
        boost::asio::co_spawn(
            executor, std::move(task), [outcome = pending.outcome_](std::exception_ptr failure, T value) {
                Finished<T> finished = failure ? Finished<T>(std::unexpected(failure)) : Finished<T>(std::move(value));
                outcome->try_send(boost::system::error_code{}, std::move(finished));
            });
        started.push_back(std::move(pending));
    }
    co_return started;
}

// Runs every task and waits for all of them; the outcomes come back in task
// order. Each task should bound its own run time.
template <typename T>
boost::asio::awaitable<std::vector<Finished<T>>> run_all(std::vector<boost::asio::awaitable<T>> tasks) {
    auto started = co_await start_all(std::move(tasks));
    std::vector<Finished<T>> outcomes;
    outcomes.reserve(started.size());
    for (auto& pending : started) outcomes.push_back(co_await pending.wait());
    co_return outcomes;
}

}  // namespace trellin
