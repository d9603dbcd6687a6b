/*
 * Listens for SSDP searches on port 1900 and answers for the simulated players, with one sending
 * socket per player address. A datagram goes from the receive loop through parsing and the filters
 * to the Answers callback, and then out at once or when a timer fires. Sockets and the random
 * generator are touched on one strand; counters and switches are atomics, so other threads may use
 * them. Methods that need the strand post their work there and block until it is done. A search
 * must find the responder opened, and join has an effect only after open.
 */
#include "sim/ssdp_responder.h"

#include "sim/sim_addresses.h"
#include "sim/xml_text.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <future>
#include <map>
#include <random>
#include <stdexcept>

namespace trellin::sim {

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<SsdpSearch> parse_msearch(std::string_view datagram) {
    SsdpSearch search;
    bool first = true;
    while (!datagram.empty()) {
        auto nl = datagram.find('\n');
        std::string_view line = datagram.substr(0, nl);
        // Without a final newline the rest becomes empty, so the last line is still read and the
        // loop ends.
        datagram = nl == std::string_view::npos ? std::string_view{} : datagram.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            if (!line.starts_with("M-SEARCH ")) return std::nullopt;
            first = false;
            continue;
        }
        // An empty line ends the headers; what follows it is ignored.
        if (line.empty()) break;
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        auto name = trim(line.substr(0, colon));
        auto value = trim(line.substr(colon + 1));
        if (iequals(name, "ST"))
            search.st = value;
        else if (iequals(name, "MAN"))
            search.man = value;
        else if (iequals(name, "MX")) {
            int mx = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mx);
            // "3" gives 3 and "120" is cut to 5, while "0", "-1" and "2s" give 0, which means no
            // random delay.
            search.mx = ec == std::errc() && end == value.data() + value.size() && mx > 0 ? std::min(mx, 5) : 0;
        }
    }
    // Still true only for an empty datagram, which had no request line to test.
    if (first) return std::nullopt;
    return search;
}

// Shared ownership lets the receive loop and waiting timers hold the state themselves while they
// are suspended.
struct SsdpResponder::State : std::enable_shared_from_this<SsdpResponder::State> {
    State(asio::io_context& io, Answers a, std::atomic<std::uint64_t>& count)
        : strand(asio::make_strand(io)), answers(std::move(a)), searches(count) {}

    asio::strand<asio::io_context::executor_type> strand;
    Answers answers;
    std::atomic<std::uint64_t>& searches;
    std::atomic<bool> answering{true};
    std::atomic<std::uint64_t> due{0};  // answers waiting for their delay
    std::atomic<std::chrono::milliseconds::rep> delay_ms{0};
    std::atomic<std::chrono::milliseconds::rep> spread_limit_ms{1000};
    std::shared_ptr<udp::socket> socket;         // on the strand only
    std::map<std::string, udp::socket> senders;  // by player address, on the strand only
    std::minstd_rand spread{1};                  // on the strand only; the same delays every run

    void send_answer(const std::string& ip, const std::string& text, const udp::endpoint& to) {
        if (!socket) return;  // closed meanwhile
        // The socket is bound to the player's address, so the searcher sees the answer come from
        // that player; port 0 lets the system pick a port. It is kept for later answers.
        auto it = senders.find(ip);
        if (it == senders.end()) {
            udp::socket s(strand);
            boost::system::error_code ec;
            s.open(udp::v4(), ec);
            if (!ec) s.bind(udp::endpoint(asio::ip::make_address_v4(ip), 0), ec);
            if (!ec) s.set_option(asio::ip::multicast::outbound_interface(asio::ip::make_address_v4(ip)), ec);
            // A socket that failed a step is not stored, so the next answer from this address
            // tries again.
            if (ec) return;
            it = senders.emplace(ip, std::move(s)).first;
        }
        boost::system::error_code ignored;
        it->second.send_to(asio::buffer(text), to, 0, ignored);
    }

    void answer(const udp::endpoint& from, std::string_view datagram) {
        auto search = parse_msearch(datagram);
        if (!search) return;
        // Counted before the filters below, so a search for another target, or one arriving while
        // answering is off, still raises the count.
        searches.fetch_add(1);
        // The quotes are part of the header value, so an unquoted ssdp:discover gets no answer.
        if (search->man != "\"ssdp:discover\"") return;
        if (search->st != "urn:schemas-upnp-org:device:ZonePlayer:1" && search->st != "ssdp:all") return;
        udp::endpoint to = from;
        if (to.address().is_unspecified()) to.address(asio::ip::make_address_v4("127.0.0.1"));
        // Loopback and the test ranges only, whatever arrives.
        if (!to.address().is_v4() || !is_sim_ipv4(to.address().to_v4().to_string())) return;
        if (!answering.load()) return;
        // The smaller of the two limits holds: with the default spread of 1000 ms, MX 3 gives 0 to
        // 1000 ms and MX 0 gives none. The fixed delay is added on top and is not capped by MX:
        // 4000 ms with MX 1 means 4000 to 5000 ms.
        const auto limit = std::min<std::chrono::milliseconds::rep>(spread_limit_ms.load(), search->mx * 1000);
        for (auto& [ip, text] : answers(search->st)) {
            const auto delay =
                delay_ms.load() +
                (limit > 0 ? std::uniform_int_distribution<std::chrono::milliseconds::rep>(0, limit)(spread) : 0);
            if (delay == 0) {
                send_answer(ip, text, to);
                continue;
            }
            // The handler holds the timer too, because destroying a timer cancels its wait.
            auto timer = std::make_shared<asio::steady_timer>(strand, std::chrono::milliseconds(delay));
            due.fetch_add(1);
            timer->async_wait([self = shared_from_this(), timer, ip = std::move(ip), text = std::move(text),
                               to](const boost::system::error_code& ec) {
                if (!ec) self->send_answer(ip, text, to);
                // Lowered whether the wait ended normally or with an error, so the count cannot
                // stay up for an answer that was dropped.
                self->due.fetch_sub(1);
            });
        }
    }

