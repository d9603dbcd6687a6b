#pragma once
// The play modes as a media client sees them (MPRIS Shuffle and LoopStatus).
#include "app/view/play_mode_menu.h"
#include "platform/shell.h"

namespace trellin::app {

// Pure: shuffle and the loop status while the modes are known, apply (the
// queue plays) and a target is active; else nothing, and a media client
// cannot change them.
void show_play_modes(platform::NowPlaying& now_playing, const PlayModesShown& shown, bool has_active);

// Pure: the repeat a loop status asks for, and back.
sonos::Repeat repeat_for(platform::LoopStatus loop);
platform::LoopStatus loop_status_for(sonos::Repeat repeat);

}  // namespace trellin::app
