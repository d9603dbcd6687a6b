// Discovery, topology and favorites against the simulated household. Runs
// inside a private network namespace (the SSDP search multicasts); the SSDP
// window and the description time limit are the real ones.
#include "sonos/discovery.h"
#include "sonos/favorites.h"
#include "sonos/soap.h"
#include "sonos/topology.h"

#include "common/clock.h"
#include "log/log.h"
#include "sim/household.h"
#include "support/eventually.h"
#include "support/run_async.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <future>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace trellin::sonos {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr auto kWindow = 2000ms;

std::vector<std::string> names_of(const std::vector<SonosDevice>& devices) {
    std::vector<std::string> names;
    for (const auto& d : devices) names.push_back(d.name);
    return names;
}

// Counts by prefix, so a target with a query, such as the "?again" one used below, is counted
// together with the plain one. Callers pass either a room or an address as `player`.
std::size_t description_gets(const sim::Household& household, std::string_view player) {
    auto requests = household.requests_to(player);
    return std::count_if(requests.begin(), requests.end(), [](const sim::RecordedRequest& r) {
        return r.method == "GET" && r.target.starts_with("/xml/device_description.xml");
    });
}

// A second SSDP responder next to the household's: answers every search with
// the given datagrams, as a misbehaving or foreign device on the network might.
class ExtraResponder {
public:
    // `pace`: a short pause after every 64 datagrams, so that a flood is not
    // lost in the receiver's socket buffer; `searches`: how many searches get answers.
    explicit ExtraResponder(std::vector<std::string> answers, bool pace = false, int searches = 1000)
        : answers_(std::move(answers)), pace_(pace), searches_left_(searches), socket_(io_) {
        socket_.open(udp::v4());
        // Has to be set before bind(), because the household's own responder listens on port 1900
        // as well.
        socket_.set_option(asio::socket_base::reuse_address(true));
        socket_.bind(udp::endpoint(asio::ip::address_v4::any(), 1900));
        socket_.set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4("239.255.255.250"),
                                                           asio::ip::make_address_v4("127.0.0.1")));
        // Queued before the thread starts: with no work pending, run() would return at once and no
        // search would be answered.
        receive();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ExtraResponder() {
        // A receive is always pending, so run() would not end by itself. The join then makes sure
        // that no handler still uses the members when they are destroyed.
        io_.stop();
        thread_.join();
    }

private:
    void receive() {
        socket_.async_receive_from(asio::buffer(buffer_), from_, [this](boost::system::error_code ec, std::size_t n) {
            if (ec) return;
            // The prefix is tested first, so other datagrams do not use up the allowance. With
            // `searches` 1 the first search sees 1 > 0 and is answered; the second sees 0 > 0 and
            // is not.
            if (std::string_view(buffer_.data(), n).starts_with("M-SEARCH") && searches_left_-- > 0) {
                std::size_t sent = 0;
                for (const auto& answer : answers_) {
                    // With an error code to fill, send_to does not throw, so one failed send
                    // neither ends the thread nor holds back the remaining answers.
                    boost::system::error_code ignored;
                    socket_.send_to(asio::buffer(answer), from_, 0, ignored);
                    // For 10000 answers this pauses 156 times, which spreads the flood over at
                    // least 31 ms.
                    if (pace_ && ++sent % 64 == 0) std::this_thread::sleep_for(200us);
                }
                done_ = true;
            }
            // Called only after the last answer is sent, because the next receive overwrites
            // from_, the address the answers go to, and buffer_.
            receive();
        });
    }

public:
    // Set by the responder's thread once a search has had all its answers, and polled by the
    // test's thread, hence atomic.
    std::atomic<bool> done_{false};

private:
    std::vector<std::string> answers_;
    bool pace_;
    int searches_left_;
    // Must stay declared before socket_, which is constructed from it and has to be destroyed
    // first.
    asio::io_context io_;
    udp::socket socket_;
    udp::endpoint from_;
    std::array<char, 4096> buffer_{};
    std::thread thread_;
};

// The location is inserted as given, so a test can announce an unusable one. There is no USN or
// household header in the answer.
std::string answer_with(std::string_view location) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nLOCATION: " + std::string(location) +
           "\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
}

