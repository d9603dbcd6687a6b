/*
 * Accepts connections, reads one HTTP request from each and answers with the status that the
 * handler or a built-in check decides. start() binds a port and spawns the accept loop, which runs
 * on the acceptor's strand, screens each peer in admit() and spawns a session on the connection's
 * own strand. The loop and the sessions hold shared ownership of Impl, so they may outlive the
 * EventListener object. What the strands share, such as the stop flag and the session count, is
 * atomic.
 */
#include "sonos/event_listener.h"

#include "log/log.h"

#include <boost/asio/as_tuple.hpp>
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

#include <atomic>
#include <charconv>

namespace trellin::sonos {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.sonos.event_listener"); }

// The whole text must be a number that fits 32 bits: "7" gives 7, while "", "7x" and "4294967296"
// give nothing.
std::optional<std::uint32_t> parse_seq(std::string_view text) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

struct EventListener::Impl : std::enable_shared_from_this<Impl> {
    // The acceptor on a strand, so that closing it never races an accept.
    Impl(net::any_io_executor ex, Handler h, Options o)
        : io(ex), acceptor(net::make_strand(ex)), handler(std::move(h)), options(std::move(o)) {}

    net::any_io_executor io;
    net::ip::tcp::acceptor acceptor;
    Handler handler;
    Options options;
    // Set by stop() on whatever thread calls it, and read by the accept loop after its waits.
    std::atomic<bool> stopped{false};
    unsigned short port = 0;
    // Raised on the acceptor's strand and lowered when a session completes elsewhere, hence
    // atomic.
    std::atomic<std::size_t> open_sessions{0};
    std::atomic<std::uint64_t> failed_accepts{0};
    // The accept loop's own (its strand only): what was last logged, so that
    // a flood of refused connections logs once, not once a connection.
    bool logged_full = false;
    std::string last_refused_peer;

    net::awaitable<void> accept_loop() {
        // Keeps Impl alive while the loop is suspended, even after the EventListener is gone.
        auto self = shared_from_this();
        net::steady_timer backoff(acceptor.get_executor());
        std::uint64_t failures = 0;  // in a row
        for (;;) {
            // Each connection on a strand of its own: the stream's timer may
            // fire on any worker thread.
            auto [ec, socket] = co_await acceptor.async_accept(net::make_strand(io), net::as_tuple(net::use_awaitable));
            // Tested before the error, so a connection that was accepted just as stop() ran is
            // dropped; its socket closes on destruction.
            if (stopped) co_return;
            if (ec) {
                if (ec == net::error::operation_aborted) co_return;
                // Out of descriptors, say: the connection stays queued, and
                // trying again at once would fail at once, round after round.
                ++failed_accepts;
                // Only the first failure in a row is logged; the count is reported once an accept
                // succeeds.
                if (failures++ == 0) {
                    logger()->warn("accept failed: {}; trying again every {} ms", ec.message(),
                                   options.accept_backoff.count());
                }
                backoff.expires_after(options.accept_backoff);
                co_await backoff.async_wait(net::as_tuple(net::use_awaitable));
                // stop() closes the acceptor but does not cancel this timer, so the flag has to be
                // looked at again after the wait.
                if (stopped) co_return;
                continue;
            }
            if (failures > 0) {
                logger()->info("accepting again after {} failed attempts", failures);
                failures = 0;
            }
            // Waits for the admission check, not for the session, which is spawned on its own.
            co_await admit(std::move(socket));
        }
    }

    // Before a byte is read: strangers and connections past the cap are
    // closed at once.
    net::awaitable<void> admit(net::ip::tcp::socket socket) {
        boost::system::error_code ec;
        const auto peer = socket.remote_endpoint(ec);
        if (ec) co_return;  // already gone
        std::string sender = peer.address().to_string();
        // Looked up first, because a peer that holds a leftover subscription must get through
        // without accept_peer being asked.
        const bool leftover_peer = options.leftovers && options.leftovers->holds_peer(sender);
        if (!leftover_peer && options.accept_peer && !co_await options.accept_peer(sender)) {
            // Repeats from the same address stay silent. Refusals from A, A, B, A log three lines,
            // since only the last address is remembered.
            if (sender != last_refused_peer) {
                logger()->debug("connection from {}: not a player subscribed at, closed", sender);
                last_refused_peer = sender;
            }
            socket.close(ec);
            co_return;
        }
        // The accept loop alone raises the count, one connection at a time, so nothing can slip in
        // between this test and the increment. With a cap of 32, a connection arriving at 31 is
        // served and one arriving at 32 is closed.
        if (open_sessions.load() >= options.max_connections) {
            if (!logged_full) {
                logger()->debug("{} connections open: closing new ones until one ends", options.max_connections);
                logged_full = true;
            }
            socket.close(ec);
            co_return;
        }
        // Room again: the next time the cap is reached is logged anew.
        logged_full = false;
        ++open_sessions;
        // Taken before the call below, whose arguments move the socket away and are evaluated in
        // no fixed order.
        auto executor = socket.get_executor();
        // The completion handler runs whether the session returns or throws, so an exception from
        // the event handler still gives the place back and does not reach the accept loop.
        net::co_spawn(executor, session(std::move(socket), std::move(sender)),
                      [self = shared_from_this()](const std::exception_ptr&) { --self->open_sessions; });
    }

    std::optional<LeftoverSubscription> claim_leftover(std::string_view sid, const std::string& sender) {
        // Both options are needed before claiming: a claim takes the entry out of the table, and
        // without the callback nobody would be left to unsubscribe it.
        if (!options.leftovers || !options.unsubscribe_leftover) return std::nullopt;
        return options.leftovers->claim(sid, sender);
    }

