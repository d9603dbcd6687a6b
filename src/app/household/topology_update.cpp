/*
 * Turns a topology into targets and starts the follow-up work only when the list really changed,
 * so hearing the same grouping again costs nothing more.
 */
#include "app/household/topology_update.h"

#include "app/core/target_list.h"
#include "app/household/event_subscriptions.h"
#include "app/household/room_sounds.h"
#include "app/model/targets.h"

namespace trellin::app {

bool apply_topology(AppHandle app, const sonos::Topology& topology) {
    // No devices are passed: the rooms come from the topology alone.
    if (!replace_targets(*app, build_targets({}, topology))) return false;
    follow_room_changes(app);
    spawn_follow_target_events(app);
    return true;
}

}  // namespace trellin::app
