#pragma once
// The core's target list and the active target in it.
#include "app/core/app.h"
#include "app/model/target.h"

#include <optional>
#include <vector>

namespace trellin::app {

// A copy of the target whose id equals active_target_id exactly, if any.
std::optional<Target> get_active_target(App& app);

// The one writer of the target list (sorted by name). The view follows at
// the caller's next refresh.
void store_targets(App& app, std::vector<Target> targets);

// Replaces the target list when it differs from `rebuilt`: logs "Topology
// changed, updating targets", moves the active target to its successor
// (successor_target), refreshes the view. True when it changed.
bool replace_targets(App& app, std::vector<Target> rebuilt);

}  // namespace trellin::app
