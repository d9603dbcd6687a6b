/*
 * Writes deliberately broken HTTP replies to a connected client, one kind per fault, and maps the
 * faults to and from their names. Each reply is a coroutine that sends raw bytes through put(),
 * whose false result ends it once the client is gone. The endless kinds loop in repeat() and stop
 * only on such a write error. Apart from the reset, which closes the socket itself, the socket is
 * left open for the caller.
 */
#include "sim/http_faults.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <string>

namespace trellin::sim {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// Errors come back as a value beside the byte count instead of being thrown, so a client that
// hangs up simply ends a loop.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kHugeBody = 100 * 1000 * 1000;

struct Named {
    HttpFault fault;
    std::string_view name;
};
// Both lookups scan this table. A fault without an entry cannot be found by name and is shown as
// "?".
constexpr std::array<Named, 11> kNames{{
    {HttpFault::none, "none"},
    {HttpFault::silent, "silent"},
    {HttpFault::slow_body, "slow_body"},
    {HttpFault::endless_chunked_body, "endless_chunked_body"},
    {HttpFault::endless_chunk_extension, "endless_chunk_extension"},
    {HttpFault::endless_trailer, "endless_trailer"},
    {HttpFault::reset_mid_body, "reset_mid_body"},
    {HttpFault::huge_body, "huge_body"},
    {HttpFault::garbage_status_line, "garbage_status_line"},
    {HttpFault::duplicate_content_length, "duplicate_content_length"},
    {HttpFault::endless_interim_replies, "endless_interim_replies"},
}};

// True while the client is still taking bytes.
asio::awaitable<bool> put(tcp::socket& socket, std::string_view bytes) {
    // Completes when all bytes are written or an error occurs; `bytes` must stay alive until then.
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), use_tuple);
    co_return !ec;
}

// Writes `piece` again and again until the client closes.
asio::awaitable<void> repeat(tcp::socket& socket, std::string_view piece) {
    // Only whole pieces are joined, so the framing holds from block to block: a 22-byte chunk is
    // repeated 745 times, 16390 bytes. An empty piece would never fill the block.
    std::string block;
    while (block.size() < 16 * 1024) block += piece;
    while (co_await put(socket, block)) {
    }
}

asio::awaitable<void> pause(tcp::socket& socket, std::chrono::milliseconds d) {
    asio::steady_timer timer(socket.get_executor(), d);
    co_await timer.async_wait(use_tuple);
}

}  // namespace

std::optional<HttpFault> http_fault_from_name(std::string_view name) {
    for (const auto& n : kNames)
        if (n.name == name) return n.fault;
    return std::nullopt;
}

std::string_view http_fault_name(HttpFault fault) {
    for (const auto& n : kNames)
        if (n.fault == fault) return n.name;
    return "?";
}

asio::awaitable<void> write_http_fault(tcp::socket& socket, HttpFault fault) {
    static constexpr std::string_view chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    switch (fault) {
    case HttpFault::none: co_return;
    // Reading on and discarding is how the client's close is noticed.
    case HttpFault::silent: {
        std::array<char, 1024> sink;
        for (;;) {
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), use_tuple);
            if (ec) co_return;
        }
    }
    // A correct reply, but 1000 bytes at 50 ms each take at least 50 seconds.
    case HttpFault::slow_body:
        if (!co_await put(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) co_return;
        for (int i = 0; i < 1000; ++i) {
            co_await pause(socket, 50ms);
            if (!co_await put(socket, "x")) co_return;
        }
        co_return;
    case HttpFault::endless_chunked_body:
        if (!co_await put(socket, chunked)) co_return;
        co_await repeat(socket, "10\r\n0123456789abcdef\r\n");
        co_return;
    // The chunk size line never gets its line end, so no chunk data ever begins.
    case HttpFault::endless_chunk_extension:
        if (!co_await put(socket, std::string(chunked) + "10;ext=")) co_return;
        co_await repeat(socket, "a");
        co_return;
    // The body is complete after "ok" and the zero chunk, but the blank line that would end the
    // trailer never comes.
    case HttpFault::endless_trailer:
        if (!co_await put(socket, std::string(chunked) + "2\r\nok\r\n0\r\n")) co_return;
        co_await repeat(socket, "X-Trailer: 0123456789\r\n");
        co_return;
    case HttpFault::reset_mid_body: {
        if (!co_await put(socket, "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(1000, 'x'))) {
            co_return;
        }
        // SO_LINGER with a zero time turns the close into a reset.
        boost::system::error_code ignored;
        socket.set_option(asio::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
        co_return;
    }
    case HttpFault::huge_body: {
        if (!co_await put(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kHugeBody) + "\r\n\r\n")) {
            co_return;
        }
        const std::string block(64 * 1024, 'x');
        // The last write is cut to fit the announced length: 1525 full blocks, then 57600 bytes.
        for (std::size_t sent = 0; sent < kHugeBody; sent += block.size()) {
            if (!co_await put(socket, std::string_view(block).substr(0, std::min(block.size(), kHugeBody - sent)))) {
                co_return;
            }
        }
        co_return;
    }
    case HttpFault::garbage_status_line:
        co_await put(socket, "\x01\x02 hello \xff\xfe\r\nnot: http\r\n\r\n");
        co_return;
    case HttpFault::duplicate_content_length:
        co_await put(socket, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 500\r\n\r\nhello");
        co_return;
    // A 100 reply only announces a final one, which never follows.
    case HttpFault::endless_interim_replies: co_await repeat(socket, "HTTP/1.1 100 Continue\r\n\r\n"); co_return;
    }
}

}  // namespace trellin::sim
