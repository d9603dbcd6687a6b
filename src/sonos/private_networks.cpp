/*
 * Turns the computer's interfaces into a list of IPv4 addresses worth asking directly.
 * networks_to_ask keeps the private, non-loopback addresses and gives the network around each,
 * capped in size; addresses_to_ask expands those networks into hosts. Both take the interface
 * list, the first to find networks, the second to leave out the computer's own addresses.
 */
#include "sonos/private_networks.h"

#include <algorithm>
#include <array>
#include <set>

namespace trellin::sonos {

namespace ip = boost::asio::ip;

namespace {

// Never routed on the public internet: RFC 1918, link-local, and the
// benchmarking range (RFC 2544).
const std::array<ip::network_v4, 5>& private_blocks() {
    static const std::array<ip::network_v4, 5> blocks = {
        ip::make_network_v4("10.0.0.0/8"),     ip::make_network_v4("172.16.0.0/12"),
        ip::make_network_v4("192.168.0.0/16"), ip::make_network_v4("169.254.0.0/16"),
        ip::make_network_v4("198.18.0.0/15"),
    };
    return blocks;
}

bool is_private(const ip::address_v4& address) {
    // is_subnet_of holds only for a strictly longer prefix, so the address becomes a /32, longer
    // than any of the blocks.
    const ip::network_v4 single(address, 32);
    return std::ranges::any_of(private_blocks(), [&](const ip::network_v4& block) { return single.is_subnet_of(block); });
}

}  // namespace

std::vector<ip::network_v4> networks_to_ask(const std::vector<MulticastInterface>& interfaces) {
    std::vector<ip::network_v4> networks;
    for (const auto& interface : interfaces) {
        if (interface.loopback || interface.prefix_length > 32) continue;
        boost::system::error_code ec;
        const auto address = ip::make_address_v4(interface.address, ec);
        if (ec || address.is_loopback() || !is_private(address)) continue;
        const auto network = ip::network_v4(address, std::max(interface.prefix_length, kWidestNetworkAsked)).canonical();
        if (std::ranges::find(networks, network) == networks.end()) networks.push_back(network);
    }
    return networks;
}

std::vector<ip::address_v4> addresses_to_ask(const std::vector<ip::network_v4>& networks,
                                             const std::vector<MulticastInterface>& interfaces) {
    std::set<ip::address_v4> skip;
    for (const auto& interface : interfaces) {
        boost::system::error_code ec;
        const auto own = ip::make_address_v4(interface.address, ec);
        if (!ec) skip.insert(own);
    }
    std::vector<ip::address_v4> addresses;
    for (const auto& network : networks) {
        // A /31 or /32 has no network and broadcast address to leave out.
        const auto hosts = network.prefix_length() >= 31 ? ip::address_v4_range(network.network(), ip::address_v4(network.broadcast().to_uint() + 1))
                                                         : network.hosts();
        for (const auto& host : hosts) {
            // The set starts with the own addresses and also takes each host added, so overlapping
            // networks, such as a /24 inside a /22, give no host twice.
            if (skip.insert(host).second) addresses.push_back(host);
        }
    }
    return addresses;
}

}  // namespace trellin::sonos
