/*
 * Searches for devices, turns them and their grouping into targets, then reads the state of the
 * stored active target. Each result goes into the shared state before the next step, so the tray
 * and now-playing updates at the end work from what was just stored.
 */
#include "app/startup_discovery.h"

#include "app/now_playing.h"
#include "app/target_state.h"
#include "app/targets.h"
#include "app/tray.h"
#include "log/log.h"
#include "sonos/discovery.h"
#include "sonos/favorites.h"
#include "sonos/playback.h"
#include "sonos/topology.h"

namespace trellin::app {
boost::asio::awaitable<Result<>> async_init(AppHandle app) {
    auto log = log::get(kLogTarget);
    AppState& state = app->state();

    log->info("Starting device discovery...");
    auto discovery = co_await request(sonos::discover_devices(kDiscoveryWindow));
    if (!discovery) co_return std::unexpected(discovery.error());
    log->info("Found {} devices", discovery->devices.size());

    const auto refusing = static_cast<unsigned>(discovery->refusing_players);
    state.refusing_players.set(refusing);
    if (refusing > 0) {
        log->warn("{} speakers refuse control: turn on UPnP in the Sonos app "
                  "(Account > Privacy & Security > UPnP)",
                  refusing);
    }

    // Stays empty when no device answered; build_targets then gets an empty list and no grouping.
    std::optional<sonos::Topology> topology;
    if (!discovery->devices.empty()) {
        topology = co_await request(sonos::find_topology(discovery->devices));
    }
    auto targets = build_targets(discovery->devices, topology);
    state.targets.set(targets);

    if (auto stored = state.active_target_id.copy()) {
        ResolvedTarget resolved = resolve_active_target(targets, *stored);
        // Resolving may settle on another id than the stored one, and it is written back only
        // then. The state is read for the resolved target, or skipped when there is none.
        if (resolved.active_target_id != stored) state.active_target_id.set(resolved.active_target_id);
        if (resolved.target) co_await read_target_state(app, *resolved.target, ReadFailures::silent);
    }

    update_tray_icon(*app);
    update_tray_title(*app);
    update_now_playing(*app);
    co_return Result<>{};
}

}  // namespace trellin::app
