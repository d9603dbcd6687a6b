/*
 * Manages event subscriptions on a player over HTTP: subscribe, renew and unsubscribe. Each call
 * describes its headers in a small function, and a shared exchange opens a connection, lets that
 * function complete the request, sends it and reads one reply. The headers are filled in only
 * after connecting, because the callback address a player needs is the local end of that very
 * connection. Network failures, refusals by status and unusable replies come back as different
 * error kinds.
 */
#include "sonos/gena.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <fmt/format.h>

#include <charconv>
#include <functional>
#include <optional>

namespace trellin::sonos {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr unsigned short kPlayerPort = 1400;
constexpr std::uint64_t kReplyLimit = 64 * 1024;

struct Exchange {
    http::response<http::string_body> reply;
    std::string local_address;
};

// Keeps a timeout apart from other network failures, so a caller can treat a slow player
// differently from an unreachable one.
Error network_error(const boost::system::error_code& ec) {
    if (ec == beast::error::timeout) return Error{"timed out", ErrorKind::timeout};
    return Error{ec.message(), ErrorKind::transport};
}

// Fills the request once the local address is known.
using Prepare = std::function<void(http::request<http::empty_body>&, const std::string& local_address)>;

// One request on its own connection, with a total time limit. Runs on a
// strand: the stream's timer may fire on any worker thread.
net::awaitable<Result<Exchange>> exchange_on_strand(std::string ip, http::verb verb, std::string path,
                                                    std::chrono::milliseconds time_limit, Prepare prepare) {
    boost::system::error_code ec;
    // Takes a literal address only: a host name is not resolved and ends in the error below.
    auto address = net::ip::make_address(ip, ec);
    if (ec) co_return fail(ErrorKind::transport, "bad player address \"" + ip + "\"");
    // The coroutine's executor is the strand that exchange() made, so the stream's timer and its
    // reads and writes never run at the same time.
    beast::tcp_stream stream(co_await net::this_coro::executor);
    // Set once and not renewed, so connecting, sending and reading share the limit: with 5 s, a
    // connect that takes 4 s leaves 1 s for the rest.
    stream.expires_after(time_limit);
    auto [connect_ec] =
        co_await stream.async_connect(net::ip::tcp::endpoint(address, kPlayerPort), net::as_tuple(net::use_awaitable));
    if (connect_ec) co_return std::unexpected(network_error(connect_ec));
    Exchange out;
    // The address this machine uses towards the player. On a host with several interfaces it is
    // the one the player can be expected to reach.
    out.local_address = stream.socket().local_endpoint(ec).address().to_string();
    http::request<http::empty_body> request(verb, path, 11);
    request.set(http::field::host, fmt::format("{}:{}", ip, kPlayerPort));
    request.set(http::field::connection, "close");
    prepare(request, out.local_address);
    auto [write_ec, written] = co_await http::async_write(stream, request, net::as_tuple(net::use_awaitable));
    if (write_ec) co_return std::unexpected(network_error(write_ec));
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A longer reply ends the read with an error and is reported as a transport failure.
    parser.body_limit(kReplyLimit);
    auto [read_ec, read] = co_await http::async_read(stream, buffer, parser, net::as_tuple(net::use_awaitable));
    if (read_ec) co_return std::unexpected(network_error(read_ec));
    out.reply = parser.release();
    // Its result is ignored: the reply is already complete, so a failing shutdown does not undo
    // the exchange.
    stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
    co_return out;
}

// Starts the work on a new strand and waits for it there; the caller resumes on its own executor.
// The arguments are taken by value because they must outlive the suspension.
net::awaitable<Result<Exchange>> exchange(std::string ip, http::verb verb, std::string path,
                                         std::chrono::milliseconds time_limit, Prepare prepare) {
    auto strand = net::make_strand(co_await net::this_coro::executor);
    co_return co_await net::co_spawn(
        strand, exchange_on_strand(std::move(ip), verb, std::move(path), time_limit, std::move(prepare)),
        net::use_awaitable);
}

// Common to SUBSCRIBE and renewal, which are answered alike; what only names the operation in
// error messages.
Result<GenaSubscription> subscription_from(const Exchange& done, const char* what) {
    const unsigned status = done.reply.result_int();
    if (status != 200) {
        // The status also goes into the error as a number, so a caller can tell a 412, a
        // subscription the player no longer knows, from other refusals.
        return fail(ErrorKind::http_status, fmt::format("{} failed ({} {})", what, status, done.reply.reason()),
                    static_cast<int>(status));
    }
    GenaSubscription sub;
    sub.sid = std::string(done.reply["SID"]);
    // Without a SID the subscription could be neither renewed nor cancelled, so a 200 reply
    // lacking one counts as a failure.
    if (sub.sid.empty()) return fail(ErrorKind::parse, fmt::format("{}: reply without SID", what));
    // A player that grants no usable timeout is renewed as if it granted 300 s.
    sub.timeout = parse_gena_timeout(done.reply["TIMEOUT"]).value_or(std::chrono::seconds(300));
    sub.local_address = done.local_address;
    return sub;
}

std::string timeout_header(std::chrono::seconds requested) { return fmt::format("Second-{}", requested.count()); }

}  // namespace

