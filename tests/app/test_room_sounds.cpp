// Each room of a group as its own player, and a home-theatre player's TV
// sound, against the simulated household: what the Volume submenu shows,
// each control's happy path, a refused request, a click from a menu shown
// before a change, and the change made elsewhere that the room's own event
// tells.
#include "app/core/live_updates.h"
#include "app/core_fixture.h"
#include "support/case_name.h"

#include <gmock/gmock.h>

#include <functional>

namespace trellin::app::testing_core {
namespace {

using ::testing::ElementsAre;

// Den is a newer soundbar (SpeechEnhanceEnabled), Bath an older one that
// switches speech enhancement as DialogLevel.
sim::HouseholdSetup theatre_setup() {
    sim::HouseholdSetup setup = home_setup();
    setup.players[1].ht_control = true;
    setup.players[1].speech_enhance_switch = true;
    setup.players[1].dialog_intensity = 3;
    setup.players[2].ht_control = true;
    return setup;
}

class RoomSoundsTest : public CoreTest {
protected:
    void start_with(const std::string& target_id, bool events = true) {
        start_household(theatre_setup());
        home_->set_events_enabled(events);
        write_settings(R"({"default_target_id": ")" + target_id + R"("})");
        start_app();
    }

    platform::Menu volume_entries() {
        auto menu = open_menu();
        const auto* volume = find_submenu(menu, "Volume");
        return volume ? volume->children : platform::Menu{};
    }

    // The title of the entry with this id, or of the room submenu holding it.
    std::string title_of(const std::string& id) {
        auto entries = volume_entries();
        if (const auto* entry = find_entry(entries, id)) {
            for (const auto& e : entries)
                if (e.kind == platform::MenuEntry::Kind::submenu && find_entry(e.children, id)) return e.title;
            return entry->title;
        }
        return "(none)";
    }

    bool checked(const std::string& id) {
        auto entries = volume_entries();
        const auto* entry = find_entry(entries, id);
        return entry && entry->checked;
    }

    // The group's rooms read and their events taken.
    void start_group() {
        start_with(group_id(kKitchen));
        wait_for_first_events("Den", {"RenderingControl"});
        wait_for_first_events("Bath", {"RenderingControl"});
        ASSERT_TRUE(
            test::eventually([&] { return title_of(std::string("room_volume:") + kBath + ":up") == "Bath (40%)"; }));
    }

