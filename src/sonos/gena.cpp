/*
 * Opens, renews and ends event subscriptions at a player's port 1400, each as one HTTP request
 * sent through the caller's HttpClient. gena_request builds the part the three calls share, and
 * each coroutine then adds its own headers and sends it. Subscribing and renewing both read the
 * reply through subscription_from, while unsubscribing checks just the status. Nothing is
 * remembered between calls: the caller keeps the sid it gets from gena_subscribe and hands it to
 * gena_renew and gena_unsubscribe.
 */
#include "sonos/gena.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <utility>

namespace trellin::sonos {
namespace {

namespace net = boost::asio;

constexpr unsigned short kPlayerPort = 1400;
constexpr std::size_t kReplyBodyLimit = 64 * 1024;

// Assigns the header list whole, so callers append their own headers afterwards; assigning a new
// list would lose the Connection header.
HttpRequest gena_request(std::string method, const std::string& ip, const std::string& event_path,
                         std::chrono::milliseconds time_limit) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = fmt::format("http://{}:{}{}", ip, kPlayerPort, event_path);
    // Subscriptions are few and far between: none keeps its connection open.
    request.headers = {{"Connection", "close"}};
    request.total_timeout = time_limit;
    // A GENA reply is a header; a body, if any, is small.
    request.max_body_bytes = kReplyBodyLimit;
    return request;
}

// `what` names the step in the error text: a renewal answered 412 gives "renewal failed (412
// Precondition Failed)", with 412 as the error's code.
Result<GenaSubscription> subscription_from(const HttpResponse& reply, const char* what) {
    if (reply.status != 200) {
        return fail(ErrorKind::http_status,
                    fmt::format("{} failed ({} {})", what, reply.status, reason_phrase(reply.status)),
                    static_cast<int>(reply.status));
    }
    GenaSubscription sub;
    sub.sid = std::string(reply.header("SID"));
    // Without a SID the subscription could be neither renewed nor ended, so a 200 reply lacking
    // one counts as a failure.
    if (sub.sid.empty()) return fail(ErrorKind::parse, fmt::format("{}: reply without SID", what));
    // A player that grants no usable timeout is renewed as if it granted 300 s.
    sub.timeout = parse_gena_timeout(reply.header("TIMEOUT")).value_or(std::chrono::seconds(300));
    sub.local_address = reply.local_address;
    return sub;
}

std::string timeout_header(std::chrono::seconds requested) { return fmt::format("Second-{}", requested.count()); }

}  // namespace

std::optional<std::chrono::seconds> parse_gena_timeout(std::string_view text) {
    constexpr std::string_view prefix = "Second-";
    // The size test comes first: it keeps std::equal from reading past a short text, and refuses a
    // bare "Second-" that has no number.
    if (text.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
            return std::tolower(a) == std::tolower(b);
        })) {
        return std::nullopt;
    }
    text.remove_prefix(prefix.size());
    long long seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The number must fill the rest of the text and be positive: "Second-300" gives 300 s, while
    // "Second-30x", "Second-0" and a number too large for long long give nothing.
    if (ec != std::errc{} || end != text.data() + text.size() || seconds <= 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

net::awaitable<Result<GenaSubscription>> gena_subscribe(HttpClient& client, std::string ip, std::string event_path,
                                                        unsigned short callback_port, std::string callback_path,
                                                        std::chrono::seconds requested,
                                                        std::chrono::milliseconds time_limit) {
    HttpRequest request = gena_request("SUBSCRIBE", ip, event_path, time_limit);
    // Called once the connection is up, when the local address is known. It captures copies, so it
    // does not depend on this coroutine's variables.
    request.local_headers = [=](const std::string& local) {
        return HttpHeaders{{"CALLBACK", fmt::format("<http://{}:{}{}>", local, callback_port, callback_path)},
                           {"NT", "upnp:event"},
                           {"TIMEOUT", timeout_header(requested)}};
    };
    auto reply = co_await client.send(std::move(request));
    if (!reply) co_return std::unexpected(reply.error());
    co_return subscription_from(*reply, "SUBSCRIBE");
}

net::awaitable<Result<GenaSubscription>> gena_renew(HttpClient& client, std::string ip, std::string event_path,
                                                    std::string sid, std::chrono::seconds requested,
                                                    std::chrono::milliseconds time_limit) {
    // In GENA a SID in place of CALLBACK and NT is what marks a SUBSCRIBE as a renewal, so those
    // two must not be added here.
    HttpRequest request = gena_request("SUBSCRIBE", ip, event_path, time_limit);
    request.headers.emplace_back("SID", std::move(sid));
    request.headers.emplace_back("TIMEOUT", timeout_header(requested));
    auto reply = co_await client.send(std::move(request));
    if (!reply) co_return std::unexpected(reply.error());
    co_return subscription_from(*reply, "renewal");
}

net::awaitable<Result<>> gena_unsubscribe(HttpClient& client, std::string ip, std::string event_path, std::string sid,
                                          std::chrono::milliseconds time_limit) {
    HttpRequest request = gena_request("UNSUBSCRIBE", ip, event_path, time_limit);
    request.headers.emplace_back("SID", std::move(sid));
    auto reply = co_await client.send(std::move(request));
    if (!reply) co_return std::unexpected(reply.error());
    if (reply->status != 200) {
        co_return fail(ErrorKind::http_status, fmt::format("UNSUBSCRIBE failed ({})", reply->status),
                       static_cast<int>(reply->status));
    }
    co_return Result<>{};
}

}  // namespace trellin::sonos
