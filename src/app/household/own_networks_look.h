#pragma once
// When nobody answers the search, neither the remembered nor the added
// speakers: a look at port 1400 across this computer's own private networks
// (sonos/direct_look.h). It runs once per network change and per Refresh
// while nothing is found, never on the back-off's rounds, and on the run
// time's workers; its answers come back to the strand.
#include "app/core/app.h"
#include "app/model/discovery_state.h"
#include "sonos/discovery.h"

#include <boost/asio/awaitable.hpp>

namespace trellin::app {

inline constexpr const char* kFirewallWarning =
    "Speakers answer at port 1400 but not the search: a firewall on this computer may block them";

// Pure. The triggers after which the networks are worth another look.
bool owes_direct_look(SearchTrigger trigger);

// The look, if one is owed (else nothing found): the players it found, with
// their households, to be used as a search's devices. Spends the debt,
// notes whether it found players and logs the firewall warning once a run.
boost::asio::awaitable<sonos::Discovery> look_if_owed(AppHandle app);

}  // namespace trellin::app