    // Chooses an entry of the menu last opened, once the core has it.
    void click(const std::string& id) {
        const std::size_t before = log_.count("[menu] event id=" + id);
        ASSERT_TRUE(shell_.choose(id)) << id;
        ASSERT_TRUE(test::eventually([&] { return log_.count("[menu] event id=" + id) > before; }));
    }
};

TEST_F(RoomSoundsTest, AGroupsVolumeSubmenuShowsEachRoomThenTheTvSound) {
    start_with(group_id(kKitchen));
    ASSERT_TRUE(test::eventually([&] { return title_of(std::string("room_volume:") + kBath + ":up") == "Bath (40%)"; }))
        << title_of(std::string("room_volume:") + kBath + ":up");
    auto entries = volume_entries();
    EXPECT_THAT(titles(entries),
                ElementsAre("Mute", "", "+ 5%", "- 5%", "", "10%", "25%", "50%", "75%", "100%", "", "Kitchen (20%)",
                            "Den (30%)", "Bath (40%)", "", "Night Sound (Den)", "Speech Enhancement (Den)",
                            "Night Sound (Bath)", "Speech Enhancement (Bath)"));
    const auto* den = find_submenu(entries, "Den (");
    ASSERT_TRUE(den);
    EXPECT_THAT(titles(den->children), ElementsAre("Mute", "", "+ 5%", "- 5%", "", "10%", "25%", "50%", "75%", "100%"));
    std::vector<std::string> ids;
    for (const auto& e : den->children)
        if (e.has_id()) ids.push_back(e.id);
    const std::string d = std::string(":") + kDen + ":";
    EXPECT_THAT(ids, ElementsAre("room_mute" + d + "on", "room_volume" + d + "up", "room_volume" + d + "down",
                                 "room_volume" + d + "10", "room_volume" + d + "25", "room_volume" + d + "50",
                                 "room_volume" + d + "75", "room_volume" + d + "100"));
    // The group's own entries keep the group's volume.
    EXPECT_EQ(find_submenu(open_menu(), "Volume")->title, "Volume (30%)");
}

TEST_F(RoomSoundsTest, ALoneSoundbarShowsItsTvSoundAndNoRooms) {
    start_with(speaker_id(kDen));
    ASSERT_TRUE(test::eventually([&] { return title_of(std::string("night_sound:") + kDen + ":on") == "Night Sound"; }))
        << ::testing::PrintToString(titles(volume_entries()));
    EXPECT_THAT(titles(volume_entries()), ElementsAre("Mute", "", "+ 5%", "- 5%", "", "10%", "25%", "50%", "75%",
                                                      "100%", "", "Night Sound", "Speech Enhancement"));
    select(speaker_id(kOffice));
    EXPECT_EQ(titles(volume_entries()).size(), 10u) << "a speaker without the home-theatre service";
}

// One row per control: the entry clicked, and how the speaker and the menu
// show that it worked.
struct Control {
    const char* name;
    std::string click;   // the id chosen
    std::string action;  // the request it sends
    const char* player;  // where
    std::function<bool(sim::Household&)> at_speaker;
    std::string shown_id;                            // an entry of the menu afterwards...
    std::string shown;                               // ...and its title ("checked" for a checked checkbox)
    std::function<void(sim::Household&)> elsewhere;  // another app makes the same change
};

std::vector<Control> controls() {
    const std::string den = kDen;
    const std::string bath = kBath;
    return {
        {"room volume preset", "room_volume:" + den + ":75", "SetVolume", kDen,
         [](sim::Household& h) { return h.volume(kDen) == 75; }, "room_volume:" + den + ":75", "checked",
         [](sim::Household& h) { h.set_volume(kDen, 75); }},
        {"room volume up", "room_volume:" + den + ":up", "SetVolume", kDen,
         [](sim::Household& h) { return h.volume(kDen) == 35; }, "room_volume:" + den + ":up", "Den (35%)",
         [](sim::Household& h) { h.set_volume(kDen, 35); }},
        {"room volume down", "room_volume:" + bath + ":down", "SetVolume", kBath,
         [](sim::Household& h) { return h.volume(kBath) == 35; }, "room_volume:" + bath + ":down", "Bath (35%)",
         [](sim::Household& h) { h.set_volume(kBath, 35); }},
        {"room mute", "room_mute:" + den + ":on", "SetMute", kDen, [](sim::Household& h) { return h.muted(kDen); },
         "room_mute:" + den + ":off", "checked", [](sim::Household& h) { h.set_muted(kDen, true); }},
        {"night sound", "night_sound:" + den + ":on", "SetEQ", kDen,
         [](sim::Household& h) { return h.eq(kDen, "NightMode") == 1; }, "night_sound:" + den + ":off", "checked",
         [](sim::Household& h) { h.set_eq(kDen, "NightMode", 1); }},
        {"speech enhancement", "speech_enhancement:" + den + ":on", "SetEQ", kDen,
         [](sim::Household& h) { return h.eq(kDen, "SpeechEnhanceEnabled") == 1 && h.eq(kDen, "DialogLevel") == 3; },
         "speech_enhancement:" + den + ":off", "checked",
         [](sim::Household& h) { h.set_eq(kDen, "SpeechEnhanceEnabled", 1); }},
        {"speech enhancement as dialog level", "speech_enhancement:" + bath + ":on", "SetEQ", kBath,
         [](sim::Household& h) { return h.eq(kBath, "DialogLevel") == 1; }, "speech_enhancement:" + bath + ":off",
         "checked", [](sim::Household& h) { h.set_eq(kBath, "DialogLevel", 1); }},
    };
}

class RoomControlsTest : public RoomSoundsTest, public ::testing::WithParamInterface<Control> {
protected:
    bool shows(const Control& c) {
        if (c.shown == "checked") return checked(c.shown_id);
        return title_of(c.shown_id) == c.shown;
    }
};

TEST_P(RoomControlsTest, ActsOnItsRoomAndShowsIt) {
    const Control& c = GetParam();
    start_group();
    const std::size_t others = home_->count("Kitchen", c.action);
    open_menu();
    click(c.click);
    EXPECT_TRUE(test::eventually([&] { return c.at_speaker(*home_); }));
    EXPECT_TRUE(test::eventually([&] { return shows(c); }));
    EXPECT_EQ(home_->count("Kitchen", c.action), others) << "only the room named is changed";
    EXPECT_FALSE(log_.contains("Menu event error"));
}

TEST_P(RoomControlsTest, ARefusedRequestIsLoggedOnceAndChangesNothing) {
    const Control& c = GetParam();
    start_group();
    home_->fail_next(c.player, c.action, 1, 501);
    open_menu();
    click(c.click);
    ASSERT_TRUE(test::eventually([&] { return log_.count("Menu event error") == 1; }));
    drain();
    EXPECT_FALSE(c.at_speaker(*home_));
    EXPECT_FALSE(shows(c));
}

TEST_P(RoomControlsTest, AChangeMadeElsewhereShowsByTheRoomsOwnEvent) {
    const Control& c = GetParam();
    start_group();
    const std::size_t reads = home_->requests().size();
    c.elsewhere(*home_);
    EXPECT_TRUE(test::eventually([&] { return shows(c); }));
    EXPECT_EQ(home_->requests().size(), reads) << "told, not read";
}

// A menu opened while the group was the target, clicked after the user
// chose Office from that same menu: the group's room is left alone.
TEST_P(RoomControlsTest, AClickFromAMenuOfTheTargetLeftSendsNothing) {
    const Control& c = GetParam();
    start_group();
    open_menu();
    const std::size_t chosen = log_.count("its state is read");
    ASSERT_TRUE(shell_.choose("target:" + speaker_id(kOffice)));
    ASSERT_TRUE(test::eventually([&] { return log_.count("its state is read") > chosen; }));
    drain();
    const std::size_t sent = home_->count(c.player, c.action);
    click(c.click);
    ASSERT_TRUE(test::eventually([&] { return log_.contains("is not a room of the active target"); }));
    drain();
    EXPECT_EQ(home_->count(c.player, c.action), sent);
    EXPECT_FALSE(c.at_speaker(*home_));
}

INSTANTIATE_TEST_SUITE_P(Controls, RoomControlsTest, ::testing::ValuesIn(controls()), test::CaseName{});

// The ids say what the click asks for: a menu shown before another app
// muted the room still mutes it (and does not unmute it), and a room that
// has left the group is not touched.
TEST_F(RoomSoundsTest, AStaleMenusClickDoesWhatItSaid) {
    start_group();
    // What the room's events have told, without opening the menu again.
    auto told = [&](const char* room) {
        return std::ranges::count_if(home_->notifications(), [&](const sim::NotifyRecord& n) {
            return n.player_ip == ip(room) && n.service == "RenderingControl" && n.status == 200;
        });
    };
    open_menu();
    const auto den_told = told("Den");
    home_->set_muted(kDen, true);
    ASSERT_TRUE(test::eventually([&] { return told("Den") > den_told; }));
    drain();
    ASSERT_TRUE(shell_.choose(std::string("room_mute:") + kDen + ":on"));  // from the menu opened before
    ASSERT_TRUE(test::eventually([&] { return home_->count("Den", "SetMute") == 1; }));
    drain();
    EXPECT_TRUE(home_->muted(kDen));
    EXPECT_TRUE(checked(std::string("room_mute:") + kDen + ":off"));

    open_menu();
    home_->regroup({{kKitchen, kDen}, {kBath}, {kOffice}});
    ASSERT_TRUE(test::eventually([&] { return home_->subscriptions("Bath") == 0; }));
    drain();
    const std::size_t bath = home_->requests_to("Bath").size();
    ASSERT_TRUE(shell_.choose(std::string("room_volume:") + kBath + ":75"));
    ASSERT_TRUE(test::eventually([&] { return log_.contains("is not a room of the active target"); }));
    drain();
    EXPECT_EQ(home_->requests_to("Bath").size(), bath);
    EXPECT_EQ(home_->volume(kBath), 40);
    EXPECT_EQ(title_of(std::string("room_volume:") + kBath + ":up"), "(none)");
    EXPECT_EQ(title_of(std::string("room_volume:") + kDen + ":up"), "Den (30%)");
}

// With events off, the steady poll reads each room.
TEST_F(RoomSoundsTest, WithoutEventsThePollReadsTheRooms) {
    start_with(group_id(kKitchen), /*events=*/false);
    ASSERT_TRUE(test::eventually([&] { return title_of(std::string("room_volume:") + kDen + ":up") == "Den (30%)"; }));
    home_->set_volume(kDen, 55);
    home_->set_eq(kBath, "NightMode", 1);
    poll();
    EXPECT_EQ(title_of(std::string("room_volume:") + kDen + ":up"), "Den (55%)");
    EXPECT_TRUE(checked(std::string("night_sound:") + kBath + ":off"));
}

}  // namespace
}  // namespace trellin::app::testing_core