    // One request, one answer, then the connection closes.
    net::awaitable<void> session(net::ip::tcp::socket socket, std::string sender) {
        auto self = shared_from_this();
        boost::system::error_code ec;
        beast::tcp_stream stream(std::move(socket));
        // One deadline covers header and body together, so a peer sending byte by byte cannot
        // extend it.
        stream.expires_after(options.read_timeout);
        beast::flat_buffer buffer(16 * 1024);
        http::request_parser<http::string_body> parser;
        parser.header_limit(16 * 1024);
        parser.body_limit(options.max_body_bytes);
        auto [read_ec, n] = co_await http::async_read(stream, buffer, parser, net::as_tuple(net::use_awaitable));
        // Stands for whatever is not recognised below: an unreadable or oversized request, or one
        // that is not an event.
        unsigned status = 400;
        if (read_ec) {
            if (read_ec == beast::error::timeout) co_return;  // said nothing in time: just close
            logger()->debug("unreadable request from {}: {}", sender, read_ec.message());
        } else {
            auto& req = parser.get();
            // A missing header reads as empty text, so it fails these comparisons like a wrong
            // one.
            if (req.method() != http::verb::notify || req["NT"] != "upnp:event" || req["NTS"] != "upnp:propchange") {
                logger()->debug("not an event from {}: {} {}", sender, std::string(req.method_string()),
                                std::string(req.target()));
            } else if (req["SID"].empty()) {
                status = 412;
                logger()->debug("event without SID from {}", sender);
            } else if (auto leftover = claim_leftover(req["SID"], sender)) {
                status = 200;
                // Logged before the next line moves the subscription, and its SID, away.
                logger()->debug("event for the given-up {} from {}: unsubscribing", leftover->sid, sender);
                options.unsubscribe_leftover(std::move(*leftover));
            } else {
                EventNotification note;
                note.sid = std::string(req["SID"]);
                note.sender = sender;
                // A missing or malformed SEQ does not reject the event; the handler sees an empty
                // seq.
                note.seq = parse_seq(req["SEQ"]);
                note.body = std::move(req.body());
                status = co_await handler(std::move(note));
            }
        }
        http::response<http::string_body> res(static_cast<http::status>(status), 11);
        res.set(http::field::connection, "close");
        // Sets the Content-Length for the empty body, so the peer knows where the answer ends.
        res.prepare_payload();
        // A fresh limit for the write, as reading and the handler may have used up the first one.
        stream.expires_after(options.read_timeout);
        // The result is not looked at: the connection ends here either way.
        co_await http::async_write(stream, res, net::as_tuple(net::use_awaitable));
        stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
    }
};

namespace {

// Opens, binds and listens at `port` (0: any free one).
boost::system::error_code listen_at(net::ip::tcp::acceptor& acceptor, unsigned short port) {
    boost::system::error_code ec;
    net::ip::tcp::endpoint endpoint(net::ip::address_v4::any(), port);
    acceptor.open(endpoint.protocol(), ec);
    // A port left in TIME_WAIT by the last run is this run's again.
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        boost::system::error_code ignored;
        // Leaves the acceptor closed so that the next port can be tried, since opening one that is
        // already open fails.
        acceptor.close(ignored);
    }
    return ec;
}

}  // namespace

Result<std::shared_ptr<EventListener>> EventListener::start(net::any_io_executor executor, Handler handler,
                                                            Options options) {
    auto impl = std::make_shared<Impl>(executor, std::move(handler), std::move(options));
    const auto& o = impl->options;
    // Starts as an error so that the loop is entered, and so that first_port 0 or an empty range
    // falls through to the any-port attempt.
    boost::system::error_code ec = boost::asio::error::address_in_use;
    if (o.first_port != 0) {
        // The counter is wider than a port: with last_port 65535 it reaches 65536 and the loop
        // ends, where an unsigned short would wrap to 0.
        for (unsigned port = o.first_port; port <= o.last_port && ec; ++port) {
            ec = listen_at(impl->acceptor, static_cast<unsigned short>(port));
        }
    }
    // Noted now, because the fallback overwrites ec and the log below must tell the two cases
    // apart.
    const bool in_range = !ec;
    if (ec) ec = listen_at(impl->acceptor, 0);
    if (ec) return fail(ErrorKind::transport, "cannot open the event listener: " + ec.message());
    // Asks the socket for its port, as binding to 0 lets the system choose. It is stored before
    // the accept loop starts.
    impl->port = impl->acceptor.local_endpoint(ec).port();
    if (in_range) {
        logger()->info("Listening for events on TCP port {}", impl->port);
    } else if (o.first_port != 0) {
        logger()->warn("TCP ports {}-{} are taken: listening for events on port {}, which a firewall rule for "
                       "those ports does not open",
                       o.first_port, o.last_port, impl->port);
    }
    net::co_spawn(impl->acceptor.get_executor(), impl->accept_loop(), net::detached);
    // Plain new, because the constructor is private and make_shared could not call it.
    return std::shared_ptr<EventListener>(new EventListener(std::move(impl)));
}

EventListener::EventListener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

EventListener::~EventListener() { stop(); }

unsigned short EventListener::port() const { return impl_->port; }

std::uint64_t EventListener::failed_accepts() const { return impl_->failed_accepts.load(); }

void EventListener::stop() {
    // The first call alone goes on, so an explicit stop() followed by the destructor closes once.
    if (impl_->stopped.exchange(true)) return;
    // Closed on the acceptor's strand, where it is used.
    net::post(impl_->acceptor.get_executor(), [impl = impl_] {
        boost::system::error_code ec;
        impl->acceptor.close(ec);
    });
}

}  // namespace trellin::sonos