TEST(SsdpSearch, CollectsEachLocationOnceFromTwoSearches) {
    sim::Household household(sim::make_household(3));
    household.start();
    auto locations = test::run_async(ssdp_search(kWindow));
    ASSERT_TRUE(locations.has_value()) << locations.error().message;
    // The order in which the players' datagrams arrive is not fixed, so the list is sorted before
    // it is compared.
    std::sort(locations->begin(), locations->end());
    EXPECT_THAT(*locations, ElementsAre("http://127.0.0.2:1400/xml/device_description.xml",
                                        "http://127.0.0.3:1400/xml/device_description.xml",
                                        "http://127.0.0.4:1400/xml/device_description.xml"));
    EXPECT_EQ(household.ssdp_searches(), 2u);  // the request goes out twice
}

// The search runs on a worker thread with a ManualClock, so that the test and not real time
// decides when the window closes. That leaves room to send the whole flood before looking at the
// result.
TEST(SsdpSearch, AFloodKeepsAtMost256LocationsAndTheClockEndsTheWindow) {
    std::vector<std::string> flood;
    for (int i = 0; i < 10000; ++i) {
        // The hosts repeat after 250, but the path makes every location different: i = 0 and i =
        // 250 share host .0 and end in /d0 and /d250. Merging duplicates therefore cannot shorten
        // the list; only the cap can.
        flood.push_back(answer_with("http://198.51.100." + std::to_string(i % 250) + ":1400/d" + std::to_string(i)));
    }
    // Only one of the two searches is answered, which is what bounds the datagram count by 10000
    // further down.
    ExtraResponder extra(std::move(flood), /*pace=*/true, /*searches=*/1);

    ManualClock clock;
    asio::io_context io;
    auto future = asio::co_spawn(io, ssdp_search_answers({.window = kWindow, .clock = &clock}), asio::use_future);
    std::thread worker([&] { io.run(); });
    // Both conditions must hold before the clock is moved: the flood has been sent, and the search
    // is asleep on the manual clock, so that advance() has a sleeper to wake.
    ASSERT_TRUE(test::eventually([&] { return extra.done_.load() && clock.sleepers() == 1; }));
    std::this_thread::sleep_for(100ms);  // the last datagrams reach the socket
    // Real time passing does not end the window; the clock does.
    EXPECT_EQ(future.wait_for(0ms), std::future_status::timeout);
    clock.advance(kWindow);
    auto result = future.get();
    // Once the coroutine has finished, io has no work left, so run() returns and the join does not
    // block.
    worker.join();
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->answers.size(), kMaxSearchLocations);
    // Datagrams go on being counted after the list is full, so the count has to exceed the cap. It
    // need not reach 10000, since UDP may drop some.
    EXPECT_GT(result->datagrams, kMaxSearchLocations);
    EXPECT_LE(result->datagrams, 10000u);
    std::set<std::string> distinct;
    for (const auto& a : result->answers) distinct.insert(a.location);
    // The size check alone would also pass with repeated entries; the set shows that the 256 kept
    // are all different.
    EXPECT_EQ(distinct.size(), kMaxSearchLocations);
}

TEST(SsdpSearch, AnswersCarryTheirHousehold) {
    sim::Household household(sim::make_household(2));
    household.start();
    auto result = test::run_async(ssdp_search_answers({.window = kWindow}));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Each player replies to both searches, but its second reply adds no answer: four datagrams
    // give two entries.
    ASSERT_EQ(result->answers.size(), 2u);
    for (const auto& answer : result->answers) {
        EXPECT_EQ(answer.household, household.setup().household_id);
        EXPECT_EQ(answer.kind, SsdpAnswer::Kind::search_reply);
        EXPECT_THAT(answer.uuid, StartsWith("RINCON_"));
    }
    EXPECT_EQ(result->datagrams, 4u);  // two players, two searches
    EXPECT_THAT(result->interfaces, ElementsAre("lo 127.0.0.1"));
}

// Silence for the whole window is a success with an empty list, not an error.
TEST(SsdpSearch, NobodyAnswering) {
    auto locations = test::run_async(ssdp_search(kWindow));
    ASSERT_TRUE(locations.has_value()) << locations.error().message;
    EXPECT_THAT(*locations, IsEmpty());
}

