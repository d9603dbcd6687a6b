#pragma once
// The status menu: what it shows of the core's state, and the pure layout
// built from it. Every shell renders the resulting model.
#include "app/model/app_state.h"
#include "app/model/room_sound.h"
#include "app/view/play_mode_menu.h"
#include "config/settings.h"
#include "platform/menu_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trellin::app {

inline constexpr const char* kUpnpOffAdvice =
    "UPnP is off: turn it on in the Sonos app (Account > Privacy & Security > UPnP)";
inline constexpr const char* kFirewallAdvice = "A firewall on this computer blocks the speakers' answers";
inline constexpr int kVolumePresets[] = {10, 25, 50, 75, 100};

struct MenuSnapshot {
    struct TargetEntry {
        std::string name;
        std::string id;
        bool is_speaker = true;
        std::string room_uuid;         // a speaker's own room; empty for a group
        std::string coordinator_uuid;  // whom it plays with
    };
    struct FavoriteEntry {
        std::string id;
        std::string title;
    };

    struct HouseholdChoice {
        std::string id;
        std::string label;
    };

    std::vector<TargetEntry> targets;
    // Listed only when more than one household answered.
    std::vector<HouseholdChoice> households;
    std::string current_household;
    std::optional<std::string> active_target_id;
    std::vector<FavoriteEntry> favorites;
    config::AppConfig config;
    std::int32_t volume = -1;
    sonos::TransportState transport_state = sonos::TransportState::unknown;
    unsigned refusing_players = 0;
    // The search got no answer but a look at port 1400 found players.
    bool firewall_suspected = false;
    bool muted = false;
    std::string now_playing;  // the one-line description; empty: nothing loaded
    bool can_next = false;
    bool can_previous = false;
    // The sleep timer's minutes left (nothing while none runs), and the play modes.
    std::optional<int> sleep_timer_minutes;
    PlayModesShown play_modes;
    // The desktop's own record of Launch at Login, where it keeps one
    // (Shell::launch_at_login_status); else the setting is shown.
    std::optional<platform::LoginItemStatus> login_item;
    // The active target's rooms as players, and whether they form a group.
    std::vector<RoomSound> rooms;
    bool target_is_group = false;
};

// Launch at Login as the menu shows it: checked, and titled
// "Launch at Login (Needs Approval)" while the desktop waits for the user.
struct LaunchAtLoginShown {
    bool checked = false;
    bool needs_approval = false;
};
LaunchAtLoginShown launch_at_login_shown(bool setting, std::optional<platform::LoginItemStatus> login_item);

// Pure.
platform::Menu build_menu(const MenuSnapshot& snapshot);

}  // namespace trellin::app
