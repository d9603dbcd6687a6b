// The last-known speakers file.
#include "app/household/speaker_cache.h"

#include "log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace trellin::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The second room name carries an apostrophe, quotes and an ampersand, so a round trip also
// exercises the escaping. The entries are deliberately not in room order: "Kids'" sorts before
// "Kitchen".
const std::vector<RememberedSpeaker> kSpeakers = {
    {"RINCON_A1", "Kitchen", "198.18.1.2", "Sonos_H", false},
    {"RINCON_A2", "Kids' \"Room\" & Co", "198.18.1.3", "Sonos_H", true},
};

TEST(SpeakerCache, RoundTripsAndReadsLikeItsDocumentation) {
    const std::string text = serialize_speakers(kSpeakers);
    // Pins the two-space indentation and the line breaks, which a round trip alone would not
    // notice.
    EXPECT_THAT(text, ::testing::StartsWith("{\n  \"speakers\": [\n    {\n"));
    auto parsed = parse_speakers(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, kSpeakers);
}

TEST(SpeakerCache, RejectsWhatItDidNotWrite) {
    // Beyond input that is no JSON or has the wrong shape, the entries cover a missing
    // `household`, an empty `uuid`, a numeric `room` and an `ht_control` of 1 instead of a
    // boolean. One bad speaker rejects the whole text.
    for (const char* broken :
         {"", "[]", "{\"speakers\": 3}", "{\"speakers\": [1]}",
          "{\"speakers\": [{\"uuid\": \"R\", \"room\": \"K\", \"ip\": \"198.18.1.2\"}]}",
          "{\"speakers\": [{\"uuid\": \"\", \"room\": \"K\", \"ip\": \"1\", \"household\": \"H\"}]}",
          "{\"speakers\": [{\"uuid\": \"R\", \"room\": 5, \"ip\": \"1\", \"household\": \"H\"}]}", "{\"speakers\": [",
          "\xff\xfe",
          "{\"speakers\": [{\"uuid\": \"R\", \"room\": \"K\", \"ip\": \"1\", \"household\": \"H\", \"ht_control\": "
          "1}]}"}) {
        EXPECT_FALSE(parse_speakers(broken)) << broken;
    }
}

// A cache from before the home-theatre service was kept: the players are
// shown, and whether they have it is unknown until they are described.
TEST(SpeakerCache, AnOldCacheLeavesTheHomeTheatreServiceUnknown) {
    auto parsed = parse_speakers(
        R"({"speakers": [{"uuid": "RINCON_A1", "room": "Kitchen", "ip": "198.18.1.2", "household": "Sonos_H"}]})");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    // Unknown is a third state beside true and false. Writing it leaves the key out, so loading
    // and saving an old cache does not turn "unknown" into "no".
    EXPECT_EQ(parsed->front().has_ht_control, std::nullopt);
    EXPECT_THAT(serialize_speakers(*parsed), ::testing::Not(::testing::HasSubstr("ht_control")));
    EXPECT_THAT(serialize_speakers(kSpeakers), ::testing::HasSubstr("\"ht_control\": true"));
}

TEST(SpeakerCache, DevicesComeAndGo) {
    // The second device has no address and must be dropped, leaving one remembered speaker that
    // equals `kSpeakers[0]`.
    std::vector<sonos::SonosDevice> devices = {{"Kitchen", "RINCON_A1", "198.18.1.2", "One", "Sonos_H"},
                                               {"NoIp", "RINCON_A3", "", "One", "Sonos_H"}};
    auto remembered = remember_devices(devices);
    ASSERT_THAT(remembered, ElementsAre(kSpeakers[0]));
    auto back = remembered_devices(kSpeakers);
    EXPECT_EQ(back[1].uuid, "RINCON_A1");  // sorted by room: Kids' ... before Kitchen
    EXPECT_TRUE(back[0].has_ht_control);
    auto answers = remembered_answers(kSpeakers);
    EXPECT_EQ(answers[0].location, "http://198.18.1.2:1400/xml/device_description.xml");
    EXPECT_EQ(answers[0].household, "Sonos_H");
}

// A household as the topology forms it: a home theatre whose satellites are
// hidden, a stereo pair with its hidden half, a bridge, and Kitchen and
// Office grouped.
const std::vector<RememberedSpeaker> kHouse = {
    {"RINCON_TV", "Home Theatre", "198.18.2.2", "Sonos_H"}, {"RINCON_SL", "Home Theatre", "198.18.2.3", "Sonos_H"},
    {"RINCON_SR", "Home Theatre", "198.18.2.4", "Sonos_H"}, {"RINCON_OF", "Office", "198.18.2.5", "Sonos_H"},
    {"RINCON_OR", "Office", "198.18.2.6", "Sonos_H"},       {"RINCON_BR", "BRIDGE", "198.18.2.7", "Sonos_H"},
    {"RINCON_KI", "Kitchen", "198.18.2.8", "Sonos_H"},
};
const sonos::ZoneGroupMember kTv{"RINCON_TV", "Home Theatre", "198.18.2.2"};
const sonos::ZoneGroupMember kOffice{"RINCON_OF", "Office", "198.18.2.5"};
const sonos::ZoneGroupMember kKitchen{"RINCON_KI", "Kitchen", "198.18.2.8"};
// Names only three of the seven players in `kHouse`. The other four, two satellites, half a pair
// and the bridge, are in no group, and that is what marks them as hidden.
const sonos::Topology kGroups = {{"RINCON_TV", kTv, {kTv}}, {"RINCON_KI", kKitchen, {kKitchen, kOffice}}};