// Reads "Second-1800", in any letter case, as 1800 s. "Second-infinite", a zero or negative number
// and trailing characters give nullopt, and subscription_from then falls back to its default.
std::optional<std::chrono::seconds> parse_gena_timeout(std::string_view text) {
    constexpr std::string_view prefix = "Second-";
    // The length test comes first because std::equal reads as many characters from text as the
    // prefix has. A bare "Second-" is refused here too.
    if (text.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                     [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        return std::nullopt;
    }
    text.remove_prefix(prefix.size());
    long long seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc{} || end != text.data() + text.size() || seconds <= 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

// Asks for a new subscription. The player sends its events to callback_port at the local address
// of this connection, so a listener must already be accepting there; the first event can arrive
// before this call returns.
net::awaitable<Result<GenaSubscription>> gena_subscribe(std::string ip, std::string event_path,
                                                       unsigned short callback_port, std::string callback_path,
                                                       std::chrono::seconds requested,
                                                       std::chrono::milliseconds time_limit) {
    // Named: GCC 12 destroys a temporary in a co_await's arguments twice.
    const Prepare prepare = [=](http::request<http::empty_body>& request, const std::string& local) {
        request.set("CALLBACK", fmt::format("<http://{}:{}{}>", local, callback_port, callback_path));
        request.set("NT", "upnp:event");
        request.set("TIMEOUT", timeout_header(requested));
    };
    auto done = co_await exchange(ip, http::verb::subscribe, event_path, time_limit, prepare);
    if (!done) co_return std::unexpected(done.error());
    co_return subscription_from(*done, "SUBSCRIBE");
}

// Uses the same SUBSCRIBE verb as a new subscription; the SID header makes it a renewal. CALLBACK
// and NT must stay out, since UPnP has a player reject a request that combines them with a SID.
net::awaitable<Result<GenaSubscription>> gena_renew(std::string ip, std::string event_path, std::string sid,
                                                   std::chrono::seconds requested,
                                                   std::chrono::milliseconds time_limit) {
    // Named: GCC 12 destroys a temporary in a co_await's arguments twice.
    const Prepare prepare = [=](http::request<http::empty_body>& request, const std::string&) {
        request.set("SID", sid);
        request.set("TIMEOUT", timeout_header(requested));
    };
    auto done = co_await exchange(ip, http::verb::subscribe, event_path, time_limit, prepare);
    if (!done) co_return std::unexpected(done.error());
    // The SID and timeout are taken from this reply, not carried over from the earlier
    // subscription, so the next renewal should be planned from the value returned here.
    co_return subscription_from(*done, "renewal");
}

// Needs only the SID, and the reply's status is all that is read: there is no subscription to
// return.
net::awaitable<Result<>> gena_unsubscribe(std::string ip, std::string event_path, std::string sid,
                                         std::chrono::milliseconds time_limit) {
    // Named: GCC 12 destroys a temporary in a co_await's arguments twice.
    const Prepare prepare = [=](http::request<http::empty_body>& request, const std::string&) {
        request.set("SID", sid);
    };
    auto done = co_await exchange(ip, http::verb::unsubscribe, event_path, time_limit, prepare);
    if (!done) co_return std::unexpected(done.error());
    const unsigned status = done->reply.result_int();
    // Any status but 200 is an error carrying that status, even when it means the player had
    // already dropped the subscription; the caller decides whether that matters.
    if (status != 200) {
        co_return fail(ErrorKind::http_status, fmt::format("UNSUBSCRIBE failed ({})", status), static_cast<int>(status));
    }
    co_return Result<>{};
}

}  // namespace trellin::sonos
