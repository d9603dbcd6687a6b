#pragma once
// Discovery of the household: devices, the household to use, its grouping,
// targets, the active target's state. Runs at start-up, on Refresh and
// whenever the schedule (discovery_schedule.h) searches again.
#include "app/core/app.h"
#include "app/model/discovery_state.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace trellin::app {

inline constexpr std::chrono::milliseconds kDiscoveryWindow{2000};

// One search and everything it updates. A search that cannot be sent (no
// network: "Network is unreachable") is logged and counts as finding nothing;
// when multicast finds nothing, the remembered players are asked directly;
// the added speakers are asked every time; when still nobody answers, the
// computer's own networks are looked at, if a look is owed
// (own_networks_look.h). When nobody answers, the targets and the active
// target are kept. True when players answered and the targets are not empty.
boost::asio::awaitable<bool> discover_household(AppHandle app, SearchTrigger trigger);

// Before the first search: the remembered rooms in the menu at once, the
// household choice read, and the active target's state read once it proves
// to be where it was.
void show_remembered_speakers(AppHandle app);

}  // namespace trellin::app