    asio::awaitable<void> serve(std::shared_ptr<udp::socket> s) {
        // Keeps the state alive across the suspensions of this coroutine.
        auto self = shared_from_this();
        std::array<char, 4096> buffer;
        udp::endpoint from;
        for (;;) {
            auto [ec, n] =
                co_await s->async_receive_from(asio::buffer(buffer), from, asio::as_tuple(asio::use_awaitable));
            // After close and a new open, socket is a different object; the comparison ends the
            // old loop so that two loops do not run side by side.
            if (!s->is_open() || s != socket) co_return;
            if (ec) {
                if (ec == asio::error::operation_aborted) co_return;
                // Other receive errors do not end the loop; it goes on to the next datagram.
                continue;
            }
            answer(from, std::string_view(buffer.data(), n));
        }
    }
};

SsdpResponder::SsdpResponder(asio::io_context& io, Answers answers)
    : state_(std::make_shared<State>(io, std::move(answers), searches_)) {}

SsdpResponder::~SsdpResponder() = default;

std::uint64_t SsdpResponder::answers_due() const { return state_->due.load(); }

// Waits for a handler on the strand, so the io_context must be running on another thread; called
// on its sole thread it would wait forever. The wait also keeps done alive for the handler that
// refers to it.
void SsdpResponder::open() {
    std::promise<void> done;
    asio::post(state_->strand, [st = state_, &done] {
        try {
            // A second open while listening changes nothing.
            if (!st->socket) {
                auto s = std::make_shared<udp::socket>(st->strand);
                s->open(udp::v4());
                s->set_option(asio::socket_base::reuse_address(true));
                s->bind(udp::endpoint(asio::ip::address_v4::any(), 1900));
                s->set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4("239.255.255.250"),
                                                              asio::ip::make_address_v4("127.0.0.1")));
                // Stored once binding and joining have worked, so a failed open can be tried
                // again, and before serve starts, because serve compares its socket with this one.
                st->socket = s;
                asio::co_spawn(st->strand, st->serve(s), asio::detached);
            }
            done.set_value();
        } catch (const boost::system::system_error& e) {
            done.set_exception(std::make_exception_ptr(std::runtime_error(
                "SSDP responder: cannot listen on 0.0.0.0:1900 in group 239.255.255.250 on 127.0.0.1: " +
                e.code().message() + " (run inside scripts/in-netns.sh)")));
        }
    });
    done.get_future().get();
}

// Closing the socket ends the pending receive and with it the loop. Delayed answers are not
// cancelled: their timers still fire, find no socket, send nothing and lower the due count.
void SsdpResponder::close() {
    std::promise<void> done;
    asio::post(state_->strand, [st = state_, &done] {
        boost::system::error_code ignored;
        if (st->socket) st->socket->close(ignored);
        st->socket.reset();
        for (auto& [ip, s] : st->senders) s.close(ignored);
        st->senders.clear();
        done.set_value();
    });
    done.get_future().get();
}

// --- players on other interfaces, late answers, announcements -----------------------

void SsdpResponder::join(const std::vector<std::string>& addresses) {
    std::promise<void> done;
    asio::post(state_->strand, [st = state_, &addresses, &done] {
        for (const auto& ip : addresses) {
            // Loopback is skipped because open has joined it already. The range test comes first,
            // so text that is no address is skipped before make_address_v4 could throw on it.
            // Memberships belong to the socket: after close and open, join is needed again.
            if (!st->socket || !is_sim_ipv4(ip) || asio::ip::make_address_v4(ip).is_loopback()) continue;
            boost::system::error_code ignored;  // already a member: fine
            st->socket->set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4("239.255.255.250"),
                                                                   asio::ip::make_address_v4(ip)),
                                   ignored);
        }
        done.set_value();
    });
    done.get_future().get();
}

void SsdpResponder::set_answering(bool answering) { state_->answering = answering; }

// Applies to searches handled from now on; answers already waiting keep their delay.
void SsdpResponder::set_answer_delay(std::chrono::milliseconds at_least, std::chrono::milliseconds spread) {
    state_->delay_ms = at_least.count();
    state_->spread_limit_ms = spread.count();
}

// Uses a socket of its own for the one datagram, so it works without open. An address outside the
// test ranges throws in the caller before anything is posted; a network error on the strand is
// dropped and the call returns normally.
void SsdpResponder::announce(const std::string& ip, const std::string& datagram) {
    if (!is_sim_ipv4(ip)) throw std::invalid_argument("SSDP responder: refusing to announce from " + ip);
    std::promise<void> done;
    asio::post(state_->strand, [st = state_, &ip, &datagram, &done] {
        boost::system::error_code ec;
        udp::socket s(st->strand);
        const auto local = asio::ip::make_address_v4(ip);
        s.open(udp::v4(), ec);
        if (!ec) s.bind(udp::endpoint(local, 0), ec);
        if (!ec) s.set_option(asio::ip::multicast::outbound_interface(local), ec);
        if (!ec)
            s.send_to(asio::buffer(datagram), udp::endpoint(asio::ip::make_address_v4("239.255.255.250"), 1900), 0, ec);
        done.set_value();
    });
    done.get_future().get();
}

}  // namespace trellin::sim
