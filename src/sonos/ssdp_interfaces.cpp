/*
 * Lists the local IPv4 addresses that getifaddrs reports, one entry per address, so an interface
 * with two addresses appears twice.
 */
#include "sonos/ssdp_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <bit>
#include <cstdint>

namespace trellin::sonos {

std::vector<MulticastInterface> multicast_interfaces() {
    std::vector<MulticastInterface> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        const unsigned flags = it->ifa_flags;
        const bool loopback = flags & IFF_LOOPBACK;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
        // Loopback is let through without IFF_MULTICAST, which Linux does not set on it by
        // default.
        if (!loopback && !(flags & IFF_MULTICAST)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
        unsigned prefix = 32;
        if (it->ifa_netmask && it->ifa_netmask->sa_family == AF_INET) {
            const auto* mask = reinterpret_cast<const sockaddr_in*>(it->ifa_netmask);
            prefix = static_cast<unsigned>(std::popcount(static_cast<std::uint32_t>(ntohl(mask->sin_addr.s_addr))));
        }
        found.push_back({it->ifa_name ? it->ifa_name : "", text, loopback, prefix});
    }
    // Names and addresses were copied into strings above, so nothing in found points into the
    // freed list.
    freeifaddrs(list);
    return found;
}

}  // namespace trellin::sonos
