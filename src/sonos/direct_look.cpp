/*
 * Looks for players by connecting to given addresses one by one, without multicast. look_directly
 * puts the addresses in one shared Sweep, and a pool of worker coroutines drains it: each takes
 * the next index, tries a short connection, and fetches the description only where that succeeds.
 * Once the workers are done, the players are reduced to one per uuid, asked for their households
 * in parallel and sorted by name. ask_player_at runs the description and household steps for a
 * single host and, unlike the sweep, reports why they failed.
 */
#include "sonos/direct_look.h"

#include "common/run_all.h"
#include "sonos/private_networks.h"
#include "sonos/soap.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_set>

namespace trellin::sonos {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// The connection attempt and the description URL both use this port, so an address that accepts is
// the one then asked.
constexpr unsigned short kPlayerPort = 1400;

// Shared by the workers: the next address to take, and each address's player.
// Every slot is written by the one worker that took its address.
struct Sweep {
    std::vector<asio::ip::address_v4> addresses;
    DirectLookOptions options;
    // Runs past the end of `addresses`: each worker stops on an index that is out of range.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> answered{0};
    std::atomic<std::size_t> refusing{0};
    // Parallel to `addresses` and sized before the workers start. It must not be resized while
    // they run: they write their slots without a lock.
    std::vector<std::optional<SonosDevice>> players;
};

// Runs on a strand of its own: the stream's timer may fire on any worker thread.
asio::awaitable<bool> connect_on_strand(asio::ip::address_v4 address, std::chrono::milliseconds timeout) {
    beast::tcp_stream stream(co_await asio::this_coro::executor);
    // The deadline covers the connect below; when it passes, the connect completes with an error
    // and the address counts as silent.
    stream.expires_after(timeout);
    // as_tuple hands the error back as a value, so a refused or timed-out address does not throw.
    auto [ec] = co_await stream.async_connect(asio::ip::tcp::endpoint(address, kPlayerPort),
                                              asio::as_tuple(asio::use_awaitable));
    boost::system::error_code ignored;
    stream.socket().close(ignored);
    co_return !ec;
}

// The caller's coroutine stays on its own executor; only the connection attempt runs on the new
// strand.
asio::awaitable<bool> accepts_connection(asio::ip::address_v4 address, std::chrono::milliseconds timeout) {
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    co_return co_await asio::co_spawn(strand, connect_on_strand(address, timeout), asio::use_awaitable);
}

asio::awaitable<bool> worker(std::shared_ptr<Sweep> sweep) {
    for (;;) {
        // Each index is handed out once. With 3 addresses and 2 workers, 0, 1 and 2 are looked at,
        // and 3 and 4 end the workers.
        const std::size_t i = sweep->next.fetch_add(1);
        if (i >= sweep->addresses.size()) co_return true;
        if (!co_await accepts_connection(sweep->addresses[i], sweep->options.connect_timeout)) continue;
        ++sweep->answered;
        auto outcome = co_await fetch_device_description(description_location(sweep->addresses[i].to_string()));
        // An address that accepted but gave no readable description still counts in `answered`,
        // and its slot stays empty.
        if (!outcome) continue;
        if (outcome->kind == DescriptionOutcome::Kind::refused) ++sweep->refusing;
        if (outcome->kind == DescriptionOutcome::Kind::device) sweep->players[i] = std::move(outcome->device);
    }
}

// Holds the client by shared_ptr so that it lives as long as the request, and turns a failure into
// "", so one silent player does not spoil the look.
asio::awaitable<std::string> household_of(std::shared_ptr<HttpClient> client, std::string ip) {
    auto id = co_await fetch_household_id(*client, std::move(ip));
    co_return id ? std::move(*id) : std::string();
}

}  // namespace

std::string description_location(const std::string& ip) {
    return "http://" + ip + ":" + std::to_string(kPlayerPort) + "/xml/device_description.xml";
}

