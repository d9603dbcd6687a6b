/*
 * Feeds hand-made MenuSnapshots to build_menu and compares the Menu that comes back with literal
 * text, or with single entries where the text cannot show enough. Tests start from household(),
 * with_rooms() or an empty snapshot, change the fields they are about and build again, so no state
 * passes from one test to the next. render() flattens the tree into indented lines,
 * collect_actions() into a list of entries that have an id, and find_if_titled() and volume_of()
 * pick one top-level entry. Those last two return pointers into the Menu they were given, so that
 * Menu has to stay alive while the pointer is used.
 */
#include "app/view/menu_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trellin::app {
namespace {

using platform::Menu;
using platform::MenuEntry;

// One line per entry, submenus indented: "Title [id] (off) (x)" for actions,
// "- Title" for disabled entries, "---" for separators.
void render(const Menu& menu, std::string& out, int depth) {
    for (const MenuEntry& e : menu) {
        // Two spaces per level: an entry of Settings gets two, an entry of the Household submenu
        // inside Settings gets four.
        out += std::string(depth * 2, ' ');
        switch (e.kind) {
        // These three kinds print alike, so a text comparison cannot tell a radio entry from a
        // checkbox. EveryEntryCarriesTheKindItIsDrawnAs compares the kinds themselves.
        case MenuEntry::Kind::action:
        case MenuEntry::Kind::checkbox:
        case MenuEntry::Kind::radio:
            out += e.title + " [" + e.id + "]";
            // The order of the two marks is fixed, so a disabled but checked entry reads "(off)
            // (x)" and expected texts must spell it that way.
            if (!e.enabled) out += " (off)";
            if (e.checked) out += " (x)";
            break;
        case MenuEntry::Kind::disabled: out += "- " + e.title; break;
        case MenuEntry::Kind::separator: out += "---"; break;
        // A submenu's own enabled flag is not printed. Tests that care about it look the entry up
        // and check the flag directly.
        case MenuEntry::Kind::submenu: out += e.title + " >"; break;
        case MenuEntry::Kind::quit: out += "Quit"; break;
        }
        out += '\n';
        // The children follow after their parent's newline, which keeps the text in the order a
        // reader would open the menu.
        if (e.kind == MenuEntry::Kind::submenu) render(e.children, out, depth + 1);
    }
}

// Starts at depth 0 whatever menu it gets, so rendering a submenu's children alone gives lines
// without the indentation they have in the full text.
std::string render(const Menu& menu) {
    std::string out;
    render(menu, out, 0);
    return out;
}

// Searches the top level only and does not descend into submenus. The title must match in full,
// including a suffix such as "(30 min)", and the result is null when nothing does.
const MenuEntry* find_if_titled(const Menu& menu, std::string_view title) {
    auto it = std::ranges::find_if(menu, [&](const MenuEntry& e) { return e.title == title; });
    return it == menu.end() ? nullptr : &*it;
}

// The baseline of a playing household with an active group. Several tests depend on its exact
// values and on the order of its targets, so a change here shows up in many expected texts.
MenuSnapshot household() {
    MenuSnapshot snap;
    // Kitchen leads Kitchen + Den; Bath plays alone.
    snap.targets = {{"Bath", "speaker:B", true, "B", "B"},
                    {"Den", "speaker:D", true, "D", "K"},
                    {"Kitchen", "speaker:K", true, "K", "K"},
                    {"Kitchen + Den", "group:K", false, "", "K"}};
    // The last field of a target row ties it to its group. Den, Kitchen and the group row all hold
    // "K", so with group:K active both rooms become checked group_leave entries, while Bath with
    // "B" is offered as group_join.
    snap.active_target_id = "group:K";
    // These ids hold a colon and a slash of their own and one title holds an ampersand; the
    // expected texts carry all of them through unchanged.
    snap.favorites = {{"FV:2/1", "Radio One"}, {"FV:2/2", "Rock & Roll"}};
    snap.config.show_volume = true;
    snap.config.launch_at_login = true;
    // 25 is one of the presets, so it shows twice: in the title "Volume (25%)" and as the check on
    // vol:25.
    snap.volume = 25;
    snap.transport_state = sonos::parse_transport_state("PLAYING");
    snap.muted = true;
    snap.can_next = true;
    snap.can_previous = true;
    // Shuffle and repeat-all are on, crossfade is read and off, and the last value says the music
    // comes from the queue, without which Play Mode would be disabled.
    snap.play_modes = {sonos::PlayMode{.shuffle = true, .repeat = sonos::Repeat::all}, false, true};
    return snap;
}

// Pins the whole menu at once: order, separators, ids and checks. Adding, moving or renaming an
// entry has to be matched here, while the other tests look at parts.
TEST(BuildMenu, CaseBFull) {
    // Media Keys is checked although household() never sets it, so its default is on; Show Speaker
    // Name and Invert Scroll are left alone in the same way and come out unchecked.
    EXPECT_EQ(render(build_menu(household())),
              "Pause [toggle_play_pause]\n"
              "Next [next]\n"
              "Previous [previous]\n"
              "---\n"
              "Groups >\n"
              "  Kitchen + Den [target:group:K] (x)\n"
              "Speakers >\n"
              "  Bath [target:speaker:B]\n"
              "  Den [target:speaker:D]\n"
              "  Kitchen [target:speaker:K]\n"
              "Group Rooms >\n"
              "  Bath [group_join:B]\n"
              "  Den [group_leave:D] (x)\n"
              "  Kitchen [group_leave:K] (x)\n"
              "  ---\n"
              "  All Rooms [group_all]\n"
              "  Ungroup [ungroup]\n"
              "Favorites >\n"
              "  Shuffle Favorite [shuffle_favorite]\n"
              "  ---\n"
              "  Radio One [favorite:FV:2/1]\n"
              "  Rock & Roll [favorite:FV:2/2]\n"
              "---\n"
              "Volume (25%) >\n"
              "  Mute [mute] (x)\n"
              "  ---\n"
              "  + 5% [vol:up]\n"
              "  - 5% [vol:down]\n"
              "  ---\n"
              "  10% [vol:10]\n"
              "  25% [vol:25] (x)\n"
              "  50% [vol:50]\n"
              "  75% [vol:75]\n"
              "  100% [vol:100]\n"
              "Sleep Timer >\n"
              "  Off [sleep_timer:off] (x)\n"
              "  ---\n"
              "  15 Minutes [sleep_timer:15]\n"
              "  30 Minutes [sleep_timer:30]\n"
              "  45 Minutes [sleep_timer:45]\n"
              "  1 Hour [sleep_timer:60]\n"
              "  2 Hours [sleep_timer:120]\n"
              "Play Mode >\n"
              "  Shuffle [shuffle:off] (x)\n"
              "  Repeat [repeat:off] (x)\n"
              "  Repeat One [repeat:one]\n"
              "  Crossfade [crossfade:on]\n"
              "---\n"
              "Settings >\n"
              "  Refresh [refresh]\n"
              "  ---\n"
              "  Show Speaker Name [show_speaker_name]\n"
              "  Show Volume [show_volume] (x)\n"
              "  Invert Scroll [invert_scroll]\n"
              "  Media Keys [media_keys] (x)\n"
              "  Launch at Login [launch_at_login] (x)\n"
              "---\n"
              "About Trellin [about]\n"
              "Quit\n");
}

TEST(BuildMenu, NoActiveTargetDisablesCommandsAndAsksForASpeaker) {
    MenuSnapshot snap = household();
    // Without a target the commands turn "(off)", but the entries under Groups and Speakers stay
    // enabled, since choosing one of them is the way out of this state.
    snap.active_target_id.reset();
    snap.transport_state = sonos::parse_transport_state("UNKNOWN");
    // -1 means the volume is not known: the title loses its percentage and no preset is checked.
    snap.volume = -1;
    snap.muted = false;
    snap.favorites.clear();
    Menu menu = build_menu(snap);
    std::string text = render(menu);
    // Compares the text up to Favorites. With no active group to belong to, Den and Kitchen are
    // listed as group_join instead of group_leave, and a "Select a speaker" line appears below the
    // transport entries.
    EXPECT_EQ(text.substr(0, text.find("Favorites >")),
              "Play [toggle_play_pause] (off)\n"
              "Next [next] (off)\n"
              "Previous [previous] (off)\n"
              "---\n"
              "- Select a speaker\n"
              "---\n"
              "Groups >\n"
              "  Kitchen + Den [target:group:K]\n"
              "Speakers >\n"
              "  Bath [target:speaker:B]\n"
              "  Den [target:speaker:D]\n"
              "  Kitchen [target:speaker:K]\n"
              "Group Rooms >\n"
              "  Bath [group_join:B] (off)\n"
              "  Den [group_join:D] (off)\n"
              "  Kitchen [group_join:K] (off)\n"
              "  ---\n"
              "  All Rooms [group_all] (off)\n"
              "  Ungroup [ungroup] (off)\n");
    // The text shows the rooms as off but says nothing about the submenu entry itself, so its flag
    // is read here.
    EXPECT_FALSE(find_if_titled(menu, "Group Rooms")->enabled);
    // Checked and enabled are independent. The sleep timer's Off entry and the play modes set by
    // household() keep their "(x)" while every entry in this stretch is disabled.
    EXPECT_NE(text.find("Favorites >\n  - No favorites\n---\nVolume >\n"
                        "  Mute [mute] (off)\n  ---\n  + 5% [vol:up] (off)\n  - 5% [vol:down] (off)\n"
                        "  ---\n  10% [vol:10] (off)\n  25% [vol:25] (off)\n  50% [vol:50] (off)\n"
                        "  75% [vol:75] (off)\n  100% [vol:100] (off)\n"
                        "Sleep Timer >\n  Off [sleep_timer:off] (off) (x)\n  ---\n"
                        "  15 Minutes [sleep_timer:15] (off)\n  30 Minutes [sleep_timer:30] (off)\n"
                        "  45 Minutes [sleep_timer:45] (off)\n  1 Hour [sleep_timer:60] (off)\n"
                        "  2 Hours [sleep_timer:120] (off)\n"
                        "Play Mode >\n  Shuffle [shuffle:off] (off) (x)\n  Repeat [repeat:off] (off) (x)\n"
                        "  Repeat One [repeat:one] (off)\n  Crossfade [crossfade:on] (off)\n---\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(find_if_titled(menu, "Sleep Timer")->enabled);
    EXPECT_FALSE(find_if_titled(menu, "Play Mode")->enabled);
}

TEST(BuildMenu, NowPlayingLineOnTopAndSkipEntriesFollowTheSource) {
    MenuSnapshot snap = household();
    // A non-empty now_playing becomes a disabled line above the transport entries, with its
    // apostrophes, ampersand and dash unchanged.
    snap.now_playing = "Ex's & Oh's \u2014 Elle King";
    snap.can_previous = false;
    std::string text = render(build_menu(snap));
    // Cutting at the first separator leaves the now-playing line and the three transport entries.
    EXPECT_EQ(text.substr(0, text.find("---")),
              "- Ex's & Oh's \u2014 Elle King\n"
              "Pause [toggle_play_pause]\n"
              "Next [next]\n"
              "Previous [previous] (off)\n");
    // A radio station allows neither; nothing loaded shows no line.
    snap.now_playing.clear();
    // can_previous is still false from above, so from here on both skip entries are off while
    // Pause stays enabled.
    snap.can_next = false;
    text = render(build_menu(snap));
    EXPECT_EQ(text.substr(0, text.find("---")),
              "Pause [toggle_play_pause]\nNext [next] (off)\nPrevious [previous] (off)\n");
    // Without an active target there is no line even if one was read before.
    snap.now_playing = "Old";
    // The title is set but the target is gone, and the missing target wins.
    snap.active_target_id.reset();
    EXPECT_EQ(render(build_menu(snap)).find("- Old"), std::string::npos);
}

TEST(BuildMenu, PlayTitleFollowsTheStateExactly) {
    // Only the exact "PLAYING" of household() gives "Pause". The trailing space and the lower case
    // are there to show that near matches are not taken for it.
    for (const char* state : {"PAUSED_PLAYBACK", "STOPPED", "TRANSITIONING", "PLAYING ", "playing", "UNKNOWN"}) {
        MenuSnapshot snap = household();
        snap.transport_state = sonos::parse_transport_state(state);
        // front() is the play entry only because household() leaves now_playing empty; a
        // now-playing line would come first.
        EXPECT_EQ(build_menu(snap).front().title, "Play") << state;
        EXPECT_EQ(build_menu(snap).front().id, "toggle_play_pause") << state;
    }
}

// Walks the tree depth first in menu order. A submenu contributes its children but not itself, and
// entries without an id, such as separators and plain disabled lines, are left out.
void collect_actions(const Menu& menu, std::vector<MenuEntry>& out) {
    for (const MenuEntry& e : menu) {
        if (e.kind == MenuEntry::Kind::submenu) {
            collect_actions(e.children, out);
        } else if (!e.id.empty()) {
            // Stores a copy, so the list stays valid after the menu is gone; callers pass the
            // temporary that build_menu returns.
            out.push_back(e);
        }
    }
}

// The kind tells a shell how to draw each entry; it must never need the id.
TEST(BuildMenu, EveryEntryCarriesTheKindItIsDrawnAs) {
    MenuSnapshot snap = household();
    std::vector<MenuEntry> entries;
    collect_actions(build_menu(snap), entries);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(entries.empty());
    for (const MenuEntry& e : entries) {
        SCOPED_TRACE(e.id);
        // Ids that match neither list below are expected to be plain actions. That includes vol:up
        // and vol:down, which step the volume, whereas vol:25 and the other presets are a choice
        // of one and so radio entries.
        MenuEntry::Kind expected = MenuEntry::Kind::action;
        if (e.id.starts_with("target:") || e.id.starts_with("sleep_timer:") ||
            (e.id.starts_with("vol:") && e.id != "vol:up" && e.id != "vol:down")) {
            expected = MenuEntry::Kind::radio;
        } else if (e.id == "mute" || e.id == "show_speaker_name" || e.id == "show_volume" || e.id == "invert_scroll" ||
                   e.id == "media_keys" || e.id == "launch_at_login" || e.id.starts_with("group_join:") ||
                   e.id.starts_with("group_leave:") || e.id.starts_with("shuffle:") || e.id.starts_with("repeat:") ||
                   e.id.starts_with("crossfade:")) {
            // Repeat and Repeat One are checkboxes although at most one is checked, because
            // clicking the checked one turns it off, which a radio choice would not offer.
            expected = MenuEntry::Kind::checkbox;
        }
        EXPECT_EQ(e.kind, expected);
    }
}

TEST(BuildMenu, UnmatchedActiveIdEnablesCommandsButChecksNoTarget) {
    MenuSnapshot snap = household();
    // An id that no target row has. It still counts as an active target, so the commands stay
    // enabled and the request to select a speaker is absent.
    snap.active_target_id = "speaker:GONE";
    snap.volume = 30;  // no preset
    Menu menu = build_menu(snap);
    std::vector<MenuEntry> actions;
    collect_actions(menu, actions);
    for (const MenuEntry& e : actions) {
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(e.enabled);
        // No target row matches the id and 30 lies between the 25 and 50 presets, so nothing in
        // either set may be checked.
        if (e.id.starts_with("target:") || e.id.starts_with("vol:")) {
            EXPECT_FALSE(e.checked);
        }
    }
    EXPECT_EQ(render(menu).find("Select a speaker"), std::string::npos);
    // Whom the unknown target plays with is unknown: no room is checked.
    EXPECT_EQ(render(menu).find("[group_leave:"), std::string::npos);
}

TEST(BuildMenu, SpeakersOnlyHasNoGroupsAndGroupsOnlyHasNoSpeakers) {
    MenuSnapshot speakers = household();
    // Removes the group row, which household() keeps last; reordering its targets would make this
    // drop a speaker instead.
    speakers.targets.pop_back();
    // The search text does not match "Group Rooms >", which is a different title and may well be
    // there.
    EXPECT_EQ(render(build_menu(speakers)).find("Groups >"), std::string::npos);

    MenuSnapshot groups = household();
    groups.targets = {{"Kitchen + Den", "group:K", false}};
    groups.refusing_players = 2;  // targets exist: the advice is not shown
    // Favorites follows directly after the placeholder, so this also shows that Group Rooms is
    // left out when there is no single speaker to list.
    EXPECT_NE(render(build_menu(groups)).find("Speakers >\n  - No speakers found\nFavorites >"), std::string::npos);
}

TEST(BuildMenu, HouseholdChoiceOnlyWhenMoreThanOneAnswers) {
    MenuSnapshot one = household();
    one.households = {{"Sonos_A", "Kitchen, Den +1"}};
    one.current_household = "Sonos_A";
    // With one household there is nothing to choose, even though it is listed and current.
    EXPECT_EQ(render(build_menu(one)).find("Household"), std::string::npos);

    MenuSnapshot two = one;
    two.households = {{"Sonos_A", "Kitchen, Den +1"}, {"Sonos_B", "Garage"}};
    // The submenu sits between Refresh and the separator in Settings, and the check marks the
    // entry whose id equals current_household.
    EXPECT_NE(render(build_menu(two))
                  .find("Settings >\n"
                        "  Refresh [refresh]\n"
                        "  Household >\n"
                        "    Kitchen, Den +1 [household:Sonos_A] (x)\n"
                        "    Garage [household:Sonos_B]\n"
                        "  ---\n"),
              std::string::npos)
        << render(build_menu(two));
    // Kept in a variable because the reference below points into it.
    const Menu menu = build_menu(two);
    // Counted from the end: Settings, separator, About, Quit. The title check that follows catches
    // a changed tail before the children are indexed.
    const MenuEntry& settings = menu[menu.size() - 4];
    ASSERT_EQ(settings.title, "Settings");
    // The first index picks Household, which comes after Refresh, and the second picks Garage. The
    // text cannot show that it is a radio entry.
    EXPECT_EQ(settings.children[1].children[1].kind, MenuEntry::Kind::radio);
}

TEST(BuildMenu, CaseANothingFound) {
    MenuSnapshot snap;  // UNKNOWN, no targets
    // An active target alone does not bring the full menu: with an unknown state and no targets,
    // only the message, Refresh and Quit remain.
    snap.active_target_id = "speaker:K";
    EXPECT_EQ(render(build_menu(snap)), "- No speakers found\n---\nRefresh [refresh]\nQuit\n");
}

TEST(BuildMenu, RefusingPlayersGiveUpnpAdvice) {
    MenuSnapshot snap;
    // A count above zero replaces "No speakers found" with the advice, as long as there are no
    // targets; the number itself does not appear.
    snap.refusing_players = 3;
    EXPECT_EQ(render(build_menu(snap)), std::string("- ") + kUpnpOffAdvice + "\n---\nRefresh [refresh]\nQuit\n");

    // Case B (a state is known) with no targets: the advice is the Speakers
    // submenu's only entry.
    snap.transport_state = sonos::parse_transport_state("STOPPED");
    EXPECT_NE(render(build_menu(snap)).find(std::string("Speakers >\n  - ") + kUpnpOffAdvice + "\nFavorites >"),
              std::string::npos);
}

TEST(BuildMenu, VolumeTitles) {
    // Zero is a known volume and gets its percentage, unlike -1, which leaves the bare title.
    for (auto [volume, title] : {std::pair{-1, "Volume"}, {0, "Volume (0%)"}, {100, "Volume (100%)"}}) {
        MenuSnapshot snap = household();
        snap.volume = volume;
        Menu menu = build_menu(snap);
        // Matches by prefix, since the part after "Volume" is what the test varies.
        auto it = std::find_if(menu.begin(), menu.end(), [](const MenuEntry& e) {
            return e.kind == MenuEntry::Kind::submenu && e.title.starts_with("Volume");
        });
        ASSERT_NE(it, menu.end());
        EXPECT_EQ(it->title, title);
        // The last child is the 100% preset only because household() has no rooms; with rooms,
        // further entries would follow it.
        EXPECT_EQ(it->children.back().checked, volume == 100);
    }
}

// While a timer runs its title tells the minutes left and no entry is
// checked: the presets say what a click starts, not what runs.
TEST(BuildMenu, SleepTimerTitleAndChecks) {
    struct Case {
        std::optional<int> minutes_left;
        const char* title;
    } cases[] = {{std::nullopt, "Sleep Timer"},
                 {1, "Sleep Timer (1 min)"},
                 {30, "Sleep Timer (30 min)"},
                 {120, "Sleep Timer (120 min)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        MenuSnapshot snap = household();
        // An empty value means no timer is running, which gives the plain title.
        snap.sleep_timer_minutes = c.minutes_left;
        Menu menu = build_menu(snap);
        std::vector<std::string> order;
        for (const MenuEntry& e : menu) order.push_back(e.title);
        // Gives the index of a title at the top level. A missing title yields the size of the
        // list, so the position checks below fail instead of matching by chance.
        const auto at = [&](std::string_view title) { return std::ranges::find(order, title) - order.begin(); };
        // Together with the next check this fixes the order Volume, Sleep Timer, Play Mode
        // whatever suffix the timer's title has.
        EXPECT_EQ(at(c.title), at("Volume (25%)") + 1);
        EXPECT_EQ(at("Play Mode"), at(c.title) + 1);
        EXPECT_EQ(order.at(at("Play Mode") + 1), "");  // the separator before Settings
        const MenuEntry* submenu = find_if_titled(menu, c.title);
        ASSERT_TRUE(submenu);
        EXPECT_TRUE(submenu->enabled);
        for (const MenuEntry& e : submenu->children) {
            if (e.kind == MenuEntry::Kind::separator) continue;
            // With 30 minutes left the 30 Minutes preset stays unchecked. Off is checked only when
            // no timer runs.
            EXPECT_EQ(e.checked, e.id == "sleep_timer:off" && !c.minutes_left) << e.id;
        }
    }
}

// Each play mode checks its entries; a checked entry's id turns it off, an
// unchecked one's turns it on (Repeat and Repeat One replacing each other).
TEST(BuildMenu, PlayModeChecksAndWhatAClickAsks) {
    using sonos::PlayMode;
    using sonos::Repeat;
    // One row per play mode: what was read from the player, and the rendered entries. An unread
    // mode looks the same as everything off. With Repeat One on, Repeat still offers repeat:all,
    // so a click switches between the two instead of turning repeat off.
    struct Case {
        const char* what;
        std::optional<PlayMode> mode;
        std::optional<bool> crossfade;
        const char* entries;
    } cases[] = {
        {"not read yet", std::nullopt, std::nullopt,
         "Shuffle [shuffle:on]\nRepeat [repeat:all]\nRepeat One [repeat:one]\nCrossfade [crossfade:on]\n"},
        {"NORMAL", PlayMode{}, false,
         "Shuffle [shuffle:on]\nRepeat [repeat:all]\nRepeat One [repeat:one]\nCrossfade [crossfade:on]\n"},
        {"SHUFFLE_NOREPEAT", PlayMode{true, Repeat::off}, false,
         "Shuffle [shuffle:off] (x)\nRepeat [repeat:all]\nRepeat One [repeat:one]\nCrossfade [crossfade:on]\n"},
        {"REPEAT_ALL, crossfade", PlayMode{false, Repeat::all}, true,
         "Shuffle [shuffle:on]\nRepeat [repeat:off] (x)\nRepeat One [repeat:one]\nCrossfade [crossfade:off] (x)\n"},
        {"REPEAT_ONE", PlayMode{false, Repeat::one}, false,
         "Shuffle [shuffle:on]\nRepeat [repeat:all]\nRepeat One [repeat:off] (x)\nCrossfade [crossfade:on]\n"},
        {"SHUFFLE_REPEAT_ONE", PlayMode{true, Repeat::one}, false,
         "Shuffle [shuffle:off] (x)\nRepeat [repeat:all]\nRepeat One [repeat:off] (x)\nCrossfade [crossfade:on]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuSnapshot snap = household();
        // The last value keeps the submenu enabled for every row; the case where it is false is
        // tested after the loop.
        snap.play_modes = {c.mode, c.crossfade, true};
        const Menu built = build_menu(snap);
        const MenuEntry* submenu = find_if_titled(built, "Play Mode");
        ASSERT_TRUE(submenu);
        EXPECT_TRUE(submenu->enabled);
        EXPECT_EQ(render(submenu->children), c.entries);
    }
    // Off the queue the modes do not apply: shown, but nothing to click.
    MenuSnapshot off_queue = household();
    // The modes set by household() are left in place, so the queue flag is the only difference
    // from an enabled submenu.
    off_queue.play_modes.from_queue = false;
    Menu menu = build_menu(off_queue);
    const MenuEntry* submenu = find_if_titled(menu, "Play Mode");
    ASSERT_TRUE(submenu);
    EXPECT_FALSE(submenu->enabled);
    for (const MenuEntry& e : submenu->children) EXPECT_FALSE(e.enabled) << e.id;
    // The sleep timer does not depend on the queue, so it must stay usable here.
    EXPECT_TRUE(find_if_titled(menu, "Sleep Timer")->enabled);
}

TEST(BuildMenu, LaunchAtLoginShowsTheDesktopsOwnRecordWhereItKeepsOne) {
    using platform::LoginItemStatus;
    // login_item, when present, decides the check and the setting is ignored: setting on with
    // not_registered gives an unchecked entry, setting off with enabled a checked one.
    // requires_approval counts as checked and adds a suffix to the title. Only without a record
    // does the setting decide.
    struct Case {
        const char* what;
        bool setting;
        std::optional<LoginItemStatus> login_item;
        bool checked;
        const char* title;
    } cases[] = {
        {"no record, on", true, std::nullopt, true, "Launch at Login"},
        {"no record, off", false, std::nullopt, false, "Launch at Login"},
        {"enabled", false, LoginItemStatus::enabled, true, "Launch at Login"},
        {"enabled, as set", true, LoginItemStatus::enabled, true, "Launch at Login"},
        {"revoked in the desktop's settings", true, LoginItemStatus::requires_approval, true,
         "Launch at Login (Needs Approval)"},
        {"waiting for approval", false, LoginItemStatus::requires_approval, true, "Launch at Login (Needs Approval)"},
        {"removed in the desktop's settings", true, LoginItemStatus::not_registered, false, "Launch at Login"},
        {"not registered", false, LoginItemStatus::not_registered, false, "Launch at Login"},
        {"app not found", true, LoginItemStatus::not_found, false, "Launch at Login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuSnapshot snap = household();
        snap.config.launch_at_login = c.setting;
        snap.login_item = c.login_item;
        std::vector<MenuEntry> entries;
        collect_actions(build_menu(snap), entries);
        // The entry sits inside Settings, where find_if_titled() does not look, and its title
        // varies, so it is found by id in the flat list.
        auto entry = std::ranges::find_if(entries, [](const MenuEntry& e) { return e.id == "launch_at_login"; });
        ASSERT_NE(entry, entries.end());
        EXPECT_EQ(entry->checked, c.checked);
        EXPECT_EQ(entry->title, c.title);
    }
}

}  // namespace
}  // namespace trellin::app

namespace trellin::app {
namespace {

// Finds the volume submenu by prefix, because its title changes with the percentage. A caller may
// pass a temporary menu as long as it finishes with the pointer in the same expression, as
// render(volume_of(build_menu(snap))->children) does.
const MenuEntry* volume_of(const Menu& menu) {
    for (const auto& e : menu)
        if (e.kind == MenuEntry::Kind::submenu && e.title.starts_with("Volume")) return &e;
    return nullptr;
}

// Kitchen + Den, Den a soundbar with night sound on; Kitchen's volume not
// read yet.
MenuSnapshot with_rooms() {
    MenuSnapshot snap = household();
    // Room submenus appear for a group. A later test clears this flag and keeps one room to see
    // them go.
    snap.target_is_group = true;
    // Kitchen leaves its volume at the default and so gets a title without a percentage, next to
    // "Den (50%)". Only Den has ht_control, so only Den gets the Night Sound and Speech
    // Enhancement entries.
    snap.rooms = {{.uuid = "K", .name = "Kitchen", .ip = "198.18.1.2"},
                  {.uuid = "D",
                   .name = "Den",
                   .ip = "198.18.1.3",
                   .volume = 50,
                   .muted = true,
                   .ht_control = true,
                   .night_sound = true}};
    return snap;
}

TEST(BuildMenu, EachRoomOfTheGroupAndTheTvSoundFollowTheVolume) {
    const Menu menu = build_menu(with_rooms());
    const std::string text = render(volume_of(menu)->children);
    // Starts at the last preset of the group volume, since CaseBFull covers what comes before it.
    // A room entry's id asks for the opposite of its present state: muted Den offers
    // room_mute:D:off, unmuted Kitchen room_mute:K:on.
    EXPECT_EQ(text.substr(text.find("100% [vol:100]\n")),
              "100% [vol:100]\n"
              "---\n"
              "Kitchen >\n"
              "  Mute [room_mute:K:on]\n"
              "  ---\n"
              "  + 5% [room_volume:K:up]\n"
              "  - 5% [room_volume:K:down]\n"
              "  ---\n"
              "  10% [room_volume:K:10]\n"
              "  25% [room_volume:K:25]\n"
              "  50% [room_volume:K:50]\n"
              "  75% [room_volume:K:75]\n"
              "  100% [room_volume:K:100]\n"
              "Den (50%) >\n"
              "  Mute [room_mute:D:off] (x)\n"
              "  ---\n"
              "  + 5% [room_volume:D:up]\n"
              "  - 5% [room_volume:D:down]\n"
              "  ---\n"
              "  10% [room_volume:D:10]\n"
              "  25% [room_volume:D:25]\n"
              "  50% [room_volume:D:50] (x)\n"
              "  75% [room_volume:D:75]\n"
              "  100% [room_volume:D:100]\n"
              "---\n"
              "Night Sound [night_sound:D:off] (x)\n"
              "Speech Enhancement [speech_enhancement:D:on]\n");
}

TEST(BuildMenu, TwoSoundbarsSayWhoseAndALoneRoomHasNoRoomSubmenu) {
    MenuSnapshot snap = with_rooms();
    // A second room with TV sound makes the entries ambiguous, so each now names its room; with
    // Den alone they did not.
    snap.rooms[0].ht_control = true;
    std::string text = render(volume_of(build_menu(snap))->children);
    EXPECT_NE(text.find("Night Sound (Kitchen) [night_sound:K:on]\nSpeech Enhancement (Kitchen)"), std::string::npos);
    EXPECT_NE(text.find("Night Sound (Den) [night_sound:D:off] (x)\nSpeech Enhancement (Den)"), std::string::npos);

    snap.target_is_group = false;
    // Drops Den, the last room, and leaves Kitchen as the only soundbar.
    snap.rooms.pop_back();
    text = render(volume_of(build_menu(snap))->children);
    EXPECT_EQ(text.find("room_volume"), std::string::npos);
    // The room name is gone again and the TV entries follow the presets after one separator, with
    // no room submenus between.
    EXPECT_NE(text.find("100% [vol:100]\n---\nNight Sound [night_sound:K:on]\n"), std::string::npos);
}

TEST(BuildMenu, TheRoomsEntriesAreDisabledWithoutATarget) {
    MenuSnapshot snap = with_rooms();
    snap.active_target_id.reset();
    const std::string text = render(volume_of(build_menu(snap))->children);
    // Cuts away the group's own mute and presets, so that the matches below can only come from the
    // room and TV entries.
    const std::string rooms = text.substr(text.find("100% [vol:100]"));
    // "(x)" stays on Den's 50% and Night Sound: losing the target disables the entries but does
    // not hide the state that was read.
    for (const char* id : {"[room_mute:K:on] (off)", "[room_volume:D:50] (off) (x)", "[night_sound:D:off] (off) (x)",
                           "[speech_enhancement:D:on] (off)"})
        EXPECT_NE(rooms.find(id), std::string::npos) << id;
}

}  // namespace
}  // namespace trellin::app
