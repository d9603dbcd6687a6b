/*
 * Carries out play/pause and volume commands on the active target. Play/pause goes to the
 * coordinator and records the new state once the player accepts it, while a volume change is
 * recorded first and then sent to the members. Without an active target both succeed and do
 * nothing.
 */
#include "app/playback/playback_commands.h"

#include "app/live_updates.h"
#include "app/now_playing.h"
#include "app/playback/volume_sender.h"
#include "app/targets.h"
#include "app/tray.h"
#include "app/volume.h"
#include "log/log.h"
#include "sonos/playback.h"

#include <string>

namespace trellin::app {
// Runs apart from the volume command, so the send does not wait out the hold.
boost::asio::awaitable<void> refresh_title_after_hold(AppHandle app) {
    co_await app->sleep(kVolumeDisplayHold);
    update_tray_title(*app);
}

boost::asio::awaitable<Result<>> toggle_play_pause(AppHandle app) {
    auto target = get_active_target(*app);
    if (!target) co_return Result<>{};
    AppState& state = app->state();
    // Any state but playing, a stopped one included, leads to play.
    if (state.transport_state.copy() == sonos::TransportState::playing) {
        if (auto paused = co_await request(sonos::pause(target->coordinator_ip)); !paused) {
            co_return std::unexpected(paused.error());
        }
        state.transport_state.set(sonos::TransportState::paused_playback);
    } else {
        if (auto played = co_await request(sonos::play(target->coordinator_ip)); !played) {
            // Having nothing to play is no failure for the caller; the stored state stays as it
            // was and no refresh follows.
            if (played.error().is_upnp_fault(701)) {
                log::get(kLogTarget)->debug("Cannot resume: no media loaded (UPnP 701)");
                co_return Result<>{};
            }
            co_return std::unexpected(played.error());
        }
        state.transport_state.set(sonos::TransportState::playing);
    }
    // The state is set by now; update_now_playing reads it back from the app.
    update_tray_icon(*app);
    trigger_burst(*app);
    update_now_playing(*app);
    co_return Result<>{};
}

boost::asio::awaitable<Result<>> handle_volume_change(AppHandle app, std::int32_t requested) {
    log::get(kLogTarget)->info("[volume] changing to {}", requested);
    auto target = get_active_target(*app);
    if (!target) co_return Result<>{};
    // A request for 105 is stored and sent as 100, one for -5 as 0.
    const std::int32_t volume = clamp_volume(requested);
    AppState& state = app->state();
    state.volume.set(volume);
    hold_volume_display(*app);
    update_tray_title(*app);
    app->spawn(refresh_title_after_hold(app));
    co_return co_await send_volume(app, member_ips(*target), volume);
}

}  // namespace trellin::app