TEST(DiscoverDevices, SlowFailingAndRefusingPlayersAreLeftOut) {
    // Only the first three rooms are renamed below; the other three keep the names make_household
    // gives them, and those three are made to fail, each in its own way.
    auto setup = sim::make_household(6);
    setup.players[0].room = "bedroom";  // sorts after every upper-case name
    setup.players[1].room = "Kitchen";
    setup.players[2].room = "Bedroom";
    sim::Household household(setup);
    household.start();
    household.set_description_delay("Room 04", 3500ms);  // beyond the 3 s limit
    household.set_description_status("Room 05", 404);
    household.set_upnp_enabled("Room 06", false);  // 403, like recent firmware

    auto found = test::run_async(discover_devices(kWindow));
    ASSERT_TRUE(found.has_value()) << found.error().message;
    EXPECT_THAT(names_of(found->devices), ElementsAre("Bedroom", "Kitchen", "bedroom"));
    // Only the 403 of Room 06 counts as a refusal. The 404 of Room 05 and the timeout of Room 04
    // just leave those players out.
    EXPECT_EQ(found->refusing_players, 1u);
    EXPECT_EQ(found->devices[0], (SonosDevice{"Bedroom", household.uuid_of("Bedroom"), household.ip_of("Bedroom"),
                                              "Sonos One", household.setup().household_id}));
    // Each player answered both searches; its description was fetched once.
    for (const char* room : {"bedroom", "Kitchen", "Bedroom", "Room 04", "Room 05", "Room 06"}) {
        // Holds for the three failing players too: a failed fetch is not repeated when the same
        // location is announced again.
        EXPECT_EQ(description_gets(household, room), 1u) << room;
    }
}

TEST(DiscoverDevices, ADeviceSeenAtTwoLocationsIsListedOnce) {
    sim::Household household(sim::make_household(2));
    household.start();
    const std::string first = household.ip_of("Room 01");
    // The query makes this a different location, so it is fetched separately, yet it leads to the
    // same player. The duplicate can only be noticed once the description has been read.
    ExtraResponder extra({answer_with("http://" + first + ":1400/xml/device_description.xml?again"),
                          answer_with("http:///xml/device_description.xml"),  // no host
                          answer_with("not a location"), answer_with("")});

    auto found = test::run_async(discover_devices(kWindow));
    ASSERT_TRUE(found.has_value()) << found.error().message;
    EXPECT_THAT(names_of(found->devices), ElementsAre("Room 01", "Room 02"));
    // The unusable locations are dropped without an error and without being counted as refusals.
    EXPECT_EQ(found->refusing_players, 0u);
    // One GET for the household's own location and one for the "?again" variant.
    EXPECT_EQ(description_gets(household, first), 2u);  // both locations were asked
}

TEST(DiscoverDevices, NoPlayersIsAnEmptyList) {
    auto found = test::run_async(discover_devices(kWindow));
    ASSERT_TRUE(found.has_value()) << found.error().message;
    EXPECT_THAT(found->devices, IsEmpty());
    EXPECT_EQ(found->refusing_players, 0u);
}

sim::HouseholdSetup grouped_household() {
    sim::HouseholdSetup setup;
    auto player = [&](std::string uuid, std::string room) {
        sim::PlayerSetup p;
        p.uuid = std::move(uuid);
        p.room = std::move(room);
        setup.players.push_back(std::move(p));
        // Points into the vector, so it is valid only until the next player is added; the calls
        // below use it at once and do not keep it.
        return &setup.players.back();
    };
    player("RINCON_A", "Den");
    player("RINCON_B", "Kids & Guests");
    player("RINCON_C", "Michael's Room");
    player("RINCON_D", "Office");
    player("RINCON_E", "Office")->invisible = true;  // the right half of a stereo pair
    player("RINCON_F", "BRIDGE")->zone_bridge = true;
    // The bridge is still the last player added, so back() is RINCON_F.
    setup.players.back().invisible = true;
    // Each group names its coordinator and then its members. In the third, the invisible RINCON_E
    // is listed ahead of the coordinator RINCON_D, so code that took the first member for the
    // coordinator would be caught.
    setup.groups = {{"RINCON_A", {"RINCON_A", "RINCON_B"}},
                    {"RINCON_C", {"RINCON_C"}},
                    {"RINCON_D", {"RINCON_E", "RINCON_D"}},
                    {"RINCON_F", {"RINCON_F"}}};
    return setup;
}

