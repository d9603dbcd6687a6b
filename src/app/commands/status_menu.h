#pragma once
// Wires the status item: a left click toggles play/pause, each opening of the
// menu builds it afresh from the shared state, a chosen entry's id goes to
// handle_menu_event.
#include "app/core/app.h"

namespace trellin::app {

// Main thread, once at start-up, after the status item exists.
void init(AppHandle app);

}  // namespace trellin::app
