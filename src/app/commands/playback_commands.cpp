/*
 * Toggles playback and sets the volume of the active target. The toggle picks its request from the
 * stored transport state and stores the new state only after the coordinator has accepted it. The
 * volume path works the other way round, storing the wanted value first and sending it to the
 * members afterwards.
 */
#include "app/commands/playback_commands.h"

#include "app/commands/volume_sender.h"
#include "app/core/live_state.h"
#include "app/core/live_updates.h"
#include "app/core/target_list.h"
#include "app/core/view.h"
#include "app/model/targets.h"
#include "app/model/volume.h"
#include "log/log.h"
#include "sonos/faults.h"
#include "sonos/playback.h"

#include <string>

namespace trellin::app {
boost::asio::awaitable<void> refresh_title_after_hold(AppHandle app) {
    co_await app->sleep(kVolumeDisplayHold);
    refresh_view(*app);
}

boost::asio::awaitable<Result<>> toggle_play_pause(AppHandle app) {
    auto active = active_target_for_reads(*app);
    if (!active) co_return Result<>{};
    const Target& target = active->target;
    AppState& state = app->state();
    if (state.transport_state == sonos::TransportState::playing) {
        if (auto paused = co_await sonos::pause(app->http(), target.coordinator_ip); !paused) {
            co_return std::unexpected(paused.error());
        }
        store_transport_state(app, active->stamp, sonos::TransportState::paused_playback);
    } else {
        if (auto played = co_await sonos::play(app->http(), target.coordinator_ip); !played) {
            if (sonos::is_transition_not_available(played.error())) {
                log::get(kLogTarget)->debug("Cannot resume: no media loaded (UPnP 701)");
                // Leaves before the store and the burst, so the stored state remains as it was.
                co_return Result<>{};
            }
            co_return std::unexpected(played.error());
        }
        store_transport_state(app, active->stamp, sonos::TransportState::playing);
    }
    trigger_burst(*app);
    co_return Result<>{};
}

boost::asio::awaitable<Result<>> handle_volume_change(AppHandle app, std::int32_t requested) {
    log::get(kLogTarget)->info("[volume] changing to {}", requested);
    auto target = get_active_target(*app);
    if (!target) co_return Result<>{};
    const std::int32_t volume = clamp_volume(requested);
    // Stored ahead of the request, so the state has the new volume without waiting for the
    // network; a request for 130 is stored and sent as 100. The title refresh is a separate task,
    // so its hold does not delay the sending.
    store_own_volume(*app, volume);
    app->spawn(refresh_title_after_hold(app));
    co_return co_await send_volume(app, member_ips(*target), volume);
}

}  // namespace trellin::app
