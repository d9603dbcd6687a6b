#include "common/clock.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>

namespace asio = boost::asio;

namespace trellin {

Clock::time_point SteadyClock::now() const { return std::chrono::steady_clock::now(); }

asio::awaitable<void> SteadyClock::sleep(duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

namespace {

// A move-only callable: what std::move_only_function gives, which libc++ 16
// (the macOS toolchain's library) does not have yet.
class Callback {
public:
    Callback() = default;
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Callback>) Callback(F f)
        : impl_(std::make_unique<Impl<F>>(std::move(f))) {}
    void operator()() { impl_->call(); }
    explicit operator bool() const { return impl_ != nullptr; }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void call() = 0;
    };
    template <class F>
    struct Impl final : Base {
        explicit Impl(F f) : fn(std::move(f)) {}
        void call() override { fn(); }
        F fn;
    };
    std::unique_ptr<Base> impl_;
};

// Resumes a sleeper on its coroutine's executor, never inline on the caller's
// thread.
void resume(const asio::any_io_executor& ex, Callback handler) {
    asio::post(ex, [h = std::make_shared<Callback>(std::move(handler))] { (*h)(); });
}

}  // namespace

// One suspended sleeper. The handler is stored until advance() finds it due;
// `fired` covers an advance() that comes before the handler is stored.
struct ManualClock::Waiter {
    time_point deadline;
    duration asked{};
    asio::any_io_executor executor;
    bool fired = false;
    Callback handler;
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
        waiter->asked = d;
        if (d <= duration::zero()) co_return;
        waiters_.push_back(waiter);
    }
    // The initiation captures a plain pointer (the frame keeps the waiter
    // alive): GCC 12 destroys a lambda temporary of a co_await expression
    // twice, which released a captured shared_ptr twice.
    Waiter* w = waiter.get();
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this, w](auto completion) {
            Callback handler = [c = std::move(completion)]() mutable { std::move(c)(); };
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
    std::vector<std::pair<asio::any_io_executor, Callback>> due;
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
    for (auto& waiter : dropped) waiter->handler = {};
}

std::size_t ManualClock::sleepers_for(duration d) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::ranges::count_if(waiters_, [&](const auto& waiter) { return waiter->asked == d; }));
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
