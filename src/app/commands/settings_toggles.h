#pragma once
// The five on/off settings of the Settings submenu. Each flips its field,
// saves the settings and makes the change take effect; none fails.
#include "app/core/app.h"

namespace trellin::app {

void handle_toggle_speaker_name(App& app);
void handle_toggle_show_volume(App& app);
void handle_toggle_invert_scroll(App& app);
void handle_toggle_media_keys(App& app);
void handle_toggle_autostart(App& app);

}  // namespace trellin::app