namespace trellin::app::testing_core {
namespace {

// Idle with every event live, the rooms add nothing to a minute's requests:
// their events tell what changes.
TEST_F(RoomSoundsTest, IdleWithEventsAMinuteReadsNoRoom) {
    start_group();
    advance(kBurstLength, 1);
    poll();
    home_->clear_requests();
    for (int i = 0; i < 12; ++i) poll();  // a minute
    EXPECT_THAT(received(), ::testing::UnorderedElementsAre(
                                ip("Kitchen") + " GetTransportInfo", ip("Kitchen") + " GetGroupVolume",
                                ip("Kitchen") + " GetTransportInfo", ip("Kitchen") + " GetGroupVolume"));
}

}  // namespace
}  // namespace trellin::app::testing_core

namespace trellin::app::testing_core {
namespace {

// A speaker cache written before the home-theatre service was kept: the
// soundbar still shows its TV sound, and the cache learns it has one.
TEST_F(RoomSoundsTest, AnOldSpeakerCacheStillShowsTheTvSound) {
    start_household(theatre_setup());
    home_->set_ssdp_answering(false);  // only the remembered address answers
    const fs::path cache = root_ / "cache" / "trellin" / "speakers.json";
    fs::create_directories(cache.parent_path());
    std::ofstream(cache) << R"({"speakers": [{"uuid": ")" << kDen << R"(", "room": "Den", "ip": ")" << ip("Den")
                         << R"(", "household": "Sonos_H"}]})";
    write_settings(R"({"default_target_id": ")" + speaker_id(kDen) + R"("})");
    start_app();
    ASSERT_TRUE(test::eventually([&] { return title_of(std::string("night_sound:") + kDen + ":on") == "Night Sound"; }))
        << ::testing::PrintToString(titles(volume_entries()));
    std::ifstream in(cache);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(saved, ::testing::HasSubstr("\"ht_control\": true"));
}

}  // namespace
}  // namespace trellin::app::testing_core
