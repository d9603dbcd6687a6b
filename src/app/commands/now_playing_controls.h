#pragma once
// What a media client may ask of the Now Playing entry beyond the media keys:
// its volume slider sets the active target's volume, its shuffle and loop
// controls the play mode.
#include "app/core/app.h"

namespace trellin::app {

// Wires the shell's volume and play mode requests to the active target. Main thread, once
// at start-up.
void setup_now_playing(AppHandle app);

}  // namespace trellin::app
