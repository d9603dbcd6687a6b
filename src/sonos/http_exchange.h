#pragma once
// One request and its reply on a stream that is already connected, every byte
// of the reply counted against a bound. This is the part of HttpClient that
// does not care what the stream is: a socket there, Beast's test stream in
// tests. Only http_client.cpp and tests include it (Beast is slow to compile).
#include "common/result.h"
#include "sonos/http_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trellin::sonos::http_exchange {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

struct ReplyLimits {
    // The status line and fields; also the most a single chunk line or the
    // trailer may take.
    std::size_t max_header_bytes = 16 * 1024;
    std::size_t max_body_bytes = 4 * 1024 * 1024;
    bool skip_body_on_error_status = false;
    // Only named in the text of a timeout; the stream enforces it.
    std::chrono::milliseconds total_timeout{5000};

    // Everything one reply may take: header, body, and one more header's
    // worth of framing (chunk lines, trailer, interim replies).
    std::size_t reply_bytes() const { return 2 * max_header_bytes + max_body_bytes; }
};

// The error for a failed step ("connect to", "send to", "read reply from") of
// a request to `where`, with the kind the caller acts on.
Error describe_failure(std::string_view step, std::string_view where, const beast::error_code& ec,
                       const ReplyLimits& limits);

struct Exchanged {
    Result<HttpResponse> reply;
    // The server allows the connection to stay open and nothing of a later
    // reply was read with this one.
    bool reusable = false;
};

namespace detail {

constexpr auto use_tuple = net::as_tuple(net::use_awaitable);
// The most one read asks for.
constexpr std::size_t kReadChunk = 64 * 1024;

using ReplyParser = http::response_parser<http::string_body>;

// Feeds the parser from the stream until `done()` holds. Unlike Beast's own
// read (whose limits leave chunk extensions and trailers uncounted), every
// byte received is taken from `budget`, and the buffer holding what the parser
// has not consumed yet is capped by its max_size(): a line that never ends
// fills it and stops the read instead of growing it. Running out of budget is
// net::error::message_size, a full buffer http::error::buffer_overflow.
template <class Stream, class Done>
net::awaitable<beast::error_code> read_bounded(Stream& stream, beast::flat_buffer& buffer, ReplyParser& parser,
                                               std::size_t& budget, std::atomic<std::uint64_t>& received, Done done) {
    for (;;) {
        while (buffer.size() > 0 && !done()) {
            beast::error_code ec;
            const std::size_t used = parser.put(buffer.data(), ec);
            buffer.consume(used);
            if (ec == http::error::need_more) break;
            if (ec) co_return ec;
            if (used == 0) break;
        }
        if (done()) co_return beast::error_code{};

        const std::size_t room = buffer.max_size() - buffer.size();
        if (room == 0) co_return http::error::buffer_overflow;
        if (budget == 0) co_return net::error::message_size;
        const std::size_t want = std::min({room, budget, kReadChunk});
        auto [ec, n] = co_await stream.async_read_some(buffer.prepare(want), use_tuple);
        buffer.commit(n);
        budget -= n;
        received.fetch_add(n);
        if (ec == net::error::eof) {
            if (!parser.got_some() && buffer.size() == 0) co_return http::error::end_of_stream;
            beast::error_code eof_ec;
            parser.put_eof(eof_ec);  // ends a body that runs until the connection closes
            if (eof_ec) co_return eof_ec;
            co_return done() ? beast::error_code{} : beast::error_code(http::error::partial_message);
        }
        if (ec) co_return ec;
    }
}

}  // namespace detail

// Sends `request` on `stream` and reads the final reply (interim 1xx replies
// are skipped; together they may take one header's worth of bytes). The reply's
// local_address is left for the caller, who knows the connection.
template <class Stream>
net::awaitable<Exchanged> exchange_on(Stream& stream, http::request<http::string_body>& request, std::string_view where,
                                      const ReplyLimits& limits, std::atomic<std::uint64_t>& received) {
    auto failed = [&](std::string_view step, const beast::error_code& ec) {
        return Exchanged{std::unexpected(describe_failure(step, where, ec, limits))};
    };

    auto [wec, written] = co_await http::async_write(stream, request, detail::use_tuple);
    if (wec) co_return failed("send to", wec);

    // What the parser has not consumed yet: at most one header, chunk line or
    // trailer (body bytes move on into the body as they arrive).
    beast::flat_buffer buffer(limits.max_header_bytes);
    std::size_t budget = limits.reply_bytes();
    std::optional<detail::ReplyParser> parser;
    // 101 would switch protocols, which is never asked for: it is taken as final.
    unsigned status = 0;
    do {
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits.max_header_bytes, UINT32_MAX)));
        // With skip_body_on_error_status a refusal's body is never read, so
        // its length does not matter until the status is known.
        if (limits.skip_body_on_error_status) {
            parser->body_limit(boost::none);
        } else {
            parser->body_limit(limits.max_body_bytes);
        }
        parser->eager(false);
        auto hec = co_await detail::read_bounded(stream, buffer, *parser, budget, received,
                                                 [&] { return parser->is_header_done(); });
        if (hec) co_return failed("read reply from", hec);
        status = parser->get().result_int();
        // Interim replies belong to the reply's head: together they get one
        // header's worth, so a server that sends them without end is cut off
        // after a few kilobytes rather than after the whole reply's budget.
        const std::size_t consumed = limits.reply_bytes() - budget - buffer.size();
        if (status >= 100 && status <= 199 && status != 101 && consumed > limits.max_header_bytes) {
            co_return Exchanged{std::unexpected(Error{
                fmt::format("read reply from {}: interim replies exceed {} bytes", where, limits.max_header_bytes),
                ErrorKind::too_large})};
        }
    } while (status >= 100 && status <= 199 && status != 101);

    HttpResponse response;
    response.status = status;
    for (const auto& field : parser->get()) {
        response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }

    if (limits.skip_body_on_error_status) {
        if (status < 200 || status > 299) co_return Exchanged{std::move(response)};
        if (parser->content_length().value_or(0) > limits.max_body_bytes) {
            co_return failed("read reply from", http::error::body_limit);
        }
        parser->body_limit(limits.max_body_bytes);
    }

    parser->eager(true);
    auto rec =
        co_await detail::read_bounded(stream, buffer, *parser, budget, received, [&] { return parser->is_done(); });
    if (rec) co_return failed("read reply from", rec);

    response.body = std::move(parser->get().body());
    const bool reusable = parser->keep_alive() && buffer.size() == 0;
    co_return Exchanged{std::move(response), reusable};
}

}  // namespace trellin::sonos::http_exchange
