#pragma once
// Listens passively for players' announcements (NOTIFY ssdp:alive and
// ssdp:byebye on 239.255.255.250:1900) on every interface that can multicast.
#include "common/result.h"
#include "sonos/ssdp_answer.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace trellin::sonos {

class SsdpListener {
public:
    // Awaited before the next datagram is read: announcements are handled one
    // at a time, so a flood costs at most the socket's buffer.
    using Handler = std::function<boost::asio::awaitable<void>(SsdpAnswer)>;

    // Binds 0.0.0.0:1900 (shared with other SSDP listeners) and joins the
    // group on every multicast interface; fails when the port cannot be bound.
    static Result<std::shared_ptr<SsdpListener>> open(boost::asio::any_io_executor executor, Handler handler);
    ~SsdpListener();

    // Joins the group on interfaces that came up since. Any thread.
    void rejoin();
    // Stops listening. Any thread while the run time runs (the destructor
    // does not: close before stopping the run time).
    void close();

    struct State;

private:
    explicit SsdpListener(std::weak_ptr<State> state) : state_(std::move(state)) {}
    // Owned by the run time's pending work alone, so that the socket never
    // outlives its io_context, whoever holds this handle.
    std::weak_ptr<State> state_;
};

}  // namespace trellin::sonos
