#pragma once
// Menu item ids and what they ask for. The ids are the program's stable
// vocabulary ("toggle_play_pause", "target:{id}", "vol:{rest}", ...); this is
// the one place that writes and reads them.
#include <optional>
#include <string>
#include <string_view>

namespace trellin::app {

struct MenuCommand {
    enum class Kind {
        toggle_play_pause,
        select_target,  // argument: the target id
        play_favorite,  // argument: the favorite id
        shuffle_favorite,
        change_volume,  // argument: "up", "down" or a number (see requested_volume)
        mute,
        refresh,
        about,
        show_speaker_name,
        show_volume,
        invert_scroll,
        media_keys,
        launch_at_login,
        next_track,
        previous_track,
        choose_household,  // argument: the household id
        group_join,        // argument: the room's uuid; it joins the active target's group
        group_leave,       // argument: the room's uuid; it leaves its group
        group_all,         // every room joins the active target's group
        ungroup,           // every member of the active target's group plays alone
        sleep_timer,       // argument: "off" or the minutes ("15", ..., "120")
        shuffle,           // argument: "on" or "off"
        repeat,            // argument: "all", "one" or "off"
        crossfade,         // argument: "on" or "off"
        // One room of the active target as its own player; argument
        // "<uuid>:<what>" (room_command.h).
        room_volume,         // what: "up", "down" or a preset
        room_mute,           // what: "on" or "off"
        night_sound,         // what: "on" or "off"
        speech_enhancement,  // what: "on" or "off"
    };

    Kind kind;
    std::string argument;

    bool operator==(const MenuCommand&) const = default;
};

// The id a menu entry carries for the command.
std::string menu_id(const MenuCommand& command);
inline std::string menu_id(MenuCommand::Kind kind, std::string argument = {}) {
    return menu_id(MenuCommand{kind, std::move(argument)});
}

// The command an id names; nullopt for an id the program never hands out.
std::optional<MenuCommand> parse_menu_id(std::string_view id);

}  // namespace trellin::app
