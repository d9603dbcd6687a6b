/*
 * Builds the Play Mode submenu from the modes last read. Each checkbox carries the command for the
 * opposite of what it shows, so the handler of a click needs no knowledge of the state the menu
 * was drawn from.
 */
#include "app/view/play_mode_menu.h"

#include "app/model/menu_command.h"
#include "app/model/transport_settings.h"

namespace trellin::app {

platform::MenuEntry play_mode_submenu(const PlayModesShown& shown, bool has_active) {
    using platform::MenuEntry;
    using Kind = MenuCommand::Kind;
    using sonos::Repeat;
    const bool enabled = has_active && shown.from_queue;
    // Modes not read yet fall back to a default PlayMode, and crossfade to off.
    const sonos::PlayMode mode = shown.mode.value_or(sonos::PlayMode{});
    const bool crossfade = shown.crossfade.value_or(false);
    // A checked entry turns its mode off; "Repeat" and "Repeat One" are one
    // setting, so turning one on turns the other off.
    auto repeat_entry = [&](const char* title, Repeat repeat) {
        const bool checked = mode.repeat == repeat;
        // With repeat at all, "Repeat" is checked and its id asks for off, while "Repeat One" is
        // unchecked and asks for one.
        const Repeat click = checked ? Repeat::off : repeat;
        return MenuEntry::checkbox(title, menu_id(Kind::repeat, std::string(repeat_argument(click))), checked, enabled);
    };
    platform::Menu entries;
    entries.push_back(
        MenuEntry::checkbox("Shuffle", menu_id(Kind::shuffle, mode.shuffle ? "off" : "on"), mode.shuffle, enabled));
    entries.push_back(repeat_entry("Repeat", Repeat::all));
    entries.push_back(repeat_entry("Repeat One", Repeat::one));
    entries.push_back(
        MenuEntry::checkbox("Crossfade", menu_id(Kind::crossfade, crossfade ? "off" : "on"), crossfade, enabled));
    MenuEntry submenu = MenuEntry::submenu("Play Mode", std::move(entries));
    // The submenu itself is disabled too, not just its entries.
    submenu.enabled = enabled;
    return submenu;
}

}  // namespace trellin::app
