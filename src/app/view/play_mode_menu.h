#pragma once
// The Play Mode submenu: Shuffle, Repeat, Repeat One and Crossfade as
// checkboxes, each id naming what a click asks for.
#include "platform/menu_model.h"
#include "sonos/play_mode.h"

#include <optional>

namespace trellin::app {

// What the submenu shows of the active target's coordinator.
struct PlayModesShown {
    std::optional<sonos::PlayMode> mode;  // nothing until read
    std::optional<bool> crossfade;        // nothing until read
    bool from_queue = false;              // the modes apply to the queue only
    bool operator==(const PlayModesShown&) const = default;
};

// Pure. Enabled only with an active target that plays its queue; a mode not
// known yet shows unchecked.
platform::MenuEntry play_mode_submenu(const PlayModesShown& shown, bool has_active);

}  // namespace trellin::app
