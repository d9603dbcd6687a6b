#pragma once
// Where a direct look for players may ask: the computer's own private IPv4
// networks, each cut down to the /22 around its address, so that a wide
// netmask never turns into a sweep of thousands of hosts.
#include "sonos/ssdp_interfaces.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/network_v4.hpp>

#include <vector>

namespace trellin::sonos {

// The widest network asked around one address.
inline constexpr unsigned kWidestNetworkAsked = 22;

// Pure. For each interface that is not loopback and whose address lies in
// 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16 or 198.18.0.0/15:
// its network, narrowed to at most a /22 around the address. Public addresses
// and loopback give nothing. Each network once, in interface order.
std::vector<boost::asio::ip::network_v4> networks_to_ask(const std::vector<MulticastInterface>& interfaces);

// Pure. The host addresses of those networks, without the computer's own
// addresses; each once, in network order.
std::vector<boost::asio::ip::address_v4> addresses_to_ask(const std::vector<boost::asio::ip::network_v4>& networks,
                                                          const std::vector<MulticastInterface>& interfaces);

}  // namespace trellin::sonos
