/*
 * Keeps UPnP event subscriptions for the simulated players and delivers their NOTIFY requests.
 * handle() creates, renews and removes subscriptions; publish() asks for each one's current body
 * and queues it if it changed; deliver() is a coroutine that drains one subscription's queue over
 * HTTP and logs each attempt. One mutex guards the subscription map, the queues, the flags and the
 * log, and it is released during network waits. Subscriptions are shared pointers, so a delivery
 * under way survives removal from the map.
 */
#include "sim/events.h"

#include "sim/xml_text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>

#include <charconv>
#include <deque>
#include <optional>

namespace trellin::sim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr EventService kServices[] = {
    {"/MediaRenderer/AVTransport/Event", "AVTransport"},
    {"/MediaRenderer/RenderingControl/Event", "RenderingControl"},
    {"/MediaRenderer/GroupRenderingControl/Event", "GroupRenderingControl"},
    {"/ZoneGroupTopology/Event", "ZoneGroupTopology"},
};

// Bounds in seconds for the TIMEOUT header: longer requests are cut to the first, unusable ones
// get the second.
constexpr long kMaxTimeout = 86400;
constexpr long kDefaultTimeout = 3600;

// Returns the value of the first matching header, or an empty string. Callers therefore cannot
// tell an absent header from an empty one, and treat both as missing.
std::string header(const HttpRequest& request, std::string_view name) {
    for (const auto& [n, v] : request.headers)
        if (iequals(n, name)) return v;
    return {};
}

// "Second-300" -> 300; "infinite" or nothing usable -> the default.
long requested_timeout(std::string_view text) {
    if (!text.starts_with("Second-")) return kDefaultTimeout;
    long seconds = 0;
    auto digits = text.substr(7);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // Zero, negative, non-numeric and overflowing values all take the default. Text after the
    // digits is ignored, so "Second-300x" gives 300, while "Second-100000" is cut to 86400.
    if (ec != std::errc() || seconds <= 0) return kDefaultTimeout;
    return std::min(seconds, kMaxTimeout);
}

HttpReply status_only(unsigned status) {
    HttpReply r;
    r.status = status;
    return r;
}

}  // namespace

// Matches the whole path exactly. The result points into a static table and stays valid for the
// life of the program; null means the path is not an event URL.
const EventService* find_event_service(std::string_view path) {
    for (const auto& s : kServices)
        if (s.path == path) return &s;
    return nullptr;
}

struct EventHub::Subscription {
    std::string sid;
    std::string player_ip;
    std::string service;
    std::string callback;  // the first URL of CALLBACK
    std::string host;      // its host and port
    std::string port;
    std::string path;
    std::chrono::steady_clock::time_point expires;
    // Numbers are given out when an event is queued, so the first is 0 and a failed delivery
    // leaves a gap at the receiver.
    std::uint32_t seq = 0;
    std::optional<std::string> last_body;  // nothing sent yet
    std::deque<std::pair<std::uint32_t, std::string>> pending;
    // True while a deliver() coroutine owns the queue. It allows one sender per subscription,
    // which keeps events in SEQ order.
    bool sending = false;
    // Tells a running deliver() to stop after the subscription has left the map.
    bool dropped = false;
};

EventHub::EventHub(asio::io_context& io) : io_(io) {}
EventHub::~EventHub() = default;

