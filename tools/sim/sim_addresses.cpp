/*
 * Tells whether a text is an IPv4 address in loopback or one of four fixed test ranges, by
 * comparing network bits; text that does not parse is refused.
 */
#include "sim/sim_addresses.h"

#include <boost/asio/ip/address_v4.hpp>

#include <string>

namespace trellin::sim {

bool is_sim_ipv4(std::string_view address) {
    boost::system::error_code ec;
    auto a = boost::asio::ip::make_address_v4(std::string(address), ec);
    if (ec) return false;
    const auto bits = a.to_uint();
    auto in = [bits](std::uint32_t network, int prefix) {
        const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
        return (bits & mask) == network;
    };
    return a.is_loopback() || in(0xC6120000, 15)  // 198.18.0.0/15
           || in(0xC0000200, 24)                  // 192.0.2.0/24
           || in(0xC6336400, 24)                  // 198.51.100.0/24
           || in(0xCB007100, 24);                 // 203.0.113.0/24
}

}  // namespace trellin::sim
