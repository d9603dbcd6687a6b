#pragma once
// The one shared state record: every field behind its own mutex.
#include "app/discovery_state.h"
#include "app/event_state.h"
#include "app/guarded.h"
#include "app/target.h"
#include "app/track_info.h"
#include "app/tray_images.h"
#include "app/volume.h"
#include "common/clock.h"
#include "config/settings.h"
#include "platform/shell.h"
#include "sonos/favorites.h"
#include "sonos/playback.h"

#include "sonos/ssdp_listener.h"

#include <atomic>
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
    explicit AppState(const config::AppConfig& loaded)
        : config(LockRank::config, loaded),
          active_target_id(LockRank::active_target_id, loaded.default_target_id) {}

    Guarded<config::AppConfig> config;
    Guarded<std::optional<std::string>> active_target_id;
    // Bumped at every change of active_target_id, under its lock; read
    // without a lock by the writers of the target's fields (live_state.h).
    std::atomic<std::uint64_t> target_generation{0};
    Guarded<std::vector<Target>> targets{LockRank::targets};  // sorted by name
    Guarded<std::vector<sonos::Favorite>> favorites{LockRank::favorites};
    Guarded<sonos::TransportState> transport_state{LockRank::transport_state, sonos::TransportState::unknown};
    Guarded<std::optional<Transition>> transition{LockRank::transition};
    Guarded<std::int32_t> volume{LockRank::volume, -1};  // negative: unknown
    Guarded<std::optional<Clock::time_point>> burst_until{LockRank::burst_until};
    Guarded<std::optional<Clock::time_point>> volume_display_until{LockRank::volume_display_until};
    Guarded<std::uint64_t> scroll_generation{LockRank::scroll_generation, 0};
    Guarded<VolumeSends> volume_sends{LockRank::volume_sends};
    Guarded<bool> muted{LockRank::muted, false};
    // Players that answered discovery but refuse control (UPnP turned off),
    // as the last discovery counted them.
    Guarded<unsigned> refusing_players{LockRank::refusing_players, 0};
    // What the active target plays, as last read or told by an event.
    Guarded<PlayingTrack> playing_track{LockRank::playing_track};
    // How far into its track the active target was, as last read.
    Guarded<std::optional<ElapsedReading>> elapsed{LockRank::elapsed};
    // The active target's event subscriptions.
    Guarded<EventState> event_subscriptions{LockRank::event_subscriptions};
    // When and why the household is searched for (discovery_schedule.h).
    Guarded<DiscoverySchedule> discovery{LockRank::discovery};
    // The households that answered, the remembered choice, the current one.
    Guarded<Households> households{LockRank::households};
    // The chosen household's players as last found (speaker_cache.h).
    Guarded<std::vector<RememberedSpeaker>> remembered{LockRank::remembered};
    // The announcement listener, once started.
    Guarded<std::shared_ptr<sonos::SsdpListener>> announcements{LockRank::announcements};
};

}  // namespace trellin::app
