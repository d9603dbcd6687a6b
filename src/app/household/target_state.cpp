/*
 * Asks the target's players for one value after another and hands each answer, with the caller's
 * stamp, to the store function of its field. A failed read skips only its own store, and the later
 * reads still run. The stamp is never renewed on the way, so a switch during one of the waits
 * makes the remaining answers stale rather than crediting them to the new target.
 */
#include "app/household/target_state.h"

#include "app/household/event_subscriptions.h"
#include "app/household/playing_track.h"
#include "app/household/room_sounds.h"
#include "app/household/transport_settings.h"
#include "log/log.h"
#include "sonos/favorites.h"

namespace trellin::app {

// A failure comes back as it is: neither branch falls back on the other's volume.
boost::asio::awaitable<Result<std::int32_t>> read_target_volume(sonos::HttpClient& http, const Target& target) {
    if (target.is_speaker) co_return co_await sonos::get_speaker_volume(http, target.ip);
    co_return co_await sonos::get_volume(http, target.coordinator_ip);
}

// The enum value `other` no longer tells what the player said, so the raw text is what gets
// logged.
void log_unrecognised_state(const sonos::TransportInfo& info) {
    if (info.state == sonos::TransportState::other) {
        log::get(kLogTarget)->debug("Unrecognised transport state \"{}\"", info.text);
    }
}

// The target is held by reference across all the waits, so it must outlive the coroutine: await
// this directly rather than spawn it with a temporary.
boost::asio::awaitable<void> read_target_state(AppHandle app, const Target& target, TargetStamp stamp,
                                               ReadFailures failures) {
    auto failed = [&](const char* what, const Error& error) {
        if (failures == ReadFailures::warn) log::get(kLogTarget)->warn("Failed to {}: {}", what, error.message);
    };
    if (auto favorites = co_await sonos::browse_favorites(app->http(), target.ip)) {
        store_favorites(*app, stamp, std::move(*favorites));
    } else {
        failed("fetch favorites", favorites.error());
    }
    if (auto info = co_await sonos::get_transport_info(app->http(), target.coordinator_ip)) {
        log_unrecognised_state(*info);
        store_transport_state(app, stamp, info->state);
    } else {
        failed("get transport info", info.error());
    }
    if (auto volume = co_await read_target_volume(app->http(), target)) {
        store_volume(*app, stamp, *volume);
    } else {
        failed("get volume", volume.error());
    }
    // Asked of the target's own address even for a group, unlike the volume.
    if (auto muted = co_await sonos::get_mute(app->http(), target.ip)) {
        store_muted(*app, stamp, *muted);
    } else {
        failed("get mute state", muted.error());
    }
    co_await read_playing_track(app, target, stamp);
    co_await read_transport_settings(app, target, stamp, failures);
    co_await read_room_sounds(app, target, stamp, failures);
    // Gets neither target nor stamp, so it is not tied to the target read above, which may have
    // been switched away from by now.
    co_await follow_target_events(app);
}

}  // namespace trellin::app
