#pragma once
// Reading the active target's sleep timer, play mode and crossfade from its
// coordinator, and what the coordinator's AVTransport events say of them.
#include "app/core/app.h"
#include "app/core/live_state.h"
#include "app/household/target_state.h"
#include "app/model/target.h"
#include "sonos/event_changes.h"

#include <boost/asio/awaitable.hpp>

namespace trellin::app {

// Sleep timer, play mode and crossfade, each stored when its read succeeds;
// a failed read keeps the old value and, with `warn`, is logged.
boost::asio::awaitable<void> read_transport_settings(AppHandle app, Target target, TargetStamp stamp,
                                                     ReadFailures failures);
boost::asio::awaitable<void> read_sleep_timer(AppHandle app, Target target, TargetStamp stamp, ReadFailures failures);

// An AVTransport event's share: its play mode and crossfade are stored, the
// source tells whether the queue plays, and another sleep timer generation
// than the one known has the timer read again.
void apply_transport_settings(AppHandle app, TargetStamp stamp, const Target& target,
                              const sonos::TransportChange& change);

}  // namespace trellin::app
