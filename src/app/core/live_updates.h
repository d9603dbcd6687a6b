#pragma once
// How fresh the shared state is kept: a burst of fast polls after the user
// acts, and whether the active target's events are coming in.
#include "app/core/app.h"
#include "app/model/target.h"

#include <chrono>

namespace trellin::app {

inline constexpr std::chrono::seconds kBurstLength{20};

// Any thread: poll fast for the next 20 s.
void trigger_burst(App& app);
bool burst_active(App& app);

// True once the target's AVTransport subscription has delivered an event:
// the poll loop then leaves the track to the events.
bool events_live(App& app, const Target& target);

// True while every subscription of the target is live: granted, its first
// event taken, and not overdue for renewal. The poll loop then polls slowly.
bool all_events_live(App& app, const Target& target);
// True while the target's ZoneGroupTopology subscription is live: the
// grouping is told, not read.
bool topology_events_live(App& app, const Target& target);

}  // namespace trellin::app
