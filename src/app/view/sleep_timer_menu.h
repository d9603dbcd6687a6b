#pragma once
// The Sleep Timer submenu: Off while no timer runs, or the minutes left in
// its title, and the durations to start one with.
#include "platform/menu_model.h"

#include <optional>

namespace trellin::app {

// Pure. `minutes_left`: nothing while no timer runs. Disabled (the submenu
// and its entries) without an active target.
platform::MenuEntry sleep_timer_submenu(std::optional<int> minutes_left, bool has_active);

}  // namespace trellin::app
