/*
 * Translates repeat settings to loop statuses and back, and writes the play modes into a Now
 * Playing entry. The two mappings are inverses, so a value survives the round trip.
 */
#include "app/view/now_playing_modes.h"

namespace trellin::app {

sonos::Repeat repeat_for(platform::LoopStatus loop) {
    switch (loop) {
    case platform::LoopStatus::none: return sonos::Repeat::off;
    case platform::LoopStatus::playlist: return sonos::Repeat::all;
    case platform::LoopStatus::track: return sonos::Repeat::one;
    }
    // Reached only by a value outside the named enumerators, which counts as off.
    return sonos::Repeat::off;
}

platform::LoopStatus loop_status_for(sonos::Repeat repeat) {
    switch (repeat) {
    case sonos::Repeat::off: return platform::LoopStatus::none;
    case sonos::Repeat::all: return platform::LoopStatus::playlist;
    case sonos::Repeat::one: return platform::LoopStatus::track;
    }
    return platform::LoopStatus::none;
}

void show_play_modes(platform::NowPlaying& now_playing, const PlayModesShown& shown, bool has_active) {
    // Cleared before the early return, so that an entry filled earlier cannot keep modes that no
    // longer apply.
    now_playing.shuffle.reset();
    now_playing.loop.reset();
    if (!has_active || !shown.from_queue || !shown.mode) return;
    now_playing.shuffle = shown.mode->shuffle;
    now_playing.loop = loop_status_for(shown.mode->repeat);
}

}  // namespace trellin::app
