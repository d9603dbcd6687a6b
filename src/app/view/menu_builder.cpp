/*
 * Builds the whole tray menu from a MenuSnapshot, without reading or changing the shared state.
 * build_menu fixes the order of the entries and calls one helper per submenu. Entries that can be
 * clicked carry an id made by menu_id from a command kind and, where needed, an argument such as a
 * target id, so the id alone says what a click does. Commands that need a target are shown but
 * disabled until one is chosen.
 */
#include "app/view/menu_builder.h"

#include "app/model/menu_command.h"
#include "app/model/volume.h"
#include "app/view/play_mode_menu.h"
#include "app/view/room_sound_menu.h"
#include "app/view/sleep_timer_menu.h"

#include <fmt/format.h>

namespace trellin::app {

using platform::Menu;
using platform::MenuEntry;

namespace {

using Kind = MenuCommand::Kind;

// "No speakers found", unless players answered but refuse control.
MenuEntry nothing_found(const MenuSnapshot& snap) {
    // Both conditions matter: the Speakers submenu also calls this when groups are listed but no
    // single speaker is, and then the plain line is right.
    if (snap.targets.empty() && snap.refusing_players > 0) return MenuEntry::disabled(kUpnpOffAdvice);
    return MenuEntry::disabled("No speakers found");
}

// Picks either the speakers or the groups, in the snapshot's order. An entry is checked only when
// its id equals the active one, so with no active target none is.
Menu target_entries(const MenuSnapshot& snap, bool speakers) {
    Menu entries;
    for (const auto& target : snap.targets) {
        if (target.is_speaker != speakers) continue;
        bool checked = snap.active_target_id && *snap.active_target_id == target.id;
        entries.push_back(MenuEntry::radio(target.name, menu_id(Kind::select_target, target.id), checked));
    }
    return entries;
}

MenuEntry favorites_submenu(const MenuSnapshot& snap) {
    Menu entries;
    if (snap.favorites.empty()) {
        entries.push_back(MenuEntry::disabled("No favorites"));
    } else {
        // Two more than the favorites, for the shuffle entry and the separator: 3 favorites make 5
        // entries.
        entries.reserve(snap.favorites.size() + 2);
        entries.push_back(MenuEntry::action("Shuffle Favorite", menu_id(Kind::shuffle_favorite)));
        entries.push_back(MenuEntry::separator());
        for (const auto& favorite : snap.favorites) {
            entries.push_back(MenuEntry::action(favorite.title, menu_id(Kind::play_favorite, favorite.id)));
        }
    }
    return MenuEntry::submenu("Favorites", std::move(entries));
}

MenuEntry volume_submenu(const MenuSnapshot& snap, bool has_active) {
    // A negative volume means none has been read, so the title carries no number. At 30 it reads
    // "Volume (30%)".
    std::string title = snap.volume < 0 ? std::string("Volume") : fmt::format("Volume ({}%)", snap.volume);
    Menu entries;
    entries.push_back(MenuEntry::checkbox("Mute", menu_id(Kind::mute), snap.muted, has_active));
    entries.push_back(MenuEntry::separator());
    // The steps and the presets share one command kind. Its argument tells them apart: "up",
    // "down" or the preset's number as text.
    entries.push_back(
        MenuEntry::action(fmt::format("+ {}%", kVolumeStep), menu_id(Kind::change_volume, "up"), has_active));
    entries.push_back(
        MenuEntry::action(fmt::format("- {}%", kVolumeStep), menu_id(Kind::change_volume, "down"), has_active));
    entries.push_back(MenuEntry::separator());
    for (int preset : kVolumePresets) {
        // Checked only on an exact match, so a volume between two presets leaves them all
        // unchecked.
        entries.push_back(MenuEntry::radio(fmt::format("{}%", preset),
                                           menu_id(Kind::change_volume, std::to_string(preset)), snap.volume == preset,
                                           has_active));
    }
    append_room_sound_entries(entries, snap.rooms, snap.target_is_group, has_active);
    return MenuEntry::submenu(std::move(title), std::move(entries));
}

// Who plays with the active target: every room as a checkbox, checked when
// it plays in the active target's group; its id says what a click does. Like
// the commands above it, enabled while a target is chosen. Nothing when no
// room is listed.
std::optional<MenuEntry> group_rooms_submenu(const MenuSnapshot& snap) {
    const bool has_active = snap.active_target_id.has_value();
    // Points into snap.targets, which outlives this function. It stays null when the active id is
    // not in the list; every room then shows as unchecked and offers to join.
    const MenuSnapshot::TargetEntry* active = nullptr;
    for (const auto& target : snap.targets)
        if (has_active && target.id == *snap.active_target_id) active = &target;
    Menu entries;
    for (const auto& target : snap.targets) {
        // Groups are not rooms, and a speaker without a room id would give the command nothing to
        // act on.
        if (!target.is_speaker || target.room_uuid.empty()) continue;
        // Rooms that share a coordinator play together. With Kitchen active under coordinator A,
        // Bath under A is checked and a click makes it leave, while Office under B is unchecked
        // and a click makes it join.
        const bool in_group = active && target.coordinator_uuid == active->coordinator_uuid;
        const Kind kind = in_group ? Kind::group_leave : Kind::group_join;
        entries.push_back(MenuEntry::checkbox(target.name, menu_id(kind, target.room_uuid), in_group, has_active));
    }
    // This has to come before the fixed entries are added; after them the list could never be
    // empty.
    if (entries.empty()) return std::nullopt;
    entries.push_back(MenuEntry::separator());
    entries.push_back(MenuEntry::action("All Rooms", menu_id(Kind::group_all), has_active));
    entries.push_back(MenuEntry::action("Ungroup", menu_id(Kind::ungroup), has_active));
    MenuEntry submenu = MenuEntry::submenu("Group Rooms", std::move(entries));
    submenu.enabled = has_active;
    return submenu;
}

MenuEntry settings_submenu(const MenuSnapshot& snap) {
    const config::AppConfig& c = snap.config;
    Menu entries = {MenuEntry::action("Refresh", menu_id(Kind::refresh))};
    // With a single household there is nothing to choose, so the submenu is left out.
    if (snap.households.size() > 1) {
        Menu households;
        for (const auto& household : snap.households) {
            households.push_back(MenuEntry::radio(household.label, menu_id(Kind::choose_household, household.id),
                                                  household.id == snap.current_household));
        }
        entries.push_back(MenuEntry::submenu("Household", std::move(households)));
    }
    entries.push_back(MenuEntry::separator());
    entries.push_back(MenuEntry::checkbox("Show Speaker Name", menu_id(Kind::show_speaker_name), c.show_speaker_name));
    entries.push_back(MenuEntry::checkbox("Show Volume", menu_id(Kind::show_volume), c.show_volume));
    entries.push_back(MenuEntry::checkbox("Invert Scroll", menu_id(Kind::invert_scroll), c.invert_scroll));
    entries.push_back(MenuEntry::checkbox("Media Keys", menu_id(Kind::media_keys), c.media_keys));
    // The check mark follows the system's login item status when it is known, not just the saved
    // setting.
    const LaunchAtLoginShown login = launch_at_login_shown(c.launch_at_login, snap.login_item);
    entries.push_back(MenuEntry::checkbox(login.needs_approval ? "Launch at Login (Needs Approval)" : "Launch at Login",
                                          menu_id(Kind::launch_at_login), login.checked));
    return MenuEntry::submenu("Settings", std::move(entries));
}

}  // namespace

// Without a status the saved setting is shown. With one, the system wins: a setting of true with a
// status of not_registered shows unchecked. An item that waits for approval stays checked, and the
// second value makes the label say so.
LaunchAtLoginShown launch_at_login_shown(bool setting, std::optional<platform::LoginItemStatus> login_item) {
    if (!login_item) return {setting, false};
    using platform::LoginItemStatus;
    switch (*login_item) {
    case LoginItemStatus::enabled: return {true, false};
    case LoginItemStatus::requires_approval: return {true, true};
    case LoginItemStatus::not_registered:
    case LoginItemStatus::not_found: return {false, false};
    }
    // Reached only for a status outside the enumerators; it falls back on the setting, as for a
    // missing status.
    return {setting, false};
}

Menu build_menu(const MenuSnapshot& snap) {
    Menu menu;
    // Added before the short menu can return, so the advice heads both forms of the menu.
    if (snap.firewall_suspected) menu.push_back(MenuEntry::disabled(kFirewallAdvice));
    // Both must hold for the short menu: once a target is listed, the full menu appears even if
    // the state is still unknown. Refresh stands at the top level here because the Settings
    // submenu that normally holds it is not built.
    if (snap.transport_state == sonos::TransportState::unknown && snap.targets.empty()) {
        menu.push_back(nothing_found(snap));
        menu.push_back(MenuEntry::separator());
        menu.push_back(MenuEntry::action("Refresh", menu_id(Kind::refresh)));
        menu.push_back(MenuEntry::quit());
        return menu;
    }

    const bool has_active = snap.active_target_id.has_value();
    if (has_active && !snap.now_playing.empty()) menu.push_back(MenuEntry::disabled(snap.now_playing));
    // Every state but playing, transitioning included, gives "Play".
    menu.push_back(MenuEntry::action(snap.transport_state == sonos::TransportState::playing ? "Pause" : "Play",
                                     menu_id(Kind::toggle_play_pause), has_active));
    // Next and Previous also need the current track to allow them, so a target alone does not
    // enable them.
    menu.push_back(MenuEntry::action("Next", menu_id(Kind::next_track), has_active && snap.can_next));
    menu.push_back(MenuEntry::action("Previous", menu_id(Kind::previous_track), has_active && snap.can_previous));
    menu.push_back(MenuEntry::separator());
    if (!has_active && !snap.targets.empty()) {
        menu.push_back(MenuEntry::disabled("Select a speaker"));
        menu.push_back(MenuEntry::separator());
    }
    // Groups disappears when there are none, whereas Speakers below always stays and explains an
    // empty list with a disabled line.
    if (Menu groups = target_entries(snap, /*speakers=*/false); !groups.empty()) {
        menu.push_back(MenuEntry::submenu("Groups", std::move(groups)));
    }
    Menu speakers = target_entries(snap, /*speakers=*/true);
    if (speakers.empty()) speakers.push_back(nothing_found(snap));
    menu.push_back(MenuEntry::submenu("Speakers", std::move(speakers)));
    // No entry at all comes back when no room is listed, so the menu never holds an empty Group
    // Rooms.
    if (auto rooms = group_rooms_submenu(snap)) menu.push_back(std::move(*rooms));
    menu.push_back(favorites_submenu(snap));
    menu.push_back(MenuEntry::separator());
    menu.push_back(volume_submenu(snap, has_active));
    menu.push_back(sleep_timer_submenu(snap.sleep_timer_minutes, has_active));
    menu.push_back(play_mode_submenu(snap.play_modes, has_active));
    menu.push_back(MenuEntry::separator());
    menu.push_back(settings_submenu(snap));
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::action("About Trellin", menu_id(Kind::about)));
    menu.push_back(MenuEntry::quit());
    return menu;
}

}  // namespace trellin::app
