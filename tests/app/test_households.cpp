// Which household's targets are built, how it is labelled and remembered.
#include "app/household/households.h"

#include "log/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace trellin::app {
namespace {

namespace fs = std::filesystem;

// The address and model are the same for every device, so the tests can tell devices apart only by
// room, uuid and household.
sonos::SonosDevice device(std::string room, std::string uuid, std::string household) {
    return {std::move(room), std::move(uuid), "198.18.0.10", "Sonos One", std::move(household)};
}

// Old (H_A): Kitchen, Office. New (H_B): Bath, Den, Hall. Sorted by name, as discovery gives them.
std::vector<sonos::SonosDevice> two_households() {
    // H_B has three players against two in H_A, so a pick by player count gives H_B, and a case
    // that expects H_A shows that another rule decided.
    return {device("Bath", "RINCON_B1", "H_B"), device("Den", "RINCON_B2", "H_B"), device("Hall", "RINCON_B3", "H_B"),
            device("Kitchen", "RINCON_A1", "H_A"), device("Office", "RINCON_A2", "H_A")};
}

TEST(Households, GroupedByTheirIdInOrder) {
    auto grouped = group_by_household(two_households());
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped["H_A"].size(), 2u);
    EXPECT_EQ(grouped["H_B"].front().name, "Bath");
}

// An empty optional means that nothing was chosen or stored, which is a separate case from an
// empty string.
struct ChoiceCase {
    const char* what;
    std::optional<std::string> chosen;
    std::optional<std::string> default_target;
    std::string expected;
};

class HouseholdChoice : public ::testing::TestWithParam<ChoiceCase> {};

// The menu's choice wins if that household is present, then the household that owns the default
// target, then the one with the most players.
TEST_P(HouseholdChoice, ChosenThenDefaultTargetsThenMostPlayers) {
    const auto& c = GetParam();
    EXPECT_EQ(choose_household(group_by_household(two_households()), c.chosen, c.default_target), c.expected) << c.what;
}

// In the second case the default speaker RINCON_B1 belongs to H_B, yet H_A is expected because the
// explicit choice outranks it. Ids that match nothing fall through to the count, 3 against 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, HouseholdChoice,
    ::testing::Values(ChoiceCase{"most players", std::nullopt, std::nullopt, "H_B"},
                      ChoiceCase{"the menu's choice", "H_A", "speaker:RINCON_B1", "H_A"},
                      ChoiceCase{"a choice that no longer answers", "H_gone", std::nullopt, "H_B"},
                      ChoiceCase{"the default speaker's", std::nullopt, "speaker:RINCON_A2", "H_A"},
                      ChoiceCase{"the default group's", std::nullopt, "group:RINCON_A1", "H_A"},
                      ChoiceCase{"a default stored without prefix", std::nullopt, "RINCON_A1", "H_A"},
                      ChoiceCase{"a default that names nobody", std::nullopt, "speaker:RINCON_X", "H_B"},
                      ChoiceCase{"an empty default", std::nullopt, "", "H_B"}));

// Each household has one player here, so only the order of the ids decides. The empty id sorts
// before "H_1", and once its device is popped "H_1" beats "H_2".
TEST(Households, TiesGoToTheLowestId) {
    std::vector<sonos::SonosDevice> devices = {device("A", "R1", "H_2"), device("B", "R2", "H_1"),
                                               device("C", "R3", "")};
    EXPECT_EQ(choose_household(group_by_household(devices), std::nullopt, std::nullopt), "");
    devices.pop_back();
    EXPECT_EQ(choose_household(group_by_household(devices), std::nullopt, std::nullopt), "H_1");
    // With no devices even an explicit choice yields the empty string.
    EXPECT_EQ(choose_household({}, std::string("H_1"), std::nullopt), "");
}

TEST(Households, LabelNamesTwoRoomsAndCountsTheRest) {
    auto d = [](std::string room) { return device(std::move(room), "R", "H"); };
    EXPECT_EQ(household_label({d("Kitchen")}), "Kitchen");
    EXPECT_EQ(household_label({d("Kitchen"), d("Office")}), "Kitchen, Office");
    // Five rooms, two of them named, leave +3.
    EXPECT_EQ(household_label({d("Kitchen"), d("Office"), d("Bath"), d("Den"), d("Hall")}), "Kitchen, Office +3");
    // The two halves of a stereo pair are one room.
    EXPECT_EQ(household_label({d("Den"), d("Den"), d("Office")}), "Den, Office");
    EXPECT_EQ(household_label({}), "(no rooms)");
}

class HouseholdFile : public ::testing::Test {
protected:
    // mkdtemp overwrites the X's in place, so the pattern must be a writable array. dir_ is a
    // subfolder that does not exist yet, so saving has to work without it.
    HouseholdFile() {
        char pattern[] = "/tmp/homes-household-XXXXXX";
        dir_ = fs::path(::mkdtemp(pattern)) / "trellin";
    }
    ~HouseholdFile() override { fs::remove_all(dir_.parent_path()); }
    void write(const std::string& text) {
        fs::create_directories(dir_);
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // test loads it. Binary mode keeps line endings as given.
        std::ofstream(household_file(dir_), std::ios::binary) << text;
    }
    fs::path dir_;
};

TEST_F(HouseholdFile, SavedAtomicallyBesideTheSettingsAndReadBack) {
    EXPECT_EQ(load_household_choice(dir_), std::nullopt);
    ASSERT_TRUE(save_household_choice(dir_, "Sonos_tRe11in"));
    EXPECT_EQ(load_household_choice(dir_), "Sonos_tRe11in");
    EXPECT_FALSE(fs::exists(dir_ / "config.json"));  // the settings file is not touched
    // An id with a space is refused, and the earlier choice must survive the failed save.
    EXPECT_FALSE(save_household_choice(dir_, "two words"));
    EXPECT_EQ(load_household_choice(dir_), "Sonos_tRe11in");
}

TEST_F(HouseholdFile, ABrokenFileIsIgnoredWithAWarning) {
    log::Capture log;
    for (const std::string& text : {std::string(""), std::string("\n"), std::string(500, 'x'),
                                    std::string("Sonos\x01id"), std::string("two words\n")}) {
        write(text);
        EXPECT_EQ(load_household_choice(dir_), std::nullopt) << text;
    }
    EXPECT_TRUE(log.contains("not a household id"));
    // A trailing CRLF is stripped, not treated as part of the id.
    write("Sonos_H\r\n");
    EXPECT_EQ(load_household_choice(dir_), "Sonos_H");
}

}  // namespace
}  // namespace trellin::app
