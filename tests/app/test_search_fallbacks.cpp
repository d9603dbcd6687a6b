// When the search is answered by nobody: the look at port 1400 (here pointed
// at the simulated household on loopback), when it runs and what it says; the
// rooms the cache remembers; the speakers the user added.
#include "core_fixture.h"

#include "app/household/discovery_schedule.h"
#include "app/household/own_networks_look.h"
#include "app/household/speaker_cache.h"
#include "app/view/menu_builder.h"

#include "support/on_core.h"

#include <gmock/gmock.h>

#include <atomic>

namespace trellin::app::testing_core {
namespace {

using ::testing::ElementsAre;

class FallbackTest : public CoreTest {
protected:
    // Every look asks the household's players, or nobody once `looks_find_` is false.
    void point_looks_at_household() {
        prepare_ = [this](App& app) {
            app_ = &app;
            app.set_direct_look([this]() -> boost::asio::awaitable<sonos::DirectLook> {
                ++looks_;
                std::vector<boost::asio::ip::address_v4> addresses;
                if (home_ && looks_find_) {
                    for (const char* player : {kKitchen, kDen, kBath, kOffice})
                        addresses.push_back(boost::asio::ip::make_address_v4(ip(player)));
                }
                co_return co_await sonos::look_directly(std::move(addresses));
            });
        };
    }

    std::vector<std::string> submenu_titles(std::string_view title) {
        auto menu = open_menu();
        const auto* submenu = find_submenu(menu, title);
        return submenu ? titles(submenu->children) : std::vector<std::string>{};
    }

    // Ends the open search's window and waits until that search has ended
    // with `line` logged once more than before.
    void finish_search(std::string_view line) {
        const std::size_t before = log_.count(line);
        end_search();
        ASSERT_TRUE(test::eventually([&] { return log_.count(line) > before; }, 20s)) << line;
        drain();
    }

    // Waits until no search runs any more.
    void wait_searched() {
        ASSERT_TRUE(test::eventually(
            [&] { return !test::on_core(*app_, [](App& app) { return app.state().discovery.searching; }); }, 20s));
        drain();
    }

    fs::path cache_file() const { return root_ / "cache" / "trellin" / "speakers.json"; }

    App* app_ = nullptr;
    std::atomic<int> looks_{0};
    std::atomic<bool> looks_find_{true};
};

constexpr std::string_view kNothingFound = "No speakers found; searching again";

TEST_F(FallbackTest, BehindAFirewallTheLookFindsTheRoomsAndSaysWhy) {
    start_household();
    home_->set_ssdp_answering(false);  // the answers never get in
    point_looks_at_household();
    start_app(/*wait_for_discovery=*/false);
    end_search();
    ASSERT_TRUE(test::eventually([&] { return submenu_titles("Speakers").size() == 4; }, 20s));

    EXPECT_THAT(submenu_titles("Speakers"), ElementsAre("Bath", "Den", "Kitchen", "Office"));
    EXPECT_THAT(submenu_titles("Groups"), ElementsAre("Kitchen + Den + Bath"));
    auto menu = open_menu();
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front().title, kFirewallAdvice);
    EXPECT_FALSE(menu.front().enabled);
    EXPECT_EQ(log_.count(kFirewallWarning), 1u);
    EXPECT_EQ(looks_, 1);
    // What the look found is remembered as a search's finds are, grouping included.
    const SpeakerCache cache = load_speaker_cache_with_topology(cache_file());
    EXPECT_EQ(cache.speakers.size(), 4u);
    EXPECT_TRUE(cache.topology);

    // A left click reaches the speaker.
    ASSERT_TRUE(test::eventually([&] { return clock_.sleepers() == 1; }, 20s));
    select(speaker_id(kOffice));
    EXPECT_GT(home_->count("Office", "GetTransportInfo"), 0u);

    // Refresh: the remembered players answer, so no second look; the advice stays.
    choose("refresh");
    end_search();
    wait_searched();
    EXPECT_EQ(log_.count("Asking 4 remembered speakers directly"), 1u);
    EXPECT_EQ(looks_, 1);
    EXPECT_EQ(open_menu().front().title, kFirewallAdvice);
    EXPECT_EQ(log_.count(kFirewallWarning), 1u) << "warned once a run";

