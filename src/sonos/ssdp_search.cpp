/*
 * Sends one search datagram from a UDP socket per interface and gathers the replies of all of
 * them, one entry per location, until a time window ends. ssdp_search_answers runs search_on on a
 * strand; search_on opens the sockets, sends, starts a receive_loop for each, repeats the send and
 * waits out the window. It then drains and closes the sockets and waits for the loops to end
 * before it builds the result. Sockets, loops and timers share one SearchState without a lock,
 * which holds only as long as all of them stay on that strand.
 */
#include "sonos/ssdp_search.h"

#include "log/log.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/ranges.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace trellin::sonos {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

// MX: 1 lets a device delay its answer by up to a second, so a window shorter than that can miss
// some. The empty line at the end closes the header block.
const std::string_view kSsdpSearchRequest =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX: 1\r\n"
    "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
    "\r\n";

namespace {

// Errors come back as values instead of exceptions, so a closed socket or a cancelled timer is an
// ordinary outcome for the coroutines below.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kLogTarget = "trellin.sonos.discovery";

// Receive loops keep a raw pointer to their Searcher across suspensions, so none may be removed
// from SearchState::searchers once its loop has started.
struct Searcher {
    udp::socket socket;
    std::string label;        // "eth0 198.18.0.2"
    bool loopback = false;    // never worth a note: players are not on it
    std::size_t players = 0;  // answers with a new location that came through it
};

// Shared by the window and the receive loops; every access on one strand.
struct SearchState {
    std::vector<std::unique_ptr<Searcher>> searchers;
    SsdpAnswerSet answers;
    std::function<void(const SsdpAnswer&)> on_answer;
    // Receive loops still running, and the wait for the last one to end:
    // a datagram the reactor read just before the window closed is still
    // counted when its loop gets to it.
    std::size_t receiving = 0;
    // Set only when search_on has to wait for loops. A loop that ends earlier finds it empty and
    // merely lowers the count.
    std::optional<asio::steady_timer> all_ended;
};

// Reading back() relies on add() having just appended the answer when it returns true. A location
// heard through two interfaces is credited only to the one whose datagram was taken first.
void take_answer(SearchState& state, Searcher& searcher, std::string_view datagram) {
    if (!state.answers.add(datagram)) return;
    ++searcher.players;
    if (state.on_answer) state.on_answer(state.answers.answers().back());
}

// Sharing ownership of the state also keeps the searcher alive while the loop is suspended.
asio::awaitable<void> receive_loop(std::shared_ptr<SearchState> state, Searcher* searcher) {
    std::vector<char> buffer(4096, 0);
    for (;;) {
        udp::endpoint sender;
        auto [error, size] =
            co_await searcher->socket.async_receive_from(asio::buffer(buffer), sender, tuple_awaitable);
        // The datagram is taken before is_open() is tested: the socket may have been closed
        // between the read and this resumption, and testing first would lose the answer.
        if (!error) take_answer(*state, *searcher, std::string_view(buffer.data(), size));
        // Closed at the window's end, or a receive failed.
        if (error || !searcher->socket.is_open()) break;
    }
    // The last loop wakes search_on. No wake-up can be missed, because search_on checks the count
    // and starts its wait without leaving the strand in between.
    if (--state->receiving == 0 && state->all_ended) state->all_ended->cancel();
}

// Reads without waiting until the socket reports an error, normally that nothing is queued. If
// non-blocking mode cannot be set, the loop is skipped, since a blocking read could hold up the
// strand.
void take_queued_answers(SearchState& state, Searcher& searcher) {
    boost::system::error_code error;
    searcher.socket.non_blocking(true, error);
    std::vector<char> buffer(4096, 0);
    while (!error) {
        udp::endpoint sender;
        const std::size_t size = searcher.socket.receive_from(asio::buffer(buffer), sender, 0, error);
        if (!error) take_answer(state, searcher, std::string_view(buffer.data(), size));
    }
}

// Logs once per interface per run when it stayed silent while others answered.
void note_silent_interfaces(const SearchState& state) {
    // Shared by all searches in the process, which may run on different strands, hence the mutex.
    static std::mutex mutex;
    static std::set<std::string> noted;
    bool any = false;
    for (const auto& s : state.searchers) any = any || s->players > 0;
    // When nobody answered anywhere, silence says nothing about a single interface.
    if (!any) return;
    std::lock_guard lock(mutex);
    for (const auto& s : state.searchers) {
        // The insert comes last so that only silent, non-loopback interfaces are remembered. The
        // label contains the address, so an interface with a new address can be noted again.
        if (s->players > 0 || s->loopback || !noted.insert(s->label).second) continue;
        log::get(kLogTarget)->info("No speaker answered through {} while other interfaces found speakers", s->label);
    }
}

// A null interface means any local address, with the system choosing the route. Each step runs
// only if those before it succeeded, so the error reported is the first one.
Result<std::unique_ptr<Searcher>> open_searcher(const asio::any_io_executor& executor,
                                                const MulticastInterface* interface) {
    auto searcher = std::make_unique<Searcher>(Searcher{udp::socket(executor), "any 0.0.0.0", false});
    boost::system::error_code error;
    auto& socket = searcher->socket;
    socket.open(udp::v4(), error);
    asio::ip::address_v4 local = asio::ip::address_v4::any();
    if (!error && interface) {
        local = asio::ip::make_address_v4(interface->address, error);
        searcher->label = interface->name + " " + interface->address;
        searcher->loopback = interface->loopback;
    }
    // Port 0 picks a free port; devices answer by unicast to the port the search came from.
    if (!error) socket.bind(udp::endpoint(local, 0), error);
    if (!error) socket.set_option(asio::socket_base::broadcast(true), error);
    // Binding to an address does not choose where multicast leaves; this option does.
    if (!error && interface) socket.set_option(asio::ip::multicast::outbound_interface(local), error);
    if (error) return fail(ErrorKind::transport, error.message());
    return searcher;
}

asio::awaitable<Result<SsdpSearchResult>> search_on(SsdpSearchOptions options) {
    auto executor = co_await asio::this_coro::executor;
    auto state = std::make_shared<SearchState>();
    state->on_answer = std::move(options.on_answer);
    auto interfaces = options.interfaces.empty() ? multicast_interfaces() : options.interfaces;

    std::optional<Error> first_error;
    // One interface failing does not stop the search. The first error is kept and reported only if
    // no searcher remains.
    auto keep = [&](Result<std::unique_ptr<Searcher>> opened) {
        if (opened)
            state->searchers.push_back(std::move(*opened));
        else if (!first_error)
            first_error = opened.error();
    };
    for (const auto& interface : interfaces) keep(open_searcher(executor, &interface));
    if (interfaces.empty()) keep(open_searcher(executor, nullptr));

    const udp::endpoint group(asio::ip::make_address_v4("239.255.255.250"), 1900);
    auto request = asio::buffer(kSsdpSearchRequest.data(), kSsdpSearchRequest.size());
    // Sockets whose first send fails are dropped here, before any loop holds a pointer to them,
    // and so do not appear in the result's interfaces either.
    std::erase_if(state->searchers, [&](const auto& searcher) {
        boost::system::error_code error;
        searcher->socket.send_to(request, group, 0, error);
        if (error && !first_error) first_error = Error{error.message(), ErrorKind::transport};
        return bool(error);
    });
    if (state->searchers.empty()) {
        co_return std::unexpected(first_error.value_or(Error{"no interface to search on", ErrorKind::transport}));
    }

    std::vector<std::string> labels;
    for (const auto& s : state->searchers) labels.push_back(s->label);
    log::get(kLogTarget)->debug("SSDP search through {}", fmt::join(labels, ", "));

    // Answers to the first send are read at once, not left to fill the
    // socket's buffer during the pause.
    for (auto& s : state->searchers) {
        // Counted before the spawn, so a loop that ends at once cannot take the count below zero.
        ++state->receiving;
        asio::co_spawn(executor, receive_loop(state, s.get()), asio::detached);
    }
    asio::steady_timer pause(executor, 200ms);
    co_await pause.async_wait(tuple_awaitable);
    for (auto& s : state->searchers) {
        boost::system::error_code ignored;  // a lost repeat is harmless
        s->socket.send_to(request, group, 0, ignored);
    }
    // A supplied clock replaces only this wait; the pause above stays in real time.
    if (options.clock) {
        co_await options.clock->sleep(options.window);
    } else {
        asio::steady_timer window(executor, options.window);
        co_await window.async_wait(tuple_awaitable);
    }
    // Draining has to come before close(), which discards what is still queued and makes the
    // loop's pending receive complete.
    for (auto& s : state->searchers) {
        // Answers already waiting in the socket when the window ends count,
        // whether or not the receive loop has come to them.
        take_queued_answers(*state, *s);
        boost::system::error_code ignored;
        s->socket.close(ignored);
    }
    if (state->receiving > 0) {
        // A timer that never expires serves as an event: only the cancel() in receive_loop ends
        // the wait. Until then a loop may still add an answer.
        state->all_ended.emplace(executor, asio::steady_timer::time_point::max());
        co_await state->all_ended->async_wait(tuple_awaitable);
    }
    // No loop is left to call it, so the callback and whatever it captured are released.
    state->on_answer = nullptr;
    note_silent_interfaces(*state);

    SsdpSearchResult result;
    result.answers = state->answers.answers();
    result.datagrams = state->answers.datagrams();
    result.interfaces = std::move(labels);
    if (state->answers.dropped() > 0) {
        log::get(kLogTarget)
            ->warn("SSDP search: {} answers beyond the first {} locations ignored", state->answers.dropped(),
                   kMaxSearchLocations);
    }
    co_return result;
}

}  // namespace

asio::awaitable<Result<SsdpSearchResult>> ssdp_search_answers(SsdpSearchOptions options) {
    // The receives race the window; a strand keeps the sockets to one thread at a time.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    // Inside search_on, this_coro::executor is this strand, so the sockets, timers and loops it
    // creates inherit it.
    co_return co_await asio::co_spawn(strand, search_on(std::move(options)), asio::use_awaitable);
}

asio::awaitable<Result<std::vector<std::string>>> ssdp_search(std::chrono::milliseconds window) {
    auto searched = co_await ssdp_search_answers({.window = window});
    if (!searched) co_return std::unexpected(searched.error());
    std::vector<std::string> locations;
    for (auto& answer : searched->answers) locations.push_back(std::move(answer.location));
    co_return locations;
}

}  // namespace trellin::sonos
