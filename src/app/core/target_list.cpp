/*
 * Keeps the target list and the active id in step. A rebuilt list is compared, stored, and only
 * then is the active target's successor sought.
 */
#include "app/core/target_list.h"

#include "app/core/live_state.h"
#include "app/core/view.h"
#include "app/model/targets.h"
#include "log/log.h"

#include <utility>

namespace trellin::app {

// Returns a copy, which stays valid across waits while the list is replaced.
std::optional<Target> get_active_target(App& app) {
    const AppState& state = app.state();
    if (!state.active_target_id) return std::nullopt;
    if (const Target* found = find_target(state.targets, *state.active_target_id)) return *found;
    return std::nullopt;
}

void store_targets(App& app, std::vector<Target> targets) { app.state().targets = std::move(targets); }

bool replace_targets(App& app, std::vector<Target> rebuilt) {
    AppState& state = app.state();
    if (state.targets == rebuilt) return false;

    log::get(kLogTarget)->info("Topology changed, updating targets");
    // Copied because the next step overwrites the list and the successor is found from both.
    std::vector<Target> before = state.targets;
    store_targets(app, std::move(rebuilt));
    if (auto active = state.active_target_id) {
        auto successor = successor_target(before, state.targets, *active);
        // An unchanged id skips switch_target, so what plays is not cleared when only other
        // targets changed.
        if (successor != active) {
            log::get(kLogTarget)->info("The active target {} is now {}", *active, successor.value_or("gone"));
            switch_target(app, successor);
        }
    }
    refresh_view(app);
    return true;
}

}  // namespace trellin::app
