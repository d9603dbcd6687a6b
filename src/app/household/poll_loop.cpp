/*
 * Wakes at an interval and brings the shared state up to date with the speakers. Each wake goes
 * from the grouping to the event subscriptions and then to the active target's reads, in that
 * order, because the earlier steps can change which target is active and whether its events are
 * live. The schedule passed from wake to wake holds the times of the last checks and decides which
 * steps are due.
 */
#include "app/household/poll_loop.h"

#include "app/core/live_state.h"
#include "app/core/live_updates.h"
#include "app/core/target_list.h"
#include "app/household/discovery_schedule.h"
#include "app/household/event_subscriptions.h"
#include "app/household/playing_track.h"
#include "app/household/room_sounds.h"
#include "app/household/target_state.h"
#include "app/household/topology_update.h"
#include "app/household/transport_settings.h"
#include "app/model/targets.h"
#include "app/view/tray.h"
#include "log/log.h"
#include "sonos/playback.h"
#include "sonos/topology.h"

namespace trellin::app {
namespace {

void report_target_poll(AppHandle app, const Result<>& outcome) { note_target_poll(app, outcome); }

// Rebuilds the targets when the household's grouping changed.
boost::asio::awaitable<void> check_topology(AppHandle app) {
    AppState& state = app->state();
    if (state.targets.empty()) co_return;
    // A copy, since the target list may be rebuilt while the request is under way.
    const std::string first_ip = state.targets.front().ip;

    auto fetched = co_await sonos::fetch_topology_from_ip(app->http(), first_ip);
    if (!fetched) {
        log::get(kLogTarget)->debug("Topology refresh error: {}", fetched.error().message);
        co_return;
    }
    // The fetch can succeed and still bring no topology; the grouping then stays as it is.
    if (!*fetched) co_return;

    apply_topology(app, **fetched);
}

// Each read reports whether it worked.
boost::asio::awaitable<bool> poll_transport(AppHandle app, const Target& target, TargetStamp stamp) {
    auto info = co_await sonos::get_transport_info(app->http(), target.coordinator_ip);
    report_target_poll(app, info ? Result<>{} : Result<>{std::unexpected(info.error())});
    if (!info) {
        log::get(kLogTarget)->debug("Poll transport error: {}", info.error().message);
        // With unknown stored, the next successful read counts as a change of state, so
        // follow_playing_track then reads the track in full.
        store_transport_state(app, stamp, sonos::TransportState::unknown);
        co_return false;
    }
    log_unrecognised_state(*info);
    store_transport_state(app, stamp, info->state);
    co_return true;
}

boost::asio::awaitable<bool> poll_volume(AppHandle app, const Target& target, TargetStamp stamp) {
    // The user just set the volume; the speaker may still report the old one.
    if (volume_display_held(*app)) {
        // Counts as a successful read; otherwise a held volume would clear last_reads_ok and force
        // reads at the full rate.
        co_return true;
    }
    Result<std::int32_t> volume = co_await read_target_volume(app->http(), target);
    if (!volume) {
        log::get(kLogTarget)->debug("Poll volume error: {}", volume.error().message);
        store_volume(*app, stamp, -1);
        co_return false;
    }
    store_volume(*app, stamp, *volume);
    co_return true;
}

bool reads_due(App& app, const Target& target, const PollSchedule& schedule, Clock::time_point now) {
    // One missing condition is enough to read at every wake. With all of them met, reads made 25 s
    // ago are left to stand and reads made 30 s ago are repeated.
    if (burst_active(app) || !schedule.last_reads_ok || !all_events_live(app, target)) return true;
    return now - schedule.last_reads >= kEventsLivePollPeriod;
}

boost::asio::awaitable<void> poll_loop(AppHandle app) {
    // The start-up reads have just read everything.
    const auto started = app->clock().now();
    // last_reads_ok stays false, so the first wake with an active target reads whatever the events
    // say, while topology and settings wait their 30 s.
    PollSchedule schedule{.last_topology_check = started, .last_settings_read = started};
    for (;;) {
        co_await app->sleep(poll_interval(*app));
        co_await poll_once(app, schedule);
    }
}

}  // namespace

void start_poll_loop(AppHandle app) { app->spawn(poll_loop(app)); }

Clock::duration poll_interval(App& app) {
    return burst_active(app) ? Clock::duration(kBurstPollInterval) : Clock::duration(kPollInterval);
}

boost::asio::awaitable<void> poll_once(AppHandle app, PollSchedule& schedule) {
    const auto now = app->clock().now();
    if (now - schedule.last_topology_check >= kTopologyCheckPeriod) {
        // Set before the check, so a failed one also waits for the next period.
        schedule.last_topology_check = now;
        auto active = get_active_target(*app);
        if (!active || !topology_events_live(*app, *active)) co_await check_topology(app);
    }
    co_await maintain_events(app);
    // Fetched anew: the target seen above may be gone or regrouped after the topology check and
    // the upkeep.
    auto active = active_target_for_reads(*app);
    if (!active || !reads_due(*app, active->target, schedule, now)) co_return;
    // Taken before poll_transport overwrites it; follow_playing_track needs both sides of the
    // change.
    const sonos::TransportState before = app->state().transport_state;
    const bool transport_read = co_await poll_transport(app, active->target, active->stamp);
    co_await follow_playing_track(app, active->target, active->stamp, before);
    const bool volume_read = co_await poll_volume(app, active->target, active->stamp);
    // With their events, the rooms tell their own changes.
    if (!all_events_live(*app, active->target))
        co_await read_room_sounds(app, active->target, active->stamp, ReadFailures::silent);
    schedule.last_reads = now;
    // Only transport and volume decide this; a failed read of the track, rooms or settings does
    // not raise the polling rate.
    schedule.last_reads_ok = transport_read && volume_read;
    // A timer set or modes changed in another app reach the menu within half
    // a minute; with events they come at once.
    if (!events_live(*app, active->target) && now - schedule.last_settings_read >= kTopologyCheckPeriod) {
        schedule.last_settings_read = now;
        co_await read_transport_settings(app, active->target, active->stamp, ReadFailures::silent);
    }
}

}  // namespace trellin::app
