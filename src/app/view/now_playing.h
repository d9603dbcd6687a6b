#pragma once
// The system's Now Playing entry (MPRIS on Linux) and the status item's
// tooltip follow the active target: its transport state, its track, its
// volume and what its source allows.
#include "app/model/track_info.h"
#include "platform/shell.h"
#include "sonos/playback.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trellin::app {

// Pure: "PLAYING" -> playing at rate 1.0, "PAUSED_PLAYBACK" -> paused, every
// other state -> unknown; rate 0.0 unless playing; title "Sonos".
platform::NowPlaying now_playing_for(sonos::TransportState transport_state);

// Pure: the whole entry. The title stays "Sonos" while no track is known.
platform::NowPlaying now_playing_for(sonos::TransportState transport_state, const PlayingTrack& track,
                                     std::int32_t volume, const std::optional<std::string>& target_name,
                                     const std::optional<platform::TrackPosition>& position = std::nullopt);

}  // namespace trellin::app