TEST(FindTopology, FromTheFirstPlayerThatAnswers) {
    HttpClient http(kSoapClientOptions);
    sim::Household household(grouped_household());
    household.start();
    auto found = test::run_async(discover_devices(kWindow));
    ASSERT_TRUE(found.has_value()) << found.error().message;
    ASSERT_GE(found->devices.size(), 3u);
    const auto& devices = found->devices;
    // The first device goes offline and the second sends a malformed reply, so the third is the
    // first with a usable answer. That is why at least three devices are required above.
    household.set_offline(devices[0].ip, true);
    household.malform_next(devices[1].ip, "GetZoneGroupState");

    // Created after the discovery, so that nothing logged there enters the counts below.
    log::Capture capture;
    auto topology = test::run_async(find_topology(http, devices));
    ASSERT_TRUE(topology.has_value());
    EXPECT_EQ(capture.count("Topology fetch error from " + devices[0].ip + ": "), 1u);
    EXPECT_EQ(capture.count("Topology fetch error from " + devices[1].ip + ": "), 1u);
    // Together with the two counts above, this total shows that no other device was logged as
    // failing.
    EXPECT_EQ(capture.count("Topology fetch error from"), 2u);
    for (const auto& line : capture.lines()) {
        if (line.text.starts_with("Topology fetch error")) {
            EXPECT_EQ(line.target, "trellin.sonos.topology");
            EXPECT_EQ(line.level, spdlog::level::warn);
        }
    }
    EXPECT_EQ(household.count(devices[2].ip, "GetZoneGroupState"), 1u);
    // The walk stops at the first good answer, so later devices are not asked at all.
    for (std::size_t i = 3; i < devices.size(); ++i) EXPECT_EQ(household.count(devices[i].ip, "GetZoneGroupState"), 0u);

    ASSERT_EQ(topology->size(), 3u);  // the bridge's group is gone
    const auto& groups = *topology;
    EXPECT_EQ(groups[0].coordinator, "RINCON_A");
    EXPECT_EQ(groups[0].coordinator_member, (ZoneGroupMember{"RINCON_A", "Den", household.ip_of("RINCON_A")}));
    // The ampersand is escaped on its way through XML and has to come back as a plain character.
    EXPECT_THAT(groups[0].members, ElementsAre(Field(&ZoneGroupMember::zone_name, "Den"),
                                               Field(&ZoneGroupMember::zone_name, "Kids & Guests")));
    EXPECT_THAT(groups[1].members, ElementsAre(Field(&ZoneGroupMember::zone_name, "Michael's Room")));
    // Both halves of the pair are called Office, so the uuid is what shows that the visible one
    // was kept.
    EXPECT_THAT(groups[2].members, ElementsAre(ZoneGroupMember{"RINCON_D", "Office", household.ip_of("RINCON_D")}));
    EXPECT_EQ(groups[2].coordinator_member.uuid, "RINCON_D");
}

TEST(FindTopology, NobodyAnswers) {
    HttpClient http(kSoapClientOptions);
    sim::Household household(sim::make_household(2));
    household.start();
    // The list is written by hand with made-up uuids, since the players are reached by address and
    // no discovery is needed.
    std::vector<SonosDevice> devices = {{"Room 01", "uuid:x", household.ip_of("Room 01"), ""},
                                        {"Room 02", "uuid:y", household.ip_of("Room 02"), ""}};
    household.set_offline("Room 01", true);
    household.fail_next("Room 02", "GetZoneGroupState", 1, 501);
    log::Capture capture;
    EXPECT_FALSE(test::run_async(find_topology(http, devices)).has_value());
    EXPECT_EQ(capture.count("Topology fetch error from"), 2u);
    // The code given to fail_next has to show up in the logged error.
    EXPECT_TRUE(capture.contains("501"));
    // An empty device list gives no topology either, just as when every device fails.
    EXPECT_FALSE(test::run_async(find_topology(http, {})).has_value());
}

