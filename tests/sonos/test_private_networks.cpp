// Which of the computer's networks a direct look asks, and which never.
#include "sonos/private_networks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trellin::sonos {
namespace {

namespace ip = boost::asio::ip;

std::vector<std::string> asked(const std::vector<MulticastInterface>& interfaces) {
    std::vector<std::string> shown;
    for (const auto& network : networks_to_ask(interfaces)) shown.push_back(network.to_string());
    return shown;
}

TEST(PrivateNetworks, OnlyPrivateNetworksAreAskedAndNoneWiderThanA22) {
    struct Case {
        const char* address;
        unsigned prefix;
        bool loopback;
        std::vector<std::string> networks;
    };
    const Case cases[] = {
        {"192.168.1.20", 24, false, {"192.168.1.0/24"}},
        {"10.20.30.40", 8, false, {"10.20.28.0/22"}},      // narrowed around the address
        {"172.16.5.9", 12, false, {"172.16.4.0/22"}},
        {"172.31.255.1", 20, false, {"172.31.252.0/22"}},  // the block's last /22
        {"169.254.77.3", 16, false, {"169.254.76.0/22"}},
        {"198.18.0.2", 15, false, {"198.18.0.0/22"}},
        {"198.19.255.254", 24, false, {"198.19.255.0/24"}},
        {"10.0.0.9", 30, false, {"10.0.0.8/30"}},          // narrower networks stay as they are
        {"10.0.0.9", 32, false, {"10.0.0.9/32"}},
        // Never asked: public, just outside a private block, loopback, nonsense.
        {"8.8.8.8", 24, false, {}},
        {"172.32.0.1", 24, false, {}},
        {"172.15.255.1", 24, false, {}},
        {"192.169.0.1", 24, false, {}},
        {"198.20.0.1", 24, false, {}},
        {"11.0.0.1", 8, false, {}},
        {"100.64.0.1", 10, false, {}},  // carrier-grade NAT: the provider's, not ours
        {"127.0.0.1", 8, true, {}},
        {"127.0.0.2", 8, false, {}},
        {"192.168.1.20", 24, true, {}},  // any address on a loopback interface
        {"not an address", 24, false, {}},
        {"192.168.1.20", 33, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "/" + std::to_string(c.prefix));
        EXPECT_EQ(asked({{"eth0", c.address, c.loopback, c.prefix}}), c.networks);
    }
}

TEST(PrivateNetworks, EachNetworkOnceAndNeverTheComputersOwnAddresses) {
    const std::vector<MulticastInterface> interfaces = {
        {"lo", "127.0.0.1", true, 8},
        {"eth0", "198.18.4.1", false, 24},
        {"eth0", "198.18.4.7", false, 24},  // a second address in the same network
        {"wlan0", "203.0.113.5", false, 24},
        {"tun0", "10.8.0.6", false, 31},
    };
    EXPECT_THAT(asked(interfaces), ::testing::ElementsAre("198.18.4.0/24", "10.8.0.6/31"));
    const auto addresses = addresses_to_ask(networks_to_ask(interfaces), interfaces);
    ASSERT_EQ(addresses.size(), 254u - 2 + 1);  // the /24's hosts but ours, and the /31's other end
    EXPECT_EQ(addresses.front(), ip::make_address_v4("198.18.4.2"));
    EXPECT_EQ(addresses[4], ip::make_address_v4("198.18.4.6"));
    EXPECT_EQ(addresses[5], ip::make_address_v4("198.18.4.8"));
    EXPECT_EQ(addresses[addresses.size() - 2], ip::make_address_v4("198.18.4.254"));  // not .255, the broadcast
    EXPECT_EQ(addresses.back(), ip::make_address_v4("10.8.0.7"));
}

}  // namespace
}  // namespace trellin::sonos
