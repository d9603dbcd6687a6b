/*
 * Falls back to asking port 1400 across the computer's own networks after a search that found
 * nobody, and hands back what it finds as a discovery like a search's own. A debt in the shared
 * discovery state decides whether a call does any work, and the trigger test names the searches
 * that justify one.
 */
#include "app/household/own_networks_look.h"

#include "log/log.h"
#include "sonos/direct_look.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace trellin::app {

bool owes_direct_look(SearchTrigger trigger) {
    return trigger == SearchTrigger::refresh || trigger == SearchTrigger::network_changed;
}

boost::asio::awaitable<sonos::Discovery> look_if_owed(AppHandle app) {
    auto log = log::get(kLogTarget);
    DirectLookState& look = app->state().discovery.direct_look;
    if (!look.owed) co_return sonos::Discovery{};
    // Cleared before the first suspension, so a second call made while this look is running finds
    // nothing owed.
    look.owed = false;
    ++look.looks;

    log->info("Nobody answered the search; asking port 1400 on this computer's networks");
    const DirectLookFunction& chosen = app->direct_look();
    auto task = chosen ? chosen() : sonos::look_on_own_networks();
    // Hundreds of connections: their steps run on the workers, not the strand.
    sonos::DirectLook found =
        co_await boost::asio::co_spawn(app->runtime().executor(), std::move(task), boost::asio::use_awaitable);

    DirectLookState& after = app->state().discovery.direct_look;
    after.found_players = !found.found.devices.empty();
    log->info("Asked {} addresses at port 1400: {} answered, {} players", found.addresses_asked, found.answered,
              found.found.devices.size());
    if (after.found_players && !after.warned) {
        after.warned = true;
        log->warn("{}", kFirewallWarning);
    }
    co_return std::move(found.found);
}

}  // namespace trellin::app