// Answers a request under the lock. A SID makes SUBSCRIBE a renewal; without one it is a new
// subscription, which needs NT and CALLBACK.
HttpReply EventHub::handle(const std::string& player_ip, const std::string& player_uuid, const EventService& service,
                           const HttpRequest& request) {
    const std::string sid = header(request, "SID");
    const std::string callback = header(request, "CALLBACK");
    const std::string nt = header(request, "NT");
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (request.method == "UNSUBSCRIBE") {
        auto it = subs_.find(sid);
        // A SID is valid only at the player that issued it, so another player's is refused like an
        // unknown one.
        if (sid.empty() || it == subs_.end() || it->second->player_ip != player_ip) return status_only(412);
        it->second->dropped = true;
        subs_.erase(it);
        return status_only(200);
    }
    if (request.method != "SUBSCRIBE") return status_only(405);
    const long timeout = requested_timeout(header(request, "TIMEOUT"));
    HttpReply reply = status_only(200);
    if (!sid.empty()) {  // renewal
        // A renewal must not carry the headers of a new subscription.
        if (!callback.empty() || !nt.empty()) return status_only(400);
        auto it = subs_.find(sid);
        // Expired entries stay in the map until the next publish(), so the time has to be checked
        // here too.
        if (it == subs_.end() || it->second->player_ip != player_ip || it->second->expires <= now)
            return status_only(412);
        it->second->expires = now + std::chrono::seconds(timeout);
        reply.headers = {{"SID", sid}, {"TIMEOUT", "Second-" + std::to_string(timeout)}};
        return reply;
    }
    if (nt != "upnp:event" || callback.size() < 3 || callback.front() != '<') return status_only(412);
    // Takes the text between the first pair of angle brackets: "<A><B>" gives "A", and further
    // URLs are ignored.
    auto url = boost::urls::parse_uri(std::string_view(callback).substr(1, callback.find('>') - 1));
    if (!url || url->scheme() != "http") return status_only(412);
    // The network rule: events go to loopback addresses only.
    if (!is_loopback_ipv4(url->host())) return status_only(412);
    auto sub = std::make_shared<Subscription>();
    sub->sid = "uuid:" + player_uuid + "_sub" + std::to_string(1000000000 + next_id_++);
    sub->player_ip = player_ip;
    sub->service = std::string(service.name);
    sub->callback = std::string(url->buffer());
    sub->host = std::string(url->host());
    sub->port = url->has_port() ? std::string(url->port()) : "80";
    sub->path = url->path().empty() ? "/" : std::string(url->encoded_target());
    sub->expires = now + std::chrono::seconds(timeout);
    subs_[sub->sid] = sub;
    reply.headers = {{"SID", sub->sid}, {"TIMEOUT", "Second-" + std::to_string(timeout)}};
    return reply;
}

// Queues the current body for each live subscription that has not had it yet. body_for runs with
// the mutex held, so it must not call back into the hub, or it would deadlock.
void EventHub::publish(const std::function<std::string(const std::string&, std::string_view)>& body_for) {
    std::vector<std::shared_ptr<Subscription>> start;
    {
        std::lock_guard lock(mutex_);
        if (shut_down_) return;
        const auto now = std::chrono::steady_clock::now();
        for (auto it = subs_.begin(); it != subs_.end();) {
            if (it->second->expires <= now) {
                it->second->dropped = true;
                it = subs_.erase(it);
                continue;
            }
            auto& sub = it->second;
            // Skipped before last_body is touched, so a change made while the player is offline is
            // still seen as new by the first publish() after its return.
            if (offline_.contains(sub->player_ip)) {
                ++it;
                continue;
            }
            std::string body = body_for(sub->player_ip, sub->service);
            if (!sub->last_body || *sub->last_body != body) {
                // Remembered even while events are disabled. A change made then is not sent on
                // re-enabling; only a later, different body is.
                sub->last_body = body;
                if (enabled_) {
                    sub->pending.emplace_back(sub->seq++, std::move(body));
                    if (!sub->sending) {
                        sub->sending = true;
                        start.push_back(sub);
                    }
                }
            }
            ++it;
        }
    }
    // Started after the lock is released, since deliver() takes the same mutex.
    for (auto& sub : start) send_next(std::move(sub));
}

void EventHub::send_next(std::shared_ptr<Subscription> sub) {
    // A strand: the stream's timer may fire on any of the household's threads.
    asio::co_spawn(asio::make_strand(io_), deliver(this, std::move(sub)), asio::detached);
}

