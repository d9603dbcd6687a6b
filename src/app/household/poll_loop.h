#pragma once
// The poll loop keeps transport state, volume and grouping in step with
// changes made elsewhere; it polls faster for 20 s after trigger_burst, and
// slower while the active target's events are all live.
#include "app/core/app.h"
#include "app/core/live_updates.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace trellin::app {

inline constexpr std::chrono::milliseconds kPollInterval{5000};
inline constexpr std::chrono::milliseconds kBurstPollInterval{1500};
inline constexpr std::chrono::seconds kTopologyCheckPeriod{30};
// While every subscription of the active target is live, its state is told
// by events and the steady poll only checks on it this often.
inline constexpr std::chrono::seconds kEventsLivePollPeriod{30};

// Spawns the loop, which runs for the rest of the process.
void start_poll_loop(AppHandle app);

// The loop wakes at this interval: 1.5 s during a burst, else 5 s. Each
// wake renews the subscriptions that are due and decides whether to read.
Clock::duration poll_interval(App& app);

// What the loop remembers between wakes.
struct PollSchedule {
    Clock::time_point last_topology_check{};
    Clock::time_point last_reads{};
    bool last_reads_ok = false;  // a failed read polls at full rate
    // The sleep timer, play mode and crossfade, read while no AVTransport
    // event tells their changes.
    Clock::time_point last_settings_read{};
};

// One wake after its sleep: the topology check when it is due and the
// grouping is not told by events, the subscriptions' upkeep, then the active
// target's transport state and volume, unless its events are all live and
// the last reads, which worked, are less than 30 s old (outside a burst);
// without the target's events, its sleep timer and play modes every 30 s.
boost::asio::awaitable<void> poll_once(AppHandle app, PollSchedule& schedule);

}  // namespace trellin::app
