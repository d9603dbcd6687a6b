#pragma once
// A small HTTP/1.1 server on one address: reads requests, hands them to a
// handler and writes what it says, including the misbehaviour a broken
// player shows (no answer, late answers, a huge body). Used for every player
// and for trellin-sim's control interface.
#include "sim/http_faults.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trellin::sim {

struct HttpRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string body;
    std::uint64_t connection = 0;
};

struct HttpReply {
    unsigned status = 200;
    // Header lines after the status line, in order, without Content-Length
    // and Connection (the server adds those).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Oversized bodies: `filler` bytes are streamed at body offset `filler_at`
    // without ever being held in memory at once.
    std::size_t filler = 0;
    std::size_t filler_at = 0;
    std::chrono::milliseconds delay{0};
    bool silent = false;      // read the request, never answer
    bool keep_alive = false;  // keep the connection if the client wants to
    // Anything but none: this malformed or endless reply instead of the above.
    HttpFault fault = HttpFault::none;
};

class HttpServer : public std::enable_shared_from_this<HttpServer> {
public:
    using Handler = std::function<HttpReply(HttpRequest&&)>;

    // Nothing is bound until open().
    static std::shared_ptr<HttpServer> create(boost::asio::io_context& io, boost::asio::ip::tcp::endpoint endpoint,
                                              Handler handler);
    ~HttpServer();

    // Binds and starts accepting; throws std::runtime_error when it cannot bind.
    // Waits until done, so must not be called on the server's own threads.
    void open();
    // Stops accepting (connections are then refused) and drops every live
    // connection. Waits until done, like open().
    void close();

    boost::asio::ip::tcp::endpoint endpoint() const { return endpoint_; }
    std::uint64_t connections_accepted() const { return accepted_.load(); }

    struct Session;

private:
    HttpServer(boost::asio::io_context& io, boost::asio::ip::tcp::endpoint endpoint, Handler handler);
    void start_accepting();
    void close_now();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::endpoint endpoint_;
    Handler handler_;
    struct State;
    std::unique_ptr<State> state_;
    std::atomic<std::uint64_t> accepted_{0};
};

// Reason phrase for the status codes the household sends.
const char* reason_phrase(unsigned status);

}  // namespace trellin::sim