// Keeps order and duplicates, so an `ElementsAre` on the result also fails when a room is listed
// twice.
std::vector<std::string> rooms_of(const std::vector<sonos::SonosDevice>& devices) {
    std::vector<std::string> rooms;
    for (const auto& d : devices) rooms.push_back(d.name);
    return rooms;
}

TEST(SpeakerCache, KeepsTheTopologySoThatOnlyTheRoomsShow) {
    const SpeakerCache cache{kHouse, remember_topology(kGroups, kHouse)};
    // Hidden players come out in the order of `kHouse`, not sorted.
    EXPECT_THAT(cache.topology->hidden, ElementsAre("RINCON_SL", "RINCON_SR", "RINCON_OR", "RINCON_BR"));
    auto parsed = parse_speaker_cache(serialize_speaker_cache(cache));
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, cache);
    // The text of a group holds the coordinator's id and its members; parsing has to find the full
    // coordinator member again from these.
    EXPECT_EQ(parsed->topology->groups[1].coordinator_member, kKitchen);
    // No hidden player and no room twice; without a topology, every player.
    EXPECT_THAT(rooms_of(remembered_room_devices(*parsed)), ElementsAre("Home Theatre", "Kitchen", "Office"));
    EXPECT_EQ(remembered_room_devices({kHouse, std::nullopt}).size(), kHouse.size());
}

TEST(SpeakerCache, AFileFromBeforeTheTopologyStillLoads) {
    // `mkdtemp` writes the unique suffix into its argument, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/homes-cache-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    const fs::path file = root / "speakers.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load below.
    std::ofstream(file) << "{\n  \"speakers\": [\n    {\n      \"household\": \"Sonos_H\",\n"
                           "      \"ip\": \"198.18.1.2\",\n      \"room\": \"Kitchen\",\n"
                           "      \"uuid\": \"RINCON_A1\"\n    }\n  ]\n}\n";
    const SpeakerCache old = load_speaker_cache_with_topology(file);
    // `kSpeakers[0]` says false for the home-theatre service, which does not equal unknown; the
    // expected value therefore has to be reset before comparing.
    RememberedSpeaker kitchen = kSpeakers[0];
    kitchen.has_ht_control.reset();  // that file did not know it
    EXPECT_THAT(old.speakers, ElementsAre(kitchen));
    EXPECT_FALSE(old.topology);

    const SpeakerCache cache{kHouse, remember_topology(kGroups, kHouse)};
    save_speaker_cache(file, cache);
    EXPECT_EQ(load_speaker_cache_with_topology(file), cache);
    EXPECT_EQ(load_speaker_cache(file), kHouse);  // what the older reader takes from a newer file
    fs::remove_all(root);
}

TEST(SpeakerCache, RejectsATopologyItDidNotWrite) {
    // The speakers part is valid and the loop adds the closing brace, so a rejection can only come
    // from the topology.
    const std::string speakers = "{\"speakers\": [], \"topology\": ";
    for (const char* broken :
         {"[]", "{}", "{\"groups\": []}", "{\"groups\": [], \"hidden\": [1]}",
          "{\"groups\": [{\"coordinator\": \"R\", \"members\": []}], \"hidden\": []}",
          "{\"groups\": [{\"members\": [{\"uuid\": \"R\", \"room\": \"K\", \"ip\": \"1\"}]}], \"hidden\": []}",
          "{\"groups\": [{\"coordinator\": \"R\", \"members\": [{\"uuid\": \"\", \"room\": \"K\", \"ip\": \"1\"}]}], "
          "\"hidden\": []}",
          "{\"groups\": [{\"coordinator\": \"R\", \"members\": [{\"uuid\": \"R\", \"room\": \"K\"}]}], \"hidden\": "
          "[]}"}) {
        EXPECT_FALSE(parse_speaker_cache(speakers + broken + "}")) << broken;
    }
    // A coordinator missing from its own group is no reason to reject the file: "GONE" matches no
    // member, so the group's only member, "R", takes its place.
    auto leaderless = parse_speaker_cache(speakers +
                                          "{\"groups\": [{\"coordinator\": \"GONE\", \"members\": [{\"uuid\": \"R\", "
                                          "\"room\": \"K\", \"ip\": \"1\"}]}], \"hidden\": []}}");
    ASSERT_TRUE(leaderless);
    EXPECT_EQ(leaderless->topology->groups[0].coordinator_member.uuid, "R");  // as the topology resolves it
}

TEST(SpeakerCache, ABrokenFileIsIgnoredWithAWarningAndRewritten) {
    char pattern[] = "/tmp/homes-cache-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
    // Has to follow the `setenv` above, since the path is built from `XDG_CACHE_HOME`.
    auto file = speaker_cache_file();
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, root / "trellin" / "speakers.json");
    EXPECT_TRUE(load_speaker_cache(*file).empty());  // no file yet: quietly nothing

    // Nothing has been saved yet, so the directory must be made here before the broken file can be
    // written.
    fs::create_directories(file->parent_path());
    std::ofstream(*file) << "{\"speakers\": [oops";
    log::Capture log;
    EXPECT_TRUE(load_speaker_cache(*file).empty());
    EXPECT_TRUE(log.contains("Ignoring the speaker cache"));

    // Saving over the broken file replaces its contents entirely, so the next load gets the full
    // list back.
    save_speaker_cache(*file, kSpeakers);
    EXPECT_EQ(load_speaker_cache(*file), kSpeakers);
    fs::remove_all(root);
}

}  // namespace
}  // namespace trellin::app
