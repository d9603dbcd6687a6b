#pragma once
// A small HTTP/1.1 client on Boost.Beast. Every request has a total time limit
// (connect, send, whole reply) that holds whatever the peer sends, and every
// byte of the reply is counted against a bound: the header, the body, and the
// framing in between (chunk lines with their extensions, trailers). Interim
// replies (1xx) are skipped. With keep_alive, a connection the server allows
// to stay open is parked per host:port when nothing follows the reply, and
// reused by a later request only if it is still open and has nothing waiting
// as that request starts; a request is never sent twice.
#include "common/result.h"
#include "sonos/host_slots.h"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellin::sonos {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;   // "GET", "POST", "SUBSCRIBE", ...
    std::string url;      // "http://host:port/path"; used as given
    HttpHeaders headers;  // in this order
    std::string body;
    // Headers that name this end of the connection (a GENA CALLBACK): asked
    // for once connected, with the local address, and sent after `headers`.
    std::function<HttpHeaders(const std::string& local_address)> local_headers;
    // This request's limits in place of the client's, where given.
    std::optional<std::chrono::milliseconds> total_timeout;
    std::optional<std::size_t> max_body_bytes;
    std::optional<bool> skip_body_on_error_status;
};

struct HttpResponse {
    unsigned status = 0;
    std::string body;     // read whole, whatever the status
    HttpHeaders headers;  // as received, in order
    // Our end of the connection that carried the request: the address the
    // peer reaches this host at.
    std::string local_address;

    // The first header of that name (any case), empty when there is none.
    std::string_view header(std::string_view name) const;
};

class HttpClient {
public:
    struct Options {
        std::chrono::milliseconds total_timeout{5000};
        bool keep_alive = false;
        std::size_t max_body_bytes = 4 * 1024 * 1024;
        // A non-success status ends the request without reading the body.
        bool skip_body_on_error_status = false;
        // The status line and fields; also the most a single chunk line or the
        // trailer may take. The whole reply may take the header and the body
        // limits plus one more header's worth of framing.
        std::size_t max_header_bytes = 16 * 1024;
        // Requests in flight to one host:port at once; the rest wait for a
        // turn within their own time limit.
        std::size_t max_connections_per_host = 8;
    };

    explicit HttpClient(Options options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Runs on the calling coroutine's executor. Errors carry the client's text
    // (for example "Connection refused", "timed out").
    boost::asio::awaitable<Result<HttpResponse>> send(HttpRequest request);

    // Drops parked connections.
    void close_idle();

    // For benchmarks and tests: connections opened so far.
    std::uint64_t connections_opened() const { return connections_opened_.load(); }
    // For benchmarks and tests: bytes received from peers so far.
    std::uint64_t bytes_received() const { return bytes_received_.load(); }
    // For tests: requests of every client in this process whose callers have
    // not resumed yet. Zero, once the callers' executors have run what they
    // were given, means no reply is still on its way to anyone.
    static std::int64_t requests_in_flight();

    struct Pool;

private:
    boost::asio::awaitable<Result<HttpResponse>> exchange(HttpRequest request);

    Options options_;
    std::unique_ptr<Pool> pool_;
    HostSlots slots_;
    std::atomic<std::uint64_t> connections_opened_{0};
    std::atomic<std::uint64_t> bytes_received_{0};
};

// True when the text may be handed to Boost.URL: no control characters (no
// URL has them) and "//" right after the scheme's colon (every URL this
// program follows names a host). Boost.URL 1.81 trips its own assertion on a
// scheme followed by an empty path and then '?', '#' or a NUL ("http:#"),
// which this keeps out.
bool url_safe_to_parse(std::string_view text);

// Standard reason phrase for an HTTP status ("Internal Server Error" for 500),
// empty for an unknown status.
std::string_view reason_phrase(unsigned status);

}  // namespace trellin::sonos
