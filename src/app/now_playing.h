#pragma once
// The system's Now Playing entry follows the active target's transport state.
#include "app/app.h"
#include "platform/shell.h"

#include <string_view>

namespace trellin::app {

// Pure: "PLAYING" -> playing at rate 1.0, "PAUSED_PLAYBACK" -> paused, every
// other state -> unknown; rate 0.0 unless playing; title always "Sonos".
platform::NowPlaying now_playing_for(sonos::TransportState transport_state);

// Any thread.
void update_now_playing(App& app);

}  // namespace trellin::app
