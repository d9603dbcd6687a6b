// The addresses the user names speakers by, and the file that keeps them.
#include "config/added_speakers.h"

#include "support/scoped_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace trellin::config {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(SpeakerAddress, OnlyAHostNameOrAnIpv4AddressGetsIntoAUrl) {
    struct Case {
        const char* text;
        const char* address;  // nullptr: refused
    };
    const Case cases[] = {
        {"192.168.1.30", "192.168.1.30"},
        {"198.18.0.10", "198.18.0.10"},
        {"0.0.0.0", "0.0.0.0"},
        {"Kitchen.local", "kitchen.local"},
        {"kitchen.local.", "kitchen.local"},
        {"sonos-1", "sonos-1"},
        {"a1.b2.example", "a1.b2.example"},
        {"", nullptr},
        {".", nullptr},
        {"http://192.168.1.30", nullptr},
        {"192.168.1.30:1400", nullptr},
        {"192.168.1.30/xml", nullptr},
        {"kitchen/../x", nullptr},
        {"user@kitchen", nullptr},
        {"[::1]", nullptr},
        {"::1", nullptr},
        {"kitchen?x", nullptr},
        {"kitchen#x", nullptr},
        {"kit chen", nullptr},
        {"kitchen\r\nHost: x", nullptr},
        {"-kitchen", nullptr},
        {"kitchen-", nullptr},
        {"kitchen..local", nullptr},
        {"küche", nullptr},
        {"kitchen_1", nullptr},
        {"192.168.1", nullptr},
        {"1.2.3.256", nullptr},
        {"010.1.1.1", nullptr},
        {"1.2.3.4.5", nullptr},
        {"3232235806", nullptr},
    };
    for (const Case& c : cases) {
        // The rows share the same assertions, so the trace is what names the failing one.
        SCOPED_TRACE(c.text);
        auto parsed = parse_speaker_address(c.text);
        if (c.address) {
            ASSERT_TRUE(parsed) << parsed.error().message;
            EXPECT_EQ(parsed->text, c.address);
        } else {
            EXPECT_FALSE(parsed);
        }
    }
    // Labels of at most 63 bytes. (Appended, not added: GCC 12 warns falsely on the sum.)
    std::string longest(63, 'a'), too_long(64, 'a');
    longest.append(".local");
    too_long.append(".local");
    // The names are 69 and 70 bytes long in all; only the length of the first label, 63 against
    // 64, decides.
    EXPECT_TRUE(parse_speaker_address(longest));
    EXPECT_FALSE(parse_speaker_address(too_long));
    EXPECT_THAT(parse_speaker_address("http://kitchen").error().message, HasSubstr("a URL"));
}

class AddedSpeakersFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and root_ is
        // taken only afterwards.
        std::string pattern = (fs::temp_directory_path() / "trellin-added-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // added_speakers_file builds its path from this variable, so the tests work below root_
        // and not in the user's own configuration.
        env_.set(root_.string());
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file that cannot be opened reads as an empty string.
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root_;
    test::ScopedEnv env_{"XDG_CONFIG_HOME"};
};

TEST_F(AddedSpeakersFile, AddAndForgetKeepAListOfStrings) {
    const fs::path file = added_speakers_file();
    EXPECT_EQ(file, root_ / "trellin" / "added_speakers.json");
    const SpeakerAddress kitchen{"kitchen.local"}, office{"198.18.7.2"};
    ASSERT_TRUE(load_added_speakers(file));
    EXPECT_TRUE(load_added_speakers(file)->empty());  // no file yet

    // The value tells whether the list changed; forget_speaker answers in the same way.
    EXPECT_EQ(add_speaker(file, kitchen), true);
    EXPECT_EQ(add_speaker(file, office), true);
    EXPECT_EQ(add_speaker(file, kitchen), false);  // there already: once
    // Compared byte for byte: the order of adding, the two-space indent and the final newline are
    // all part of the check.
    EXPECT_EQ(read(file), "[\n  \"kitchen.local\",\n  \"198.18.7.2\"\n]\n");
    EXPECT_EQ(forget_speaker(file, kitchen), true);
    EXPECT_EQ(forget_speaker(file, kitchen), false);
    EXPECT_EQ(*load_added_speakers(file), std::vector<SpeakerAddress>{office});
}

TEST_F(AddedSpeakersFile, ABrokenFileIsAnErrorAndStaysAsItWas) {
    const fs::path file = added_speakers_file();
    fs::create_directories(file.parent_path());
    // In turn: an array that is not closed, an object, a number as an element, a string that
    // parse_speaker_address refuses, and a byte that is not UTF-8.
    for (const char* broken : {"[\"kitchen\"", "{\"speakers\": []}", "[1]", "[\"http://kitchen\"]", "\xff"}) {
        SCOPED_TRACE(broken);
        std::ofstream(file, std::ios::trunc) << broken;
        auto loaded = load_added_speakers(file);
        ASSERT_FALSE(loaded);
        EXPECT_THAT(loaded.error().message, HasSubstr(file.string()));
        // A change on top of a list that cannot be read would overwrite it, so both calls refuse
        // and the bytes stay the same.
        EXPECT_FALSE(add_speaker(file, {"office"}));
        EXPECT_FALSE(forget_speaker(file, {"kitchen"}));
        EXPECT_EQ(read(file), broken);
    }
    fs::remove(file);
    // The file had to go first, since a directory cannot be created over it.
    fs::create_directory(file);  // not a file at all
    EXPECT_FALSE(load_added_speakers(file));
}

}  // namespace
}  // namespace trellin::config