// Parameters, not lambda captures: a coroutine frame outlives the lambda
// object that started it.
asio::awaitable<void> EventHub::deliver(EventHub* hub, std::shared_ptr<Subscription> sub) {
    std::mutex& mutex_ = hub->mutex_;
    for (;;) {
        std::pair<std::uint32_t, std::string> next;
        {
            std::lock_guard lock(mutex_);
            // Past its timeout the player has forgotten it: nothing more is sent.
            if (sub->expires <= std::chrono::steady_clock::now()) sub->dropped = true;
            // The empty check and the clearing of sending share one lock, so publish() either sees
            // a running sender or starts a new one, and no event is stranded. The hub must outlive
            // this coroutine, which holds a plain pointer to it.
            if (sub->pending.empty() || sub->dropped || hub->shut_down_) {
                sub->sending = false;
                co_return;
            }
            next = std::move(sub->pending.front());
            sub->pending.pop_front();
        }
        NotifyRecord record{sub->player_ip, sub->service, sub->sid, sub->callback, next.first, 0};
        try {
            beast::tcp_stream stream(co_await asio::this_coro::executor);
            // Set once, so the three seconds cover connecting, writing and reading together.
            stream.expires_after(std::chrono::seconds(3));
            // From the player's own address, as real players send.
            stream.socket().open(asio::ip::tcp::v4());
            stream.socket().bind({asio::ip::make_address_v4(sub->player_ip), 0});
            asio::ip::tcp::endpoint to(asio::ip::make_address_v4(sub->host),
                                       static_cast<unsigned short>(std::stoi(sub->port)));
            co_await stream.async_connect(to, asio::use_awaitable);
            http::request<http::string_body> req(http::verb::notify, sub->path, 11);
            req.set(http::field::host, sub->host + ":" + sub->port);
            req.set(http::field::content_type, "text/xml; charset=\"utf-8\"");
            req.set("NT", "upnp:event");
            req.set("NTS", "upnp:propchange");
            req.set("SID", sub->sid);
            req.set("SEQ", std::to_string(next.first));
            req.set(http::field::connection, "close");
            req.body() = std::move(next.second);
            req.prepare_payload();
            co_await http::async_write(stream, req, asio::use_awaitable);
            beast::flat_buffer buffer;
            http::response<http::string_body> res;
            co_await http::async_read(stream, buffer, res, asio::use_awaitable);
            record.status = res.result_int();
        } catch (const std::exception&) {
            // Zero in the log means no full response arrived. The event is not retried and the
            // loop moves on to the next one.
            record.status = 0;
        }
        std::lock_guard lock(mutex_);
        hub->log_.push_back(std::move(record));
    }
}

void EventHub::set_enabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

void EventHub::set_offline(const std::string& player_ip, bool offline) {
    std::lock_guard lock(mutex_);
    if (offline) {
        offline_.insert(player_ip);
    } else {
        offline_.erase(player_ip);
    }
}

// Forgets a player's subscriptions altogether, unlike set_offline(), which only holds their events
// back.
void EventHub::drop(const std::string& player_ip) {
    std::lock_guard lock(mutex_);
    for (auto it = subs_.begin(); it != subs_.end();) {
        if (it->second->player_ip == player_ip) {
            it->second->dropped = true;
            it = subs_.erase(it);
        } else {
            ++it;
        }
    }
}

// Includes subscriptions that have expired but have not yet been purged by publish().
std::size_t EventHub::count(const std::string& player_ip) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [sid, sub] : subs_) n += sub->player_ip == player_ip;
    return n;
}

std::vector<NotifyRecord> EventHub::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Stops further publishing and sending, but a request already on the wire still runs to its end or
// its deadline.
void EventHub::shut_down() {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    for (auto& [sid, sub] : subs_) sub->dropped = true;
}

}  // namespace trellin::sim
