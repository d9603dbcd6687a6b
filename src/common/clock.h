#pragma once
// The program's own waits (poll intervals, bursts, debounces, favorite retries)
// go through a Clock so that tests can drive time by hand. Network time limits
// are not the Clock's business: they stay real.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace trellin {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    virtual time_point now() const = 0;
    // Suspends the calling coroutine for d; resumes on the coroutine's executor.
    virtual boost::asio::awaitable<void> sleep(duration d) = 0;
};

// The real monotonic clock; sleeps are Asio steady timers.
class SteadyClock final : public Clock {
public:
    time_point now() const override;
    boost::asio::awaitable<void> sleep(duration d) override;
};

// A clock that only moves when a test calls advance(). Sleepers whose deadline
// has been reached are resumed on their own executors. Pending sleepers hold
// coroutine frames: call drop_sleepers() (or destroy the clock) after the run
// time has stopped and before its io_context is destroyed.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;

    time_point now() const override;
    boost::asio::awaitable<void> sleep(duration d) override;

    // Moves time forward by d and wakes every sleeper that is due.
    void advance(duration d);
    // Number of coroutines currently suspended in sleep().
    std::size_t sleepers() const;
    // Number of those that asked to sleep exactly d (tests tell one wait,
    // such as a search window, from the others this way).
    std::size_t sleepers_for(duration d) const;
    // Deadline of the earliest sleeper, if any.
    std::optional<time_point> next_deadline() const;
    // Drops every pending sleeper without resuming it. Call after the run time
    // has stopped and before its io_context is destroyed.
    void drop_sleepers();

    struct Waiter;

private:
    mutable std::mutex mutex_;
    time_point now_;
    std::vector<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace trellin
