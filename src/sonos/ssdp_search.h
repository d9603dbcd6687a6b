#pragma once
// The SSDP search for zone players, sent on every IPv4 interface that can
// multicast, with the answers of all of them collected in one window.
#include "common/clock.h"
#include "common/result.h"
#include "sonos/ssdp_answer.h"
#include "sonos/ssdp_interfaces.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::sonos {

// The 126-byte M-SEARCH for ZonePlayer devices.
extern const std::string_view kSsdpSearchRequest;

struct SsdpSearchOptions {
    std::chrono::milliseconds window{2000};
    // Ends the window; null: real time. (Tests drive it by hand.)
    Clock* clock = nullptr;
    // Empty: multicast_interfaces() at the start of the search.
    std::vector<MulticastInterface> interfaces;
    // Told of each answer with a new location as it arrives, on the search's
    // strand (so one at a time); must not block.
    std::function<void(const SsdpAnswer&)> on_answer;
};

struct SsdpSearchResult {
    std::vector<SsdpAnswer> answers;      // one per distinct location, at most kMaxSearchLocations
    std::uint64_t datagrams = 0;          // every datagram received, counted once
    std::vector<std::string> interfaces;  // "name address" of each interface searched
};

// Sends the search twice, 200 ms apart, through one socket per interface
// address (IP_MULTICAST_IF), then collects the answers of all of them until
// the window (which starts after the second send) ends. With no usable
// interface it searches through one socket bound to 0.0.0.0 as before. Fails
// only when no socket can be set up or no first send leaves (e.g. "Network is
// unreachable").
boost::asio::awaitable<Result<SsdpSearchResult>> ssdp_search_answers(SsdpSearchOptions options);

// The locations of ssdp_search_answers, in no particular order.
boost::asio::awaitable<Result<std::vector<std::string>>> ssdp_search(std::chrono::milliseconds window);

}  // namespace trellin::sonos
