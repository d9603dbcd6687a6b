#include "sonos/host_slots.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace trellin::sonos {

namespace net = boost::asio;

struct HostSlots::Waiter {
    explicit Waiter(net::any_io_executor ex) : executor(ex), timer(ex) {}
    net::any_io_executor executor;
    net::steady_timer timer;  // touched on `executor` only
    bool granted = false;     // under the owner's mutex
};

// A place in the line, left however the waiting coroutine ends: with the
// slot, empty-handed at the deadline, or destroyed unresumed when its run
// time shuts down (a waiter left behind would hold a timer of a gone
// io_context).
class HostSlots::Place {
public:
    Place(HostSlots& slots, std::string key, std::shared_ptr<Waiter> waiter)
        : slots_(slots), key_(std::move(key)), waiter_(std::move(waiter)) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (!done_) slots_.leave(key_, waiter_);
    }

    Slot outcome() {
        done_ = true;
        std::lock_guard lock(slots_.mutex_);
        if (waiter_->granted) return Slot(&slots_, key_);
        auto it = slots_.hosts_.find(key_);
        if (it != slots_.hosts_.end()) std::erase(it->second.waiters, waiter_);
        return Slot{};
    }

private:
    HostSlots& slots_;
    std::string key_;
    std::shared_ptr<Waiter> waiter_;
    bool done_ = false;
};

net::awaitable<HostSlots::Slot> HostSlots::acquire(std::string key, std::chrono::steady_clock::time_point deadline) {
    auto ex = co_await net::this_coro::executor;
    auto waiter = std::make_shared<Waiter>(ex);
    {
        std::lock_guard lock(mutex_);
        auto& host = hosts_[key];
        if (host.in_flight < per_host_) {
            ++host.in_flight;
            co_return Slot(this, std::move(key));
        }
        waiter->timer.expires_at(deadline);
        host.waiters.push_back(waiter);
    }
    Place place(*this, std::move(key), waiter);
    // Woken by release() cancelling the timer, or by the deadline.
    co_await waiter->timer.async_wait(net::as_tuple(net::use_awaitable));
    co_return place.outcome();
}

// A waiter gone unresumed: out of the line, and a slot handed to it is given
// up without passing it on (the others still wait within their deadlines).
void HostSlots::leave(const std::string& key, const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(key);
    if (it == hosts_.end()) return;
    auto& host = it->second;
    if (waiter->granted) {
        --host.in_flight;
    } else {
        std::erase(host.waiters, waiter);
    }
    if (host.in_flight == 0 && host.waiters.empty()) hosts_.erase(it);
}

void HostSlots::release(const std::string& key) {
    std::shared_ptr<Waiter> next;
    {
        std::lock_guard lock(mutex_);
        auto it = hosts_.find(key);
        if (it == hosts_.end()) return;
        auto& host = it->second;
        if (host.waiters.empty()) {
            if (--host.in_flight == 0) hosts_.erase(it);
            return;
        }
        // The slot passes straight to the next waiter: in_flight stays.
        next = std::move(host.waiters.front());
        host.waiters.pop_front();
        next->granted = true;
    }
    net::post(next->executor, [next] { next->timer.cancel(); });
}

std::size_t HostSlots::in_flight(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(key);
    return it == hosts_.end() ? 0 : it->second.in_flight;
}

std::size_t HostSlots::waiting(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(key);
    return it == hosts_.end() ? 0 : it->second.waiters.size();
}

}  // namespace trellin::sonos
