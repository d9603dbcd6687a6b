/*
 * Rebuilds the targets from a topology and compares them with the stored list first, so an
 * unchanged grouping ends the call before anything is logged, stored or spawned.
 */
#include "app/topology_update.h"

#include "app/event_subscriptions.h"
#include "app/targets.h"
#include "app/tray.h"
#include "log/log.h"

namespace trellin::app {

bool apply_topology(AppHandle app, const sonos::Topology& topology) {
    AppState& state = app->state();
    auto rebuilt = build_targets({}, topology);
    if (state.targets.with([&](const auto& current) { return current == rebuilt; })) return false;

    log::get(kLogTarget)->info("Topology changed, updating targets");
    state.targets.set(std::move(rebuilt));
    if (auto active = state.active_target_id.copy()) {
        // The stored list is already the new one here, so the active id survives only if a rebuilt
        // target has exactly that id.
        bool still_there =
            state.targets.with([&](const auto& targets) { return find_target(targets, *active) != nullptr; });
        if (!still_there) state.active_target_id.set(std::nullopt);
    }
    update_tray_icon(*app);
    spawn_follow_target_events(app);
    return true;
}

}  // namespace trellin::app
