/*
 * Answers how fast to poll and which reads the events make needless. A burst is a deadline in the
 * state; the event questions look at the subscriptions kept for one target and are false when
 * events are stopped or belong to another target.
 */
#include "app/core/live_updates.h"

#include <algorithm>

namespace trellin::app {

// A second call moves the deadline to 20 s from now; bursts do not add up.
void trigger_burst(App& app) { app.state().burst_until = app.clock().now() + kBurstLength; }

bool burst_active(App& app) {
    const auto now = app.clock().now();
    const auto& until = app.state().burst_until;
    return until && now < *until;
}

namespace {

bool told(const EventSubscription& s) { return !s.sid.empty() && s.first_event_seen; }

}  // namespace

bool events_live(App& app, const Target& target) {
    const EventState& e = app.state().event_subscriptions;
    if (e.stopped || e.target_id != target.id) return false;
    return std::ranges::any_of(
        e.subscriptions, [](const EventSubscription& s) { return s.service == EventService::av_transport && told(s); });
}

bool all_events_live(App& app, const Target& target) {
    const auto now = app.clock().now();
    const EventState& e = app.state().event_subscriptions;
    // With three planned and two held, events are not complete yet.
    if (e.stopped || e.target_id != target.id || e.subscriptions.size() < e.planned) return false;
    // all_of is true for an empty list, so with nothing planned the emptiness check keeps the
    // answer false.
    return !e.subscriptions.empty() && std::ranges::all_of(e.subscriptions, [&](const EventSubscription& s) {
        return told(s) && now < s.renew_at;
    });
}

bool topology_events_live(App& app, const Target& target) {
    const auto now = app.clock().now();
    const EventState& e = app.state().event_subscriptions;
    if (e.stopped || e.target_id != target.id) return false;
    return std::ranges::any_of(e.subscriptions, [&](const EventSubscription& s) {
        return s.service == EventService::zone_group_topology && told(s) && now < s.renew_at;
    });
}

}  // namespace trellin::app
