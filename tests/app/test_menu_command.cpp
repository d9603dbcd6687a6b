/*
 * Checks that menu entry ids and MenuCommand values convert into each other without loss, and that
 * malformed ids are refused. parse_menu_id() splits an id into a kind and an argument, and
 * menu_id() joins them again; one table drives both directions. For room commands the argument
 * holds two parts itself, which parse_room_argument() splits and room_argument() joins.
 * parse_on_off() then reads the on or off part.
 */
#include "app/model/menu_command.h"
#include "app/model/room_command.h"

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
    // The argument is everything after the first colon, so "target:group:..." keeps "group:..."
    // and "favorite:FV:2/13" keeps "FV:2/13". Kinds without an argument carry an empty one.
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
        {"room_volume:RINCON_2:up", {Kind::room_volume, "RINCON_2:up"}},
        {"room_volume:RINCON_2:down", {Kind::room_volume, "RINCON_2:down"}},
        {"room_volume:RINCON_2:75", {Kind::room_volume, "RINCON_2:75"}},
        {"room_mute:RINCON_2:on", {Kind::room_mute, "RINCON_2:on"}},
        {"room_mute:RINCON_2:off", {Kind::room_mute, "RINCON_2:off"}},
        {"night_sound:RINCON_5:on", {Kind::night_sound, "RINCON_5:on"}},
        {"night_sound:RINCON_5:off", {Kind::night_sound, "RINCON_5:off"}},
        {"speech_enhancement:RINCON_5:on", {Kind::speech_enhancement, "RINCON_5:on"}},
        {"speech_enhancement:RINCON_5:off", {Kind::speech_enhancement, "RINCON_5:off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(parse_menu_id(c.id), c.command);
        // Checked as well as the parse, because a prefix misspelt in only one direction would
        // leave a menu entry whose click is not understood.
        EXPECT_EQ(menu_id(c.command), c.id);
    }
    // Every kind has its row (speech_enhancement is the last kind).
    for (int k = 0; k <= static_cast<int>(Kind::speech_enhancement); ++k) {
        // Walks the kinds by number, so a new kind without a row fails here. The loop ends at
        // speech_enhancement, and a kind placed after it needs a new bound.
        EXPECT_TRUE(std::ranges::any_of(cases, [&](const Case& c) { return static_cast<int>(c.command.kind) == k; }))
            << "no row for kind " << k;
    }
}

TEST(MenuCommand, IdsTheProgramNeverHandsOutAreRefused) {
    // Matching is exact: a capital, a trailing space or a newline is enough to refuse an id.
    // "target" and "vol" lack the colon that their kinds require.
    for (const char* id : {"", "Mute", "mute ", "target", "quit", "toggle_play_pause\n", "vol"}) {
        EXPECT_FALSE(parse_menu_id(id).has_value()) << id;
    }
    // An argument is whatever follows the prefix; its meaning is the action's business.
    EXPECT_EQ(parse_menu_id("vol:abc"), (MenuCommand{Kind::change_volume, "abc"}));
    // The colon is there, so an empty argument is accepted at this stage.
    EXPECT_EQ(parse_menu_id("target:"), (MenuCommand{Kind::select_target, ""}));
}

TEST(MenuCommand, ARoomsArgumentNamesTheRoomAndWhatIsAsked) {
    EXPECT_EQ(parse_room_argument("RINCON_2:up"), (RoomArgument{"RINCON_2", "up"}));
    EXPECT_EQ(room_argument("RINCON_2", "50"), "RINCON_2:50");
    // The last colon splits: a room id never holds one, but the argument may be anything.
    EXPECT_EQ(parse_room_argument("a:b:on"), (RoomArgument{"a:b", "on"}));
    // Both the room and the request must be non-empty and a colon must stand between them;
    // otherwise there is no result.
    for (const char* broken : {"", "RINCON_2", ":up", "RINCON_2:"}) EXPECT_FALSE(parse_room_argument(broken)) << broken;
    EXPECT_EQ(parse_on_off("on"), true);
    // The result is optional: "off" gives a value that is false, which differs from the empty
    // result for text that is neither word.
    EXPECT_EQ(parse_on_off("off"), false);
    EXPECT_EQ(parse_on_off("On"), std::nullopt);
}

}  // namespace
}  // namespace trellin::app
