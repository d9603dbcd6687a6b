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

const std::vector<RememberedSpeaker> kSpeakers = {
    {"RINCON_A1", "Kitchen", "198.18.1.2", "Sonos_H", false},
    {"RINCON_A2", "Kids' \"Room\" & Co", "198.18.1.3", "Sonos_H", true},
};

TEST(SpeakerCache, RoundTripsAndReadsLikeItsDocumentation) {
    const std::string text = serialize_speakers(kSpeakers);
    EXPECT_THAT(text, ::testing::StartsWith("{\n  \"speakers\": [\n    {\n"));
    auto parsed = parse_speakers(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, kSpeakers);
}

TEST(SpeakerCache, RejectsWhatItDidNotWrite) {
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
    EXPECT_EQ(parsed->front().has_ht_control, std::nullopt);
    EXPECT_THAT(serialize_speakers(*parsed), ::testing::Not(::testing::HasSubstr("ht_control")));
    EXPECT_THAT(serialize_speakers(kSpeakers), ::testing::HasSubstr("\"ht_control\": true"));
}

TEST(SpeakerCache, DevicesComeAndGo) {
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

TEST(SpeakerCache, ABrokenFileIsIgnoredWithAWarningAndRewritten) {
    char pattern[] = "/tmp/homes-cache-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
    auto file = speaker_cache_file();
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, root / "trellin" / "speakers.json");
    EXPECT_TRUE(load_speaker_cache(*file).empty());  // no file yet: quietly nothing

    fs::create_directories(file->parent_path());
    std::ofstream(*file) << "{\"speakers\": [oops";
    log::Capture log;
    EXPECT_TRUE(load_speaker_cache(*file).empty());
    EXPECT_TRUE(log.contains("Ignoring the speaker cache"));

    save_speaker_cache(*file, kSpeakers);
    EXPECT_EQ(load_speaker_cache(*file), kSpeakers);
    fs::remove_all(root);
}

}  // namespace
}  // namespace trellin::app
