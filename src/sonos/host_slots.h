#pragma once
// At most a fixed number of requests in flight to one host:port at a time; the
// rest wait their turn, first come first served, until their own deadline.
// However fast clicks, keys or the wheel come, the program then holds a
// bounded number of connections per player instead of one per request (a
// burst of thousands exhausts the process's file descriptors, and with them
// every other file and socket the program needs).
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace trellin::sonos {

class HostSlots {
public:
    explicit HostSlots(std::size_t per_host) : per_host_(per_host) {}

    // Held while a request runs; gives the slot to the next waiter when it goes.
    class Slot {
    public:
        Slot() = default;
        Slot(Slot&& other) noexcept : owner_(other.owner_), key_(std::move(other.key_)) { other.owner_ = nullptr; }
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (owner_) owner_->release(key_);
        }
        explicit operator bool() const { return owner_ != nullptr; }

    private:
        friend class HostSlots;
        Slot(HostSlots* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
        HostSlots* owner_ = nullptr;
        std::string key_;
    };

    // An empty Slot when the deadline passed first.
    boost::asio::awaitable<Slot> acquire(std::string key, std::chrono::steady_clock::time_point deadline);

    // For tests: requests holding a slot, and requests waiting for one.
    std::size_t in_flight(const std::string& key) const;
    std::size_t waiting(const std::string& key) const;

private:
    struct Waiter;
    class Place;
    struct Host {
        std::size_t in_flight = 0;
        std::deque<std::shared_ptr<Waiter>> waiters;
    };
    void release(const std::string& key);
    void leave(const std::string& key, const std::shared_ptr<Waiter>& waiter);

    const std::size_t per_host_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Host> hosts_;
};

}  // namespace trellin::sonos
