/*
 * Copies the shared state into one snapshot and draws the icon, title and Now Playing from it, so
 * that the three agree with each other. Each field is read under its own lock, so a write in the
 * meantime can fall between two reads.
 */
#include "app/view.h"

#include "app/now_playing.h"
#include "app/targets.h"
#include "app/tray.h"

namespace trellin::app {

ViewSnapshot take_view_snapshot(App& app) {
    AppState& state = app.state();
    // Read once, so that both deadlines below are judged at the same instant.
    const auto now = app.clock().now();
    ViewSnapshot snap;
    // One lock at a time.
    const config::AppConfig config = state.config.copy();
    snap.show_speaker_name = config.show_speaker_name;
    snap.show_volume = config.show_volume;
    const auto active = state.active_target_id.copy();
    snap.has_active_target = active.has_value();
    state.targets.with([&](const std::vector<Target>& targets) {
        snap.has_targets = !targets.empty();
        if (!active) return;
        if (const Target* target = find_target(targets, *active)) snap.target_name = target->name;
    });
    snap.transport_state = state.transport_state.copy();
    snap.shown_state = snap.transport_state;
    // Past the deadline, or with no transition recorded, transitioning itself is shown.
    if (snap.transport_state == sonos::TransportState::transitioning) {
        state.transition.with([&](const std::optional<Transition>& t) {
            if (t && now < t->until) snap.shown_state = t->shown;
        });
    }
    snap.volume = state.volume.copy();
    snap.volume_display_active =
        state.volume_display_until.with([&](const auto& until) { return until && now < *until; });
    snap.track = state.playing_track.copy();
    state.elapsed.with([&](const std::optional<ElapsedReading>& reading) {
        // A reading taken for another track is ignored. Two empty URIs would compare equal without
        // naming a track, hence the extra test.
        if (reading && reading->track_uri == snap.track.uri && !snap.track.uri.empty()) snap.position = reading->position;
    });
    return snap;
}

void refresh_view(App& app) {
    const ViewSnapshot snap = take_view_snapshot(app);
    update_tray_icon(app, snap);
    update_tray_title(app, snap);
    notify_menu_changed(app);
    update_now_playing(app, snap);
}

}  // namespace trellin::app
