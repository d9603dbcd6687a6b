/*
 * Builds the Sleep Timer submenu as radio entries: Off, a separator, then one entry per preset
 * duration. The remaining time appears only in the submenu's title, and each entry's id carries
 * "off" or its number of minutes.
 */
#include "app/view/sleep_timer_menu.h"

#include "app/model/menu_command.h"
#include "app/model/transport_settings.h"

#include <fmt/format.h>

#include <string>

namespace trellin::app {
namespace {

// Whole hours are named as hours: 60 gives "1 Hour", 120 gives "2 Hours", but 90 stays "90
// Minutes".
std::string duration_title(int minutes) {
    if (minutes % 60 != 0) return fmt::format("{} Minutes", minutes);
    const int hours = minutes / 60;
    return hours == 1 ? std::string("1 Hour") : fmt::format("{} Hours", hours);
}

}  // namespace

platform::MenuEntry sleep_timer_submenu(std::optional<int> minutes_left, bool has_active) {
    using platform::MenuEntry;
    using Kind = MenuCommand::Kind;
    platform::Menu entries;
    // Marked by the absence of a value, not by zero: a timer with 0 minutes left still counts as
    // running.
    entries.push_back(MenuEntry::radio("Off", menu_id(Kind::sleep_timer, "off"), !minutes_left, has_active));
    entries.push_back(MenuEntry::separator());
    for (int minutes : kSleepTimerPresets) {
        // While a timer runs it is none of these: the title tells what is left.
        entries.push_back(MenuEntry::radio(duration_title(minutes), menu_id(Kind::sleep_timer, std::to_string(minutes)),
                                           false, has_active));
    }
    MenuEntry submenu = MenuEntry::submenu(
        minutes_left ? fmt::format("Sleep Timer ({} min)", *minutes_left) : std::string("Sleep Timer"),
        std::move(entries));
    submenu.enabled = has_active;
    return submenu;
}

}  // namespace trellin::app
