/*
 * Gets the coordinator's settings in two ways: by asking for them in turn, or from an event. An
 * event brings play mode and crossfade as values that can be stored directly, but of the sleep
 * timer only a generation number, so a number that differs from the known one leads back to the
 * timer read.
 */
#include "app/household/transport_settings.h"

#include "app/core/transport_settings_state.h"
#include "app/model/transport_settings.h"
#include "log/log.h"
#include "sonos/playback.h"

namespace trellin::app {
namespace {

void failed(ReadFailures failures, const char* what, const Error& error) {
    if (failures == ReadFailures::warn) log::get(kLogTarget)->warn("Failed to {}: {}", what, error.message);
}

}  // namespace

// The target is taken by value because this is also spawned, and then outlives the caller's
// reference.
boost::asio::awaitable<void> read_sleep_timer(AppHandle app, Target target, TargetStamp stamp, ReadFailures failures) {
    // The player answers with the time left when it was asked: the countdown
    // starts from then, not from when the answer came in.
    const Clock::time_point asked = app->clock().now();
    if (auto timer = co_await sonos::get_sleep_timer(app->http(), target.coordinator_ip)) {
        // With 600 s left, asked at 12:00:00 and answered at 12:00:02, the timer ends at 12:10:00,
        // not 12:10:02.
        store_sleep_timer(app, stamp, *timer, asked);
    } else {
        failed(failures, "get sleep timer", timer.error());
    }
}

boost::asio::awaitable<void> read_transport_settings(AppHandle app, Target target, TargetStamp stamp,
                                                     ReadFailures failures) {
    co_await read_sleep_timer(app, target, stamp, failures);
    if (auto mode = co_await sonos::get_play_mode(app->http(), target.coordinator_ip)) {
        store_play_mode(*app, stamp, *mode);
    } else {
        failed(failures, "get play mode", mode.error());
    }
    if (auto crossfade = co_await sonos::get_crossfade(app->http(), target.coordinator_ip)) {
        store_crossfade(*app, stamp, *crossfade);
    } else {
        failed(failures, "get crossfade", crossfade.error());
    }
}

void apply_transport_settings(AppHandle app, TargetStamp stamp, const Target& target,
                              const sonos::TransportChange& change) {
    // A field the event does not carry is empty and leaves the stored value alone.
    if (change.play_mode) store_play_mode(*app, stamp, *change.play_mode);
    if (change.crossfade) store_crossfade(*app, stamp, *change.crossfade);
    if (change.track) store_plays_from_queue(*app, stamp, plays_from_queue(change.track->media));
    // The stores above take the stamp themselves; here it is compared before a request is spent on
    // a target no longer active.
    if (!change.sleep_timer_generation || stamp != current_stamp(*app)) return;
    const auto& known = app->state().transport_settings.sleep_timer;
    // With generation 4 known, an event with 4 ends here; one with 5, or any number while no timer
    // is known, has the timer read.
    if (known && known->generation == *change.sleep_timer_generation) return;
    // Spawned, so the event's handling does not wait for the player. If the read fails the known
    // generation stays, and a later event with the same number asks again.
    app->spawn(read_sleep_timer(app, target, stamp, ReadFailures::silent));
}

}  // namespace trellin::app
