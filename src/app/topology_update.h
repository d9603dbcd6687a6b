#pragma once
// A topology read from a player (by the poll loop or told by an event)
// becomes the target list when the grouping changed.
#include "app/app.h"
#include "sonos/topology.h"

namespace trellin::app {

// Rebuilds the targets from the topology; when they differ from the stored
// ones, logs "Topology changed, updating targets", stores them, clears an
// active target id that is gone, updates the icon, and follows the active
// target's events anew. Returns whether the targets changed.
bool apply_topology(AppHandle app, const sonos::Topology& topology);

}  // namespace trellin::app
