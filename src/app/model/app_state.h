#pragma once
// The core's state, as plain data. It is read and written on the core's
// strand only (App::state() checks that in Debug builds), so no field needs
// a lock. Each field names its writer.
#include "app/model/discovery_state.h"
#include "app/model/event_state.h"
#include "app/model/room_sound.h"
#include "app/model/target.h"
#include "app/model/track_info.h"
#include "app/model/transport_settings.h"
#include "app/model/tray_images.h"
#include "app/model/volume.h"
#include "common/clock.h"
#include "config/settings.h"
#include "platform/shell.h"
#include "sonos/favorites.h"
#include "sonos/playback.h"

#include "sonos/ssdp_listener.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trellin::app {

// A TRANSITIONING that has not lasted long: the icon and Now Playing still
// show the state before it, until `until`.
struct Transition {
    sonos::TransportState shown = sonos::TransportState::unknown;
    Clock::time_point until{};
};

struct AppState {
    explicit AppState(const config::AppConfig& loaded) : config(loaded), active_target_id(loaded.default_target_id) {}

    // Written by App::update_settings.
    config::AppConfig config;
    // Written by switch_target and complete_active_target_id (live_state.h).
    std::optional<std::string> active_target_id;
    // Bumped by switch_target at every change of active_target_id; the
    // writers of the target's fields compare it after each wait.
    std::uint64_t target_generation = 0;
    // Sorted by name. Written by store_targets (targets.h).
    std::vector<Target> targets;

    // What the active target is doing. Written by the store_* functions of
    // live_state.h, each checking the stamp of the target it belongs to.
    std::vector<sonos::Favorite> favorites;
    sonos::TransportState transport_state = sonos::TransportState::unknown;
    std::optional<Transition> transition;
    std::int32_t volume = -1;  // negative: unknown
    bool muted = false;
    // What the active target plays, as last read or told by an event.
    PlayingTrack playing_track;
    // How far into its track the active target was, as last read.
    std::optional<ElapsedReading> elapsed;
    // While set, the user's own volume is shown and reads do not replace it.
    std::optional<Clock::time_point> volume_display_until;
    // Its coordinator's sleep timer, play mode and crossfade, and whether it
    // plays its queue. Written by the store_* functions of
    // core/transport_settings_state.h; cleared by switch_target.
    TransportSettings transport_settings;
    // The active target's rooms, each as its own player, in the group's
    // order. Written by store_rooms and store_room_reading (core/room_sounds.h);
    // cleared by switch_target.
    std::vector<RoomSound> rooms;

    // Written by trigger_burst (live_updates.h).
    std::optional<Clock::time_point> burst_until;
    // The wheel's and the menu's volume changes (scroll_volume, volume_sender).
    std::uint64_t scroll_generation = 0;
    VolumeSends volume_sends;

    // Finding the household, written by the discovery tasks
    // (app/discovery): players that answered but refuse control (UPnP
    // turned off) as the last search counted them; when and why the
    // household is searched for; the households that answered, the
    // remembered choice, the current one; the chosen household's players
    // as last found; the announcement listener, once started.
    unsigned refusing_players = 0;
    DiscoverySchedule discovery;
    Households households;
    std::vector<RememberedSpeaker> remembered;
    std::optional<RememberedTopology> remembered_topology;  // how they formed rooms, when known
    std::shared_ptr<sonos::SsdpListener> announcements;

    // The desktop's record of Launch at Login as last asked (an outer empty:
    // not asked since it last changed). Asked for by take_view_snapshot at
    // most once per change, since asking may cost a call to the system;
    // forgotten by forget_login_item (core/view.h) when it changes.
    std::optional<std::optional<platform::LoginItemStatus>> login_item;

    // The active target's event subscriptions (sync/event_subscriptions.h).
    EventState event_subscriptions;
};

}  // namespace trellin::app
