#include "common/clock.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <functional>

namespace asio = boost::asio;

namespace trellin {

Clock::time_point SteadyClock::now() const { return std::chrono::steady_clock::now(); }

asio::awaitable<void> SteadyClock::sleep(duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

namespace {

// Resumes a sleeper on its coroutine's executor, never inline on the caller's
// thread.
void resume(const asio::any_io_executor& ex, std::move_only_function<void()> handler) {
    asio::post(ex, [h = std::make_shared<std::move_only_function<void()>>(std::move(handler))] {
        (*h)();
    });
}

}  // namespace

// One suspended sleeper. The handler is stored until advance() finds it due;
// `fired` covers an advance() that comes before the handler is stored.
struct ManualClock::Waiter {
    time_point deadline;
    asio::any_io_executor executor;
    bool fired = false;
    std::move_only_function<void()> handler;
};

ManualClock::ManualClock() : now_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)) {}

ManualClock::~ManualClock() = default;

Clock::time_point ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

asio::awaitable<void> ManualClock::sleep(duration d) {
    auto waiter = std::make_shared<Waiter>();
    waiter->executor = co_await asio::this_coro::executor;
    {
        std::lock_guard lock(mutex_);
        waiter->deadline = now_ + d;
        if (d <= duration::zero()) co_return;
        waiters_.push_back(waiter);
    }
    // The initiation captures a plain pointer (the frame keeps the waiter
    // alive): GCC 12 destroys a lambda temporary of a co_await expression
    // twice, which released a captured shared_ptr twice.
    Waiter* w = waiter.get();
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this, w](auto completion) {
            std::move_only_function<void()> handler =
                [c = std::move(completion)]() mutable { std::move(c)(); };
            std::unique_lock lock(mutex_);
            if (w->fired) {
                lock.unlock();
                resume(w->executor, std::move(handler));
                return;
            }
            w->handler = std::move(handler);
        },
        asio::use_awaitable);
}

void ManualClock::advance(duration d) {
    std::vector<std::pair<asio::any_io_executor, std::move_only_function<void()>>> due;
    {
        std::lock_guard lock(mutex_);
        now_ += d;
        auto keep = waiters_.begin();
        for (auto& waiter : waiters_) {
            if (waiter->deadline <= now_) {
                waiter->fired = true;
                if (waiter->handler) due.emplace_back(waiter->executor, std::move(waiter->handler));
            } else {
                *keep++ = std::move(waiter);
            }
        }
        waiters_.erase(keep, waiters_.end());
    }
    for (auto& [ex, handler] : due) resume(ex, std::move(handler));
}

void ManualClock::drop_sleepers() {
    std::vector<std::shared_ptr<Waiter>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(waiters_);
    }
    // A pending handler owns the sleeping coroutine, whose frame owns its
    // waiter: release the handlers so the frames go.
    for (auto& waiter : dropped) waiter->handler = nullptr;
}

std::size_t ManualClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

std::optional<Clock::time_point> ManualClock::next_deadline() const {
    std::lock_guard lock(mutex_);
    std::optional<time_point> earliest;
    for (const auto& waiter : waiters_) {
        if (!earliest || waiter->deadline < *earliest) earliest = waiter->deadline;
    }
    return earliest;
}

}  // namespace trellin