TEST(FetchTopologyFromIp, OneRequestWithTheExactEnvelope) {
    HttpClient http(kSoapClientOptions);
    sim::Household household(sim::make_household(2));
    household.start();
    auto topology = test::run_async(fetch_topology_from_ip(http, household.ip_of("Room 02")));
    ASSERT_TRUE(topology.has_value()) << topology.error().message;
    // Two layers are checked: the outer value says that the request went well, the inner optional
    // that there is a topology to read. Only then may (*topology) be dereferenced.
    ASSERT_TRUE(topology->has_value());
    EXPECT_EQ((*topology)->size(), 2u);
    auto requests = household.requests_to("Room 02");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/ZoneGroupTopology/Control");
    EXPECT_EQ(requests[0].action, "GetZoneGroupState");
    EXPECT_THAT(
        requests[0].body,
        HasSubstr(
            R"(<u:GetZoneGroupState xmlns:u="urn:schemas-upnp-org:service:ZoneGroupTopology:1"></u:GetZoneGroupState>)"));
}

TEST(BrowseFavorites, ReadsThePlayableFavorites) {
    HttpClient http(kSoapClientOptions);
    auto setup = sim::make_household(1);
    sim::Household household(setup);
    household.start();
    auto favorites = test::run_async(browse_favorites(http, household.ip_of("Room 01")));
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;

    std::vector<Favorite> expected;
    for (const auto& f : setup.favorites) {
        // Builds the expected list from the setup in its own order, skipping entries without a
        // uri, so the comparison below covers order as well as every field.
        if (!f.uri.empty()) expected.push_back(Favorite{f.id, f.title, f.uri, f.metadata});
    }
    // Fixes the number, so that a setup without favorites could not make the comparison pass with
    // two empty lists.
    ASSERT_EQ(expected.size(), 4u);  // the shortcut is left out
    EXPECT_EQ(*favorites, expected);
    for (const auto& f : *favorites) EXPECT_THAT(f.metadata, StartsWith("<DIDL-Lite"));

    auto requests = household.requests_to("Room 01");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/MediaServer/ContentDirectory/Control");
    // Pins the whole argument list, including its order: the request asks for up to 100 entries
    // from index 0, and for this short list no second request follows.
    EXPECT_THAT(requests[0].body,
                HasSubstr(R"(<u:Browse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">)"
                          "<ObjectID>FV:2</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
                          "<StartingIndex>0</StartingIndex><RequestedCount>100</RequestedCount>"
                          "<SortCriteria></SortCriteria></u:Browse>"));
}

// The order of the steps matters: the fault and the malformed reply each affect just the next
// Browse, while going offline lasts and so comes at the end.
TEST(BrowseFavorites, EmptyListFaultsAndMalformedReplies) {
    HttpClient http(kSoapClientOptions);
    sim::Household household(sim::make_household(1));
    household.start();
    const std::string ip = household.ip_of("Room 01");

    household.fail_next("Room 01", "Browse", 1, 701);
    auto fault = test::run_async(browse_favorites(http, ip));
    ASSERT_FALSE(fault.has_value());
    // The message begins with the HTTP status, which is 500 for a SOAP fault; the fault's own
    // code, 701, comes later in the text.
    EXPECT_THAT(fault.error().message, StartsWith("SOAP Browse failed (500 Internal Server Error): "));
    EXPECT_THAT(fault.error().message, HasSubstr("701"));

    household.malform_next("Room 01", "Browse");
    EXPECT_FALSE(test::run_async(browse_favorites(http, ip)).has_value());

    household.set_favorites({});
    // A well-formed reply with no entries is a success with an empty list, unlike the malformed
    // reply just before, which is an error.
    auto none = test::run_async(browse_favorites(http, ip));
    ASSERT_TRUE(none.has_value()) << none.error().message;
    EXPECT_THAT(*none, IsEmpty());

    household.set_offline("Room 01", true);
    EXPECT_FALSE(test::run_async(browse_favorites(http, ip)).has_value());
}

}  // namespace
}  // namespace trellin::sonos