asio::awaitable<Result<std::string>> fetch_household_id(HttpClient& client, std::string ip) {
    auto reply = co_await soap_request(client, std::move(ip), "/DeviceProperties/Control",
                                       "urn:schemas-upnp-org:service:DeviceProperties:1", "GetHouseholdID", {});
    if (!reply) co_return std::unexpected(reply.error());
    auto id = parse_soap_value(*reply, "CurrentHouseholdID");
    // An empty id is an error too, so a successful result is never "".
    if (!id || id->empty()) co_return fail(ErrorKind::parse, "GetHouseholdID answered no CurrentHouseholdID");
    co_return std::move(*id);
}

asio::awaitable<DirectLook> look_on_own_networks(DirectLookOptions options) {
    // Read once and used for both steps, so the networks and the addresses come from the same
    // state of the interfaces.
    const auto interfaces = multicast_interfaces();
    co_return co_await look_directly(addresses_to_ask(networks_to_ask(interfaces), interfaces), options);
}

// Makes no short connection attempt first, so connect_timeout does not apply here; the description
// request's own time limit does.
asio::awaitable<Result<SonosDevice>> ask_player_at(std::string host) {
    auto outcome = co_await fetch_device_description(description_location(host));
    if (!outcome) co_return fail(outcome.error().kind, "no player answers at " + host + ": " + outcome.error().message);
    if (outcome->kind == DescriptionOutcome::Kind::refused) {
        co_return fail(ErrorKind::other, "the player at " + host + " refuses control (UPnP is off in its settings)");
    }
    if (outcome->kind != DescriptionOutcome::Kind::device) {
        co_return fail(ErrorKind::other, "no player answers at " + host + ": HTTP " + std::to_string(outcome->status));
    }
    HttpClient client(HttpClient::Options{.total_timeout = std::chrono::milliseconds(3000)});
    auto household = co_await fetch_household_id(client, host);
    // Stricter than look_directly, which keeps such a player with an empty household.
    if (!household) co_return fail(household.error().kind, "the player at " + host + " did not say its household: " +
                                                                household.error().message);
    SonosDevice device = std::move(outcome->device);
    device.household = std::move(*household);
    co_return device;
}

asio::awaitable<DirectLook> look_directly(std::vector<asio::ip::address_v4> addresses, DirectLookOptions options) {
    auto sweep = std::make_shared<Sweep>();
    // Must come before the move below, which takes the addresses away.
    sweep->players.resize(addresses.size());
    sweep->addresses = std::move(addresses);
    sweep->options = options;

    std::vector<asio::awaitable<bool>> workers;
    // At least one worker even if max_connections is 0, and no more than there are addresses: 10
    // addresses with a limit of 64 start 10 workers, an empty list none.
    const std::size_t count = std::min(std::max<std::size_t>(options.max_connections, 1), sweep->addresses.size());
    for (std::size_t w = 0; w < count; ++w) workers.push_back(worker(sweep));
    (void)co_await run_all(std::move(workers));

    DirectLook look;
    look.addresses_asked = sweep->addresses.size();
    look.answered = sweep->answered.load();
    look.found.refusing_players = sweep->refusing.load();
    std::unordered_set<std::string> seen;
    for (auto& player : sweep->players) {
        // A player reached at two addresses is kept once, under the one that comes first in the
        // list.
        if (player && seen.insert(player->uuid).second) look.found.devices.push_back(std::move(*player));
    }
    if (look.found.devices.empty()) co_return look;

    auto client = std::make_shared<HttpClient>(HttpClient::Options{.total_timeout = std::chrono::milliseconds(3000)});
    std::vector<asio::awaitable<std::string>> asks;
    for (const auto& device : look.found.devices) asks.push_back(household_of(client, device.ip));
    auto households = co_await run_all(std::move(asks));
    // households[i] belongs to devices[i], so the devices must not be reordered before this loop
    // is done.
    for (std::size_t i = 0; i < households.size(); ++i) {
        if (households[i]) look.found.devices[i].household = std::move(*households[i]);
    }
    std::stable_sort(look.found.devices.begin(), look.found.devices.end(),
                     [](const SonosDevice& a, const SonosDevice& b) { return a.name < b.name; });
    co_return look;
}

}  // namespace trellin::sonos
