#pragma once
// The poll loop keeps transport state, volume and grouping in step with
// changes made elsewhere; it polls faster for 20 s after trigger_burst.
#include "app/app.h"
#include "app/live_updates.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace trellin::app {

inline constexpr std::chrono::milliseconds kPollInterval{5000};
inline constexpr std::chrono::milliseconds kBurstPollInterval{1500};
inline constexpr std::chrono::seconds kTopologyCheckPeriod{30};

// Spawns the loop, which runs for the rest of the process.
void start_poll_loop(AppHandle app);

// The interval before the next poll: 1.5 s during a burst, else 5 s.
Clock::duration poll_interval(App& app);

// One iteration after its sleep: the topology check when it is due (updating
// `last_topology_check`), then the active target's transport state and volume.
boost::asio::awaitable<void> poll_once(AppHandle app, Clock::time_point& last_topology_check);

}  // namespace trellin::app
