#pragma once
// The program's one small HTTP server: it receives the players' NOTIFY
// requests on an ephemeral port, on the core's run time (no thread of its own).
// It checks the request's shape and hands the event to the handler, which
// decides, by SID and sender, whether the event is wanted.
#include "common/result.h"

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

class EventListener {
public:
    struct Options {
        std::size_t max_body_bytes = 512 * 1024;
        std::chrono::milliseconds read_timeout{5000};
    };
    // Returns the HTTP status to answer: 200 taken, 412 not ours, 400 unreadable.
    using Handler = std::function<boost::asio::awaitable<unsigned>(EventNotification)>;

    // Binds 0.0.0.0 on an ephemeral port and starts accepting.
    static Result<std::shared_ptr<EventListener>> start(boost::asio::any_io_executor executor, Handler handler,
                                                        Options options);
    ~EventListener();

    unsigned short port() const;
    // Stops accepting; connections in progress end on their own.
    void stop();

    struct Impl;

private:
    explicit EventListener(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace trellin::sonos
