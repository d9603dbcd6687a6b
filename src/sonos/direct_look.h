#pragma once
// Finding players without the search: connect to port 1400 at each address
// and read the description of each that answers. For networks where the
// search's multicast or its answers do not get through (a firewall on this
// computer, another subnet).
#include "common/result.h"
#include "sonos/discovery.h"
#include "sonos/http_client.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trellin::sonos {

struct DirectLookOptions {
    // An address that has not accepted by then has no player: on a quiet
    // network a connection to an absent host is never refused, only unanswered.
    std::chrono::milliseconds connect_timeout{400};
    // Connections being opened at once.
    std::size_t max_connections = 64;
};

struct DirectLook {
    Discovery found;  // each device with its household from GetHouseholdID ("" when it did not say)
    std::size_t addresses_asked = 0;
    std::size_t answered = 0;  // addresses that accepted a connection at port 1400
};

// Asks every address at port 1400, at most max_connections at a time; reads
// the description of each that accepts, then its household id. Never fails;
// runs on the calling coroutine's executor.
boost::asio::awaitable<DirectLook> look_directly(std::vector<boost::asio::ip::address_v4> addresses,
                                                 DirectLookOptions options = {});

// look_directly over this computer's own private networks as they are now
// (networks_to_ask, addresses_to_ask over multicast_interfaces()).
boost::asio::awaitable<DirectLook> look_on_own_networks(DirectLookOptions options = {});

// The player at one address (an IPv4 address or a host name), asked as a
// look asks: its description, then its household id. An error says, in a
// few words, why it is not a player there.
boost::asio::awaitable<Result<SonosDevice>> ask_player_at(std::string host);

// DeviceProperties GetHouseholdID at ip: its CurrentHouseholdID.
boost::asio::awaitable<Result<std::string>> fetch_household_id(HttpClient& client, std::string ip);

// The description URL of a player at this address ("http://{ip}:1400/xml/device_description.xml").
std::string description_location(const std::string& ip);

}  // namespace trellin::sonos
