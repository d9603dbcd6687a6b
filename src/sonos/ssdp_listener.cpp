/*
 * Receives SSDP announcements on UDP port 1900 and hands the alive and byebye messages that carry
 * a uuid to a handler. open() binds the socket, then joins the multicast group on the usable
 * interfaces and starts the receive loop; rejoin() repeats the joining and close() ends the loop.
 * The running loop holds State alive, while SsdpListener has just a weak pointer, so its calls do
 * nothing once State is gone.
 */
#include "sonos/ssdp_listener.h"

#include "common/utf8.h"
#include "log/log.h"
#include "sonos/ssdp_interfaces.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <set>
#include <string>
#include <vector>

namespace trellin::sonos {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {
constexpr std::string_view kLogTarget = "trellin.sonos.discovery";
const auto kGroup = asio::ip::make_address_v4("239.255.255.250");
}  // namespace

struct SsdpListener::State : std::enable_shared_from_this<SsdpListener::State> {
    State(asio::any_io_executor executor, Handler h)
        : strand(asio::make_strand(executor)), socket(strand), handler(std::move(h)) {}

    asio::strand<asio::any_io_executor> strand;
    udp::socket socket;  // on the strand only
    Handler handler;
    std::set<std::string> joined;  // interface addresses (for the log), on the strand only

    void join_all() {
        if (!socket.is_open()) return;
        for (const auto& interface : multicast_interfaces()) {
            // Leave first: an interface that went away and came back has lost
            // its membership while its address stayed the same.
            boost::system::error_code error;
            const auto local = asio::ip::make_address_v4(interface.address);
            // The join below overwrites this error, so leaving a group that was not joined goes
            // unreported.
            socket.set_option(asio::ip::multicast::leave_group(kGroup, local), error);
            socket.set_option(asio::ip::multicast::join_group(kGroup, asio::ip::make_address_v4(interface.address)),
                              error);
            // Already a member (the address came back) counts as joined.
            if (error && error != asio::error::address_in_use) {
                log::get(kLogTarget)
                    ->debug("Cannot listen for announcements on {}: {}", interface.name, error.message());
                continue;
            }
            // Entries are never removed, so an address is logged as joined once, however often
            // join_all runs.
            if (!joined.insert(interface.address).second) continue;
            log::get(kLogTarget)->debug("Listening for announcements on {} {}", interface.name, interface.address);
        }
    }

    asio::awaitable<void> receive_loop() {
        // This reference keeps State and its socket alive across each wait, until the loop
        // returns.
        auto self = shared_from_this();
        std::vector<char> buffer(4096, 0);
        for (;;) {
            udp::endpoint sender;
            auto [error, size] =
                co_await socket.async_receive_from(asio::buffer(buffer), sender, asio::as_tuple(asio::use_awaitable));
            // A close while the handler runs makes the next receive fail with an error other than
            // operation_aborted; without the is_open check the loop would then spin on the closed
            // socket.
            if (error == asio::error::operation_aborted || !socket.is_open()) co_return;
            if (error) continue;
            auto answer = parse_ssdp_answer(utf8_lossy(std::string_view(buffer.data(), size)));
            if (!answer || answer->uuid.empty()) continue;
            if (answer->kind != SsdpAnswer::Kind::alive && answer->kind != SsdpAnswer::Kind::byebye) continue;
            try {
                // Awaited before the next receive, so announcements are handled one at a time, in
                // the order received. A std::exception costs that one announcement, not the loop.
                co_await handler(std::move(*answer));
            } catch (const std::exception& e) {
                log::get(kLogTarget)->warn("Announcement handling failed: {}", e.what());
            }
        }
    }
};

Result<std::shared_ptr<SsdpListener>> SsdpListener::open(asio::any_io_executor executor, Handler handler) {
    auto state = std::make_shared<State>(std::move(executor), std::move(handler));
    boost::system::error_code error;
    state->socket.open(udp::v4(), error);
    // Has to precede bind: it lets port 1900 be shared with other sockets that also set it.
    if (!error) state->socket.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) state->socket.bind(udp::endpoint(asio::ip::address_v4::any(), 1900), error);
    if (error) return fail(ErrorKind::transport, "cannot listen on port 1900: " + error.message());
    // Joining comes first, but a failed join is only logged: open() succeeds even if no interface
    // could be joined, and a later rejoin() can add them.
    asio::dispatch(state->strand, [state] {
        state->join_all();
        asio::co_spawn(state->strand, state->receive_loop(), asio::detached);
    });
    std::weak_ptr<State> weak = state;
    return std::shared_ptr<SsdpListener>(new SsdpListener(std::move(weak)));
}

SsdpListener::~SsdpListener() = default;

void SsdpListener::rejoin() {
    auto state = state_.lock();
    if (!state) return;
    asio::dispatch(state->strand, [state] { state->join_all(); });
}

void SsdpListener::close() {
    auto state = state_.lock();
    if (!state) return;
    // Runs on the strand because the loop uses the socket there; a waiting receive then completes
    // with operation_aborted and the loop lets go of State.
    asio::dispatch(state->strand, [state] {
        boost::system::error_code ignored;
        state->socket.close(ignored);
    });
}

}  // namespace trellin::sonos
