#pragma once
// The program's one small HTTP server: it receives the players' NOTIFY
// requests on a fixed port that a firewall rule can name (3460, else the next
// free one up to 3469, else any free port), on the core's run time (no thread
// of its own).
// It listens on every address, so any host on the network can reach it: a
// connection from a host that is not a player subscribed at is closed before
// a byte is read, at most a fixed number of connections are served at once,
// and running out of descriptors slows the accept loop instead of spinning it.
// It checks the request's shape and hands the event to the handler, which
// decides, by SID and sender, whether the event is wanted; a NOTIFY of a
// leftover subscription (leftover_subscriptions.h) is answered here instead.
#include "common/result.h"
#include "sonos/leftover_subscriptions.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trellin::sonos {

struct EventNotification {
    std::string sid;
    std::string sender;  // the peer's address
    std::optional<std::uint32_t> seq;
    std::string body;
};

inline constexpr unsigned short kFirstEventPort = 3460;
inline constexpr unsigned short kLastEventPort = 3469;

class EventListener {
public:
    struct Options {
        std::size_t max_body_bytes = 512 * 1024;
        std::chrono::milliseconds read_timeout{5000};
        // Connections served at once; further ones are closed as they arrive.
        std::size_t max_connections = 32;
        // A failed accept (out of descriptors, say) is tried again this much later.
        std::chrono::milliseconds accept_backoff{100};
        // Asked with the peer's address as a connection arrives (the next
        // connection is accepted once it answers): false closes it unread.
        // Empty: every peer is heard.
        std::function<boost::asio::awaitable<bool>(std::string sender)> accept_peer;
        // Subscriptions given up whose UNSUBSCRIBE failed. Their players are
        // heard whatever accept_peer says; a NOTIFY with such a SID from its
        // player is answered 200, and the subscription is taken out of the
        // table and handed to unsubscribe_leftover (on the connection's
        // strand: post it where the UNSUBSCRIBE is to be sent), once. The
        // handler never sees it. Empty: none.
        std::shared_ptr<LeftoverSubscriptions> leftovers;
        std::function<void(LeftoverSubscription)> unsubscribe_leftover;
        // The ports tried in turn before any free one; first_port 0: any
        // free port at once.
        unsigned short first_port = kFirstEventPort;
        unsigned short last_port = kLastEventPort;
    };
    // Returns the HTTP status to answer: 200 taken, 412 not ours, 400 unreadable.
    using Handler = std::function<boost::asio::awaitable<unsigned>(EventNotification)>;

    // Binds 0.0.0.0 on the first free port of the options' range, else on any
    // free port (logged as a warning), and starts accepting.
    static Result<std::shared_ptr<EventListener>> start(boost::asio::any_io_executor executor, Handler handler,
                                                        Options options);
    ~EventListener();

    unsigned short port() const;
    // For tests and benchmarks: accepts that failed so far.
    std::uint64_t failed_accepts() const;
    // Stops accepting; connections in progress end on their own.
    void stop();

    struct Impl;

private:
    explicit EventListener(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace trellin::sonos
