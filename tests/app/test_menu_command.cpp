#include "app/model/menu_command.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trellin::app {
namespace {

using Kind = MenuCommand::Kind;

TEST(MenuCommand, EveryIdRoundTripsByteForByte) {
    struct Case {
        const char* id;
        MenuCommand command;
    };
    const Case cases[] = {
        {"toggle_play_pause", {Kind::toggle_play_pause, ""}},
        {"target:group:RINCON_000E58A0123401400", {Kind::select_target, "group:RINCON_000E58A0123401400"}},
        {"target:speaker:RINCON_1", {Kind::select_target, "speaker:RINCON_1"}},
        {"favorite:FV:2/13", {Kind::play_favorite, "FV:2/13"}},
        {"shuffle_favorite", {Kind::shuffle_favorite, ""}},
        {"vol:up", {Kind::change_volume, "up"}},
        {"vol:down", {Kind::change_volume, "down"}},
        {"vol:25", {Kind::change_volume, "25"}},
        {"mute", {Kind::mute, ""}},
        {"refresh", {Kind::refresh, ""}},
        {"household:Sonos_fw1Z6kcBa9ygugIWniiG8lF7Sy", {Kind::choose_household, "Sonos_fw1Z6kcBa9ygugIWniiG8lF7Sy"}},
        {"about", {Kind::about, ""}},
        {"show_speaker_name", {Kind::show_speaker_name, ""}},
        {"show_volume", {Kind::show_volume, ""}},
        {"invert_scroll", {Kind::invert_scroll, ""}},
        {"media_keys", {Kind::media_keys, ""}},
        {"launch_at_login", {Kind::launch_at_login, ""}},
        {"next", {Kind::next_track, ""}},
        {"previous", {Kind::previous_track, ""}},
        {"group_join:RINCON_2", {Kind::group_join, "RINCON_2"}},
        {"group_leave:RINCON_3", {Kind::group_leave, "RINCON_3"}},
        {"group_all", {Kind::group_all, ""}},
        {"ungroup", {Kind::ungroup, ""}},
        {"sleep_timer:off", {Kind::sleep_timer, "off"}},
        {"sleep_timer:120", {Kind::sleep_timer, "120"}},
        {"shuffle:on", {Kind::shuffle, "on"}},
        {"shuffle:off", {Kind::shuffle, "off"}},
        {"repeat:all", {Kind::repeat, "all"}},
        {"repeat:one", {Kind::repeat, "one"}},
        {"repeat:off", {Kind::repeat, "off"}},
        {"crossfade:on", {Kind::crossfade, "on"}},
        {"crossfade:off", {Kind::crossfade, "off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(parse_menu_id(c.id), c.command);
        EXPECT_EQ(menu_id(c.command), c.id);
    }
    // Every kind has its row (crossfade is the last kind).
    for (int k = 0; k <= static_cast<int>(Kind::crossfade); ++k) {
        EXPECT_TRUE(std::ranges::any_of(cases, [&](const Case& c) { return static_cast<int>(c.command.kind) == k; }))
            << "no row for kind " << k;
    }
}

TEST(MenuCommand, IdsTheProgramNeverHandsOutAreRefused) {
    for (const char* id : {"", "Mute", "mute ", "target", "quit", "toggle_play_pause\n", "vol"}) {
        EXPECT_FALSE(parse_menu_id(id).has_value()) << id;
    }
    // An argument is whatever follows the prefix; its meaning is the action's business.
    EXPECT_EQ(parse_menu_id("vol:abc"), (MenuCommand{Kind::change_volume, "abc"}));
    EXPECT_EQ(parse_menu_id("target:"), (MenuCommand{Kind::select_target, ""}));
}

}  // namespace
}  // namespace trellin::app
