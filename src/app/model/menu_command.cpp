/*
 * Translates menu commands to id strings and back through two tables: fixed words, and prefixes
 * followed by an argument. Both directions read the same tables, so a new kind needs one entry in
 * one of them to work both ways.
 */
#include "app/model/menu_command.h"

#include <array>
#include <utility>

namespace trellin::app {
namespace {

using Kind = MenuCommand::Kind;

// Ids that are a fixed word.
constexpr std::array<std::pair<Kind, std::string_view>, 14> kWords{{
    {Kind::toggle_play_pause, "toggle_play_pause"},
    {Kind::shuffle_favorite, "shuffle_favorite"},
    {Kind::mute, "mute"},
    {Kind::refresh, "refresh"},
    {Kind::about, "about"},
    {Kind::show_speaker_name, "show_speaker_name"},
    {Kind::show_volume, "show_volume"},
    {Kind::invert_scroll, "invert_scroll"},
    {Kind::media_keys, "media_keys"},
    {Kind::launch_at_login, "launch_at_login"},
    {Kind::next_track, "next"},
    {Kind::previous_track, "previous"},
    {Kind::group_all, "group_all"},
    {Kind::ungroup, "ungroup"},
}};

// Ids that are a prefix followed by an argument.
constexpr std::array<std::pair<Kind, std::string_view>, 14> kPrefixes{{
    {Kind::select_target, "target:"},
    {Kind::play_favorite, "favorite:"},
    {Kind::change_volume, "vol:"},
    {Kind::choose_household, "household:"},
    {Kind::group_join, "group_join:"},
    {Kind::group_leave, "group_leave:"},
    {Kind::sleep_timer, "sleep_timer:"},
    {Kind::shuffle, "shuffle:"},
    {Kind::repeat, "repeat:"},
    {Kind::crossfade, "crossfade:"},
    {Kind::room_volume, "room_volume:"},
    {Kind::room_mute, "room_mute:"},
    {Kind::night_sound, "night_sound:"},
    {Kind::speech_enhancement, "speech_enhancement:"},
}};

}  // namespace

std::string menu_id(const MenuCommand& command) {
    for (const auto& [kind, prefix] : kPrefixes) {
        // The argument is appended as it is: select_target with "group:X" gives "target:group:X",
        // and parsing strips only the first prefix, so colons inside the argument survive.
        if (kind == command.kind) return std::string(prefix) + command.argument;
    }
    for (const auto& [kind, word] : kWords) {
        // A fixed word has no room for an argument; one set on such a command is dropped.
        if (kind == command.kind) return std::string(word);
    }
    return {};
}

std::optional<MenuCommand> parse_menu_id(std::string_view id) {
    for (const auto& [kind, prefix] : kPrefixes) {
        // The argument is not checked here, and may be empty: "vol:" parses as change_volume with
        // "".
        if (id.starts_with(prefix)) return MenuCommand{kind, std::string(id.substr(prefix.size()))};
    }
    for (const auto& [kind, word] : kWords) {
        // Words must match whole, so "mute" with anything after it is no command.
        if (id == word) return MenuCommand{kind, {}};
    }
    return std::nullopt;
}

}  // namespace trellin::app
