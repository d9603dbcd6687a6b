// The direct look against the simulated household on a /24 of its own: a veth
// pair in this test's private network namespace, players at the network's
// first and last host, silence (no answer at all) everywhere between.
#include "sonos/direct_look.h"
#include "sonos/private_networks.h"

#include "sim/household.h"
#include "support/run_async.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace trellin::sonos {
namespace {

namespace ip = boost::asio::ip;
using namespace std::chrono_literals;

// 198.18.40.0/24 on one end of a veth pair: what is sent to an address
// nobody holds goes out and is never answered, as on a real network.
class SilentNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        ready_ = std::system("ip link add trl-look type veth peer name trl-peer && "
                             "ip addr add 198.18.40.100/24 dev trl-look && "
                             "ip addr add 198.18.40.1/32 dev trl-look && "
                             "ip addr add 198.18.40.254/32 dev trl-look && "
                             "ip link set trl-look up && ip link set trl-peer up") == 0;
        ASSERT_TRUE(ready_) << "cannot make the veth pair";
    }
    void TearDown() override {
        if (ready_) (void)std::system("ip link del trl-look");
    }
    bool ready_ = false;
};

sim::HouseholdSetup players_at_both_ends() {
    auto setup = sim::make_household(2);
    setup.players[0].ip = "198.18.40.1";
    setup.players[1].ip = "198.18.40.254";
    setup.household_id = "Sonos_DirectLookHousehold0000001";
    return setup;
}

TEST_F(SilentNetwork, FindsThePlayersAtBothEndsOfTheNetworkWithTheirHousehold) {
    const auto interfaces = multicast_interfaces();
    const auto networks = networks_to_ask(interfaces);
    ASSERT_THAT(networks, ::testing::Contains(ip::make_network_v4("198.18.40.0/24")));
    // The players' addresses are this namespace's own, which a real look
    // leaves out; here they stand for two hosts of the network.
    std::vector<ip::address_v4> addresses;
    for (auto host : ip::make_network_v4("198.18.40.0/24").hosts()) addresses.push_back(host);

    sim::Household household(players_at_both_ends());
    household.start();
    const auto look = test::run_async(look_directly(addresses, {.connect_timeout = 300ms, .max_connections = 64}));

    EXPECT_EQ(look.addresses_asked, 254u);
    EXPECT_EQ(look.answered, 2u);
    ASSERT_EQ(look.found.devices.size(), 2u);
    for (const auto& device : look.found.devices) {
        EXPECT_EQ(device.household, "Sonos_DirectLookHousehold0000001") << device.ip;
    }
    std::vector<std::string> ips = {look.found.devices[0].ip, look.found.devices[1].ip};
    std::ranges::sort(ips);
    EXPECT_THAT(ips, ::testing::ElementsAre("198.18.40.1", "198.18.40.254"));
}

TEST_F(SilentNetwork, OnItsOwnNetworksTheLookLeavesOutTheComputersAddresses) {
    // Here the players hold addresses of this namespace: the computer's own,
    // never asked. Every other host of the /24 is, and none answers.
    sim::Household household(players_at_both_ends());
    household.start();
    const auto look = test::run_async(look_on_own_networks({.connect_timeout = 300ms}));
    EXPECT_EQ(look.addresses_asked, 254u - 3);
    EXPECT_EQ(look.answered, 0u);
}

TEST_F(SilentNetwork, APlayerThatRefusesOrBreaksItsDescriptionIsNotAPlayer) {
    sim::Household household(players_at_both_ends());
    household.start();
    household.set_upnp_enabled("198.18.40.1", false);        // 403 to everything
    household.set_description_status("198.18.40.254", 404);  // answers, but not as a player
    const std::vector<ip::address_v4> addresses = {ip::make_address_v4("198.18.40.1"),
                                                   ip::make_address_v4("198.18.40.254"),
                                                   ip::make_address_v4("198.18.40.100")};  // nothing at 1400: refused
    const auto look = test::run_async(look_directly(addresses, {.connect_timeout = 300ms, .max_connections = 2}));
    EXPECT_EQ(look.answered, 2u);
    EXPECT_TRUE(look.found.devices.empty());
    EXPECT_EQ(look.found.refusing_players, 1u);
}

TEST(DirectLook, APlayerNamedByItsAddressSaysItsRoomAndHousehold) {
    sim::Household household(sim::make_household(2));
    household.start();
    household.set_upnp_enabled("127.0.0.3", false);
    auto player = test::run_async(ask_player_at("127.0.0.2"));
    ASSERT_TRUE(player) << player.error().message;
    EXPECT_EQ(player->name, household.setup().players[0].room);
    EXPECT_EQ(player->household, household.setup().household_id);
    EXPECT_EQ(player->ip, "127.0.0.2");
    for (const char* host : {"127.0.0.3", "127.0.0.9"}) {  // refuses control; nobody there
        auto refused = test::run_async(ask_player_at(host));
        ASSERT_FALSE(refused) << host;
        EXPECT_NE(refused.error().message.find(host), std::string::npos) << refused.error().message;
    }
}

TEST(DirectLook, NothingToAskFindsNothing) {
    const auto look = test::run_async(look_directly({}));
    EXPECT_EQ(look.addresses_asked, 0u);
    EXPECT_TRUE(look.found.devices.empty());
}

}  // namespace
}  // namespace trellin::sonos
