#pragma once
// A topology read from a player (by the poll loop, an announcement or an event)
// becomes the target list when the grouping changed.
#include "app/core/app.h"
#include "sonos/topology.h"

namespace trellin::app {

// Rebuilds the targets from the topology (replace_targets) and, when they
// changed, follows the active target's events anew. True when they changed.
bool apply_topology(AppHandle app, const sonos::Topology& topology);

}  // namespace trellin::app
