/*
 * Builds fixed menu trees from MenuEntry's factory functions, with no core or player behind them.
 * Each call returns a fresh Menu by value, so a test can alter its copy without touching
 * another's. Labels, ids and flags are literals, so whatever a test expects to see or receive has
 * to match them exactly.
 */
#pragma once
// Menus as the core builds them (nothing found yet; a household with a group,
// two speakers, favorites, a known volume, a sleep timer running and play
// modes that do not apply), which every shell's renderer
// test shows and clicks through.
#include "platform/menu_model.h"

#include <string>
#include <utility>

namespace trellin::platform::samples {

inline Menu nothing_found() {
    return {MenuEntry::disabled("No speakers found"), MenuEntry::separator(), MenuEntry::action("Refresh", "refresh"),
            MenuEntry::quit()};
}

// A submenu that cannot be opened (Play Mode while the source is not a queue).
inline MenuEntry disabled_submenu(std::string title, Menu children) {
    MenuEntry submenu = MenuEntry::submenu(std::move(title), std::move(children));
    // Clears the parent's flag alone; the children keep the flags they were built with, so
    // household() passes its own false as the last argument of each Play Mode entry.
    submenu.enabled = false;
    return submenu;
}

// Some literals belong together: the title "Volume (25%)" goes with the one level passed as true,
// vol:25, while 25 minutes matches no timer preset, so all three timer entries get false. Play
// mode ids name the state a click asks for, not the present one: Shuffle is passed true and
// carries shuffle:off. Kid_Room and "Radio 1 & 2" hold characters that some toolkits read as
// mnemonic markers, so a renderer must escape them there.
inline Menu household() {
    return {
        MenuEntry::disabled("Blue in Green — Miles Davis"),
        MenuEntry::action("Pause", "toggle_play_pause"),
        MenuEntry::action("Next", "next_track"),
        MenuEntry::action("Previous", "previous_track", false),
        MenuEntry::separator(),
        MenuEntry::submenu("Groups", {MenuEntry::radio("Kitchen + 1", "target:group:RINCON_A01400:12", true)}),
        MenuEntry::submenu("Speakers", {MenuEntry::radio("Kid_Room", "target:speaker:RINCON_B01400", false),
                                        MenuEntry::radio("Küche", "target:speaker:RINCON_A01400", false)}),
        MenuEntry::submenu("Favorites", {MenuEntry::action("Shuffle Favorite", "shuffle_favorite"),
                                         MenuEntry::separator(), MenuEntry::action("Radio 1 & 2", "favorite:FV:2/17")}),
        MenuEntry::separator(),
        MenuEntry::submenu("Volume (25%)", {MenuEntry::checkbox("Mute", "mute", false), MenuEntry::separator(),
                                            MenuEntry::action("+ 5%", "vol:up"), MenuEntry::action("- 5%", "vol:down"),
                                            MenuEntry::separator(), MenuEntry::radio("10%", "vol:10", false),
                                            MenuEntry::radio("25%", "vol:25", true)}),
        MenuEntry::submenu("Sleep Timer (25 min)",
                           {MenuEntry::radio("Off", "sleep_timer:off", false), MenuEntry::separator(),
                            MenuEntry::radio("15 Minutes", "sleep_timer:15", false),
                            MenuEntry::radio("1 Hour", "sleep_timer:60", false)}),
        disabled_submenu("Play Mode", {MenuEntry::checkbox("Shuffle", "shuffle:off", true, false),
                                       MenuEntry::checkbox("Repeat", "repeat:all", false, false),
                                       MenuEntry::checkbox("Crossfade", "crossfade:on", false, false)}),
        MenuEntry::separator(),
        MenuEntry::submenu("Settings", {MenuEntry::action("Refresh", "refresh"), MenuEntry::separator(),
                                        MenuEntry::checkbox("Show Speaker Name", "show_speaker_name", true),
                                        MenuEntry::checkbox("Invert Scroll", "invert_scroll", false)}),
        MenuEntry::separator(),
        MenuEntry::action("About Trellin", "about"),
        MenuEntry::quit(),
    };
}

}  // namespace trellin::platform::samples
