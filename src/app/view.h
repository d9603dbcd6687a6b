#pragma once
// The one view of the shared state: icon, title, tooltip, menu and Now
// Playing are all derived from one snapshot, by one function.
#include "app/app.h"
#include "app/track_info.h"
#include "sonos/playback.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trellin::app {

struct ViewSnapshot {
    sonos::TransportState transport_state = sonos::TransportState::unknown;
    // What the icon and Now Playing show: the state before a short transition.
    sonos::TransportState shown_state = sonos::TransportState::unknown;
    bool has_active_target = false;
    bool has_targets = false;
    std::optional<std::string> target_name;  // the active target's, if listed
    bool show_speaker_name = false;
    bool show_volume = false;
    std::int32_t volume = -1;
    bool volume_display_active = false;  // the user's own change, less than 3 s ago
    PlayingTrack track;
    std::optional<platform::TrackPosition> position;  // of `track`, once read
};

// One lock at a time.
ViewSnapshot take_view_snapshot(App& app);

// Any thread: the icon, the title (set even when unchanged), the menu and
// Now Playing (published only when it changed), from one snapshot. Every
// writer of a shown field calls this, and nothing else of the display.
void refresh_view(App& app);

}  // namespace trellin::app
