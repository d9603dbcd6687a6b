/*
 * Keeps the burst deadline in the shared state, and judges whether a target's events are arriving.
 */
#include "app/live_updates.h"

#include <algorithm>

namespace trellin::app {

void trigger_burst(App& app) { app.state().burst_until.set(app.clock().now() + kBurstLength); }

bool burst_active(App& app) {
    const auto now = app.clock().now();
    return app.state().burst_until.with([&](const auto& until) { return until && now < *until; });
}

bool events_live(App& app, const Target& target) {
    return app.state().event_subscriptions.with([&](const EventState& e) {
        // Subscriptions follow one target at a time, so any other target gets false here.
        if (e.stopped || e.target_id != target.id) return false;
        // A SID alone is not enough: the first event must have come.
        return std::ranges::any_of(e.subscriptions, [](const EventSubscription& s) {
            return s.service == EventService::av_transport && !s.sid.empty() && s.first_event_seen;
        });
    });
}

}  // namespace trellin::app
