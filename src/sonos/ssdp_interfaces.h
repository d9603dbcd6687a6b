#pragma once
// The local IPv4 interfaces a search or the announcement listener can use.
#include <string>
#include <vector>

namespace trellin::sonos {

struct MulticastInterface {
    std::string name;     // "eth0"
    std::string address;  // "198.18.0.2"
    bool loopback = false;
    unsigned prefix_length = 32;  // of its network: 24 for 255.255.255.0
    bool operator==(const MulticastInterface&) const = default;
};

// Every IPv4 address of an interface that is up and can multicast, loopback
// included (tests run on it). Empty when none is up or the list cannot be read.
std::vector<MulticastInterface> multicast_interfaces();

}  // namespace trellin::sonos
