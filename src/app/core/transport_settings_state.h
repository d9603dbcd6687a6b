#pragma once
// The one writer of the active target's transport settings (AppState's
// transport_settings): its coordinator's sleep timer, play mode, crossfade,
// and whether it plays its queue. Like the stores of live_state.h, each
// drops a value whose stamp is not the current choice's.
#include "app/core/app.h"
#include "app/core/live_state.h"
#include "sonos/playback.h"

namespace trellin::app {

// Forgets what was known of the old target (switch_target).
void forget_transport_settings(App& app);

// A reading asked for at `asked` (the program's clock). While the timer runs,
// the menu's title counts down from it, repainted at each whole minute.
void store_sleep_timer(AppHandle app, TargetStamp stamp, const sonos::SleepTimer& timer, Clock::time_point asked);
// Each returns whether the value changed (and so the view was refreshed).
bool store_play_mode(App& app, TargetStamp stamp, sonos::PlayMode mode);
bool store_crossfade(App& app, TargetStamp stamp, bool crossfade);
bool store_plays_from_queue(App& app, TargetStamp stamp, bool from_queue);

}  // namespace trellin::app
