/*
 * Adds per-room entries to a menu the caller already started. The rooms are walked twice: first
 * for the volume submenus of a group, then for the sound switches of rooms with home-theatre
 * control. Each block brings its own leading separator, so a block with nothing to show leaves no
 * stray line.
 */
#include "app/view/room_sound_menu.h"

#include "app/model/menu_command.h"
#include "app/model/room_command.h"
#include "app/model/volume.h"
#include "app/view/menu_builder.h"

#include <fmt/format.h>

#include <algorithm>

namespace trellin::app {

using platform::Menu;
using platform::MenuEntry;

namespace {

using Kind = MenuCommand::Kind;

// Packs the room's uuid and the requested value into one argument, so equal entries of two rooms
// still get different ids.
std::string room_id(Kind kind, const RoomSound& room, std::string_view what) {
    return menu_id(kind, room_argument(room.uuid, what));
}

MenuEntry room_submenu(const RoomSound& room, bool enabled) {
    Menu entries;
    // Mute, two steps, five presets and two separators make ten; a change to kVolumePresets
    // changes this count.
    entries.reserve(10);
    // A mute state not read yet shows unchecked, and its click asks for "on".
    const bool muted = room.muted.value_or(false);
    entries.push_back(
        MenuEntry::checkbox("Mute", room_id(Kind::room_mute, room, muted ? "off" : "on"), muted, enabled));
    entries.push_back(MenuEntry::separator());
    entries.push_back(
        MenuEntry::action(fmt::format("+ {}%", kVolumeStep), room_id(Kind::room_volume, room, "up"), enabled));
    entries.push_back(
        MenuEntry::action(fmt::format("- {}%", kVolumeStep), room_id(Kind::room_volume, room, "down"), enabled));
    entries.push_back(MenuEntry::separator());
    for (int preset : kVolumePresets) {
        // Checked only on an exact match: at 25 the "25%" entry is marked, at 30 or at an unknown
        // negative volume none is.
        entries.push_back(MenuEntry::radio(fmt::format("{}%", preset),
                                           room_id(Kind::room_volume, room, std::to_string(preset)),
                                           room.volume == preset, enabled));
    }
    // A negative volume is unknown and leaves the bare name; otherwise the title reads like
    // "Kitchen (25%)".
    std::string title = room.volume < 0 ? room.name : fmt::format("{} ({}%)", room.name, room.volume);
    MenuEntry submenu = MenuEntry::submenu(std::move(title), std::move(entries));
    submenu.enabled = enabled;
    return submenu;
}

// A switch whose state is unknown shows unchecked and asks for "on".
MenuEntry switch_entry(std::string title, Kind kind, const RoomSound& room, std::optional<bool> on, bool enabled) {
    const bool checked = on.value_or(false);
    return MenuEntry::checkbox(std::move(title), room_id(kind, room, checked ? "off" : "on"), checked, enabled);
}

}  // namespace

void append_room_sound_entries(Menu& entries, const std::vector<RoomSound>& rooms, bool of_group, bool enabled) {
    // A group's rooms get their submenus even when none has home-theatre control, because the
    // return below comes after this block.
    if (of_group && !rooms.empty()) {
        entries.push_back(MenuEntry::separator());
        for (const auto& room : rooms) entries.push_back(room_submenu(room, enabled));
    }
    // Counted before the loop because the first label already depends on whether a second such
    // room follows.
    const auto theatres = std::ranges::count_if(rooms, [](const RoomSound& r) { return r.ht_control; });
    if (theatres == 0) return;
    entries.push_back(MenuEntry::separator());
    for (const auto& room : rooms) {
        if (!room.ht_control) continue;
        // With two of them, each says whose it is.
        const std::string whose = theatres > 1 ? fmt::format(" ({})", room.name) : std::string();
        entries.push_back(switch_entry("Night Sound" + whose, Kind::night_sound, room, room.night_sound, enabled));
        entries.push_back(switch_entry("Speech Enhancement" + whose, Kind::speech_enhancement, room,
                                       room.speech_enhancement, enabled));
    }
}

}  // namespace trellin::app