    // Without the firewall the search is answered, and the advice goes.
    home_->set_ssdp_answering(true);
    choose("refresh");
    end_search();
    wait_searched();
    EXPECT_TRUE(log_.contains("Found 4 devices"));
    EXPECT_NE(open_menu().front().title, kFirewallAdvice);
}

// A look costs hundreds of connections: once at start, after a network
// change and on Refresh while nothing is found, never on the back-off.
TEST_F(FallbackTest, TheNetworksAreLookedAtOncePerStartNetworkChangeAndRefresh) {
    point_looks_at_household();
    looks_find_ = false;
    start_app(/*wait_for_discovery=*/false);
    finish_search(kNothingFound);
    EXPECT_EQ(looks_, 1);

    for (auto backoff : {5s, 10s}) {  // two back-off rounds
        clock_.advance(backoff);
        finish_search(kNothingFound);
    }
    EXPECT_EQ(looks_, 1);

    choose("refresh");
    finish_search(kNothingFound);
    EXPECT_EQ(looks_, 2);
    clock_.advance(5s);
    finish_search(kNothingFound);
    EXPECT_EQ(looks_, 2);

    const std::size_t sleepers = clock_.sleepers();
    ASSERT_TRUE(shell_.network_changes());
    settle(sleepers + 1);  // the change is searched once the network settles
    clock_.advance(kNetworkSettle);
    finish_search(kNothingFound);
    EXPECT_EQ(looks_, 3);
    EXPECT_EQ(log_.count(kFirewallWarning), 0u) << "nothing found, nothing to blame";
    EXPECT_THAT(titles(open_menu()), ElementsAre("No speakers found", "", "Refresh", "Quit"));
}

// A cache that kept the grouping shows the rooms as they were: the hidden
// half of a pair is no room, at start and after the remembered players answered.
TEST_F(FallbackTest, AWarmStartShowsTheRememberedRoomsWithoutHiddenPlayers) {
    start_household();
    home_->set_ssdp_answering(false);
    point_looks_at_household();
    std::vector<RememberedSpeaker> speakers;
    for (const char* player : {kKitchen, kDen, kBath, kOffice})
        speakers.push_back({player, "", ip(player), "Sonos_HH1"});
    speakers[0].room = "Kitchen";
    speakers[1].room = "Den";
    speakers[2].room = "Bath";
    speakers[3].room = "Office";
    speakers.push_back({"RINCON_DENRIGHT01400", "Den", "127.0.0.9", "Sonos_HH1"});  // the pair's other half
    sonos::Topology groups;
    auto member = [&](const char* uuid, const char* room) { return sonos::ZoneGroupMember{uuid, room, ip(uuid)}; };
    sonos::ZoneGroup kitchen;
    kitchen.coordinator = kKitchen;
    kitchen.members = {member(kKitchen, "Kitchen"), member(kDen, "Den"), member(kBath, "Bath")};
    kitchen.coordinator_member = kitchen.members.front();
    sonos::ZoneGroup office;
    office.coordinator = kOffice;
    office.members = {member(kOffice, "Office")};
    office.coordinator_member = office.members.front();
    groups = {kitchen, office};
    save_speaker_cache(cache_file(), SpeakerCache{speakers, remember_topology(groups, speakers)});

    start_app(/*wait_for_discovery=*/false);
    drain();
    EXPECT_THAT(submenu_titles("Speakers"), ElementsAre("Bath", "Den", "Kitchen", "Office"));
    EXPECT_THAT(submenu_titles("Groups"), ElementsAre("Kitchen + Den + Bath"));

    end_search();
    wait_searched();
    EXPECT_TRUE(log_.contains("Asking 5 remembered speakers directly"));
    EXPECT_THAT(submenu_titles("Speakers"), ElementsAre("Bath", "Den", "Kitchen", "Office"));
    EXPECT_THAT(submenu_titles("Groups"), ElementsAre("Kitchen + Den + Bath"));
    EXPECT_EQ(looks_, 0) << "the remembered players answered";
}

// An address the user added is asked at every search, and the list is read
// afresh each time: added while running, it counts from the next search.
TEST_F(FallbackTest, AnAddedSpeakerIsAskedAtEverySearch) {
    start_household();
    home_->set_ssdp_answering(false);
    point_looks_at_household();
    looks_find_ = false;
    start_app(/*wait_for_discovery=*/false);
    finish_search(kNothingFound);
    EXPECT_EQ(looks_, 1);

    fs::create_directories(settings_dir_);
    std::ofstream(settings_dir_ / "added_speakers.json") << "[\"" << ip(kOffice) << "\"]\n";
    clock_.advance(5s);
    end_search();
    ASSERT_TRUE(test::eventually([&] { return submenu_titles("Speakers").size() == 4; }, 20s));
    EXPECT_THAT(submenu_titles("Speakers"), ElementsAre("Bath", "Den", "Kitchen", "Office"));
    EXPECT_EQ(looks_, 1);
    EXPECT_NE(open_menu().front().title, kFirewallAdvice);
    EXPECT_EQ(home_->count("Office", "GetHouseholdID"), 1u);
}

}  // namespace
}  // namespace trellin::app::testing_core
