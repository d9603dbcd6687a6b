/*
 * Guards what is shown of the active target against late replies. A reader takes the target
 * together with its stamp, waits on the network, then hands both value and stamp to a store, which
 * compares the stamp with target_generation and repaints when something visible changed. Choosing
 * another target raises the generation, and that alone cuts off the stores still under way.
 */
#include "app/core/live_state.h"

#include "app/core/target_list.h"
#include "app/core/transport_settings_state.h"
#include "app/core/view.h"
#include "app/model/targets.h"
#include "app/model/volume.h"

#include <utility>

namespace trellin::app {

TargetStamp current_stamp(App& app) { return {app.state().target_generation}; }

std::optional<StampedTarget> active_target_for_reads(App& app) {
    const TargetStamp stamp = current_stamp(app);  // first: a switch after it drops the reads
    auto target = get_active_target(app);
    if (!target) return std::nullopt;
    return StampedTarget{std::move(*target), stamp};
}

// Choosing the target that is already active clears what is shown but keeps the generation, so its
// reads under way still count.
void switch_target(App& app, std::optional<std::string> id) {
    AppState& state = app.state();
    if (state.active_target_id != id) ++state.target_generation;
    state.active_target_id = std::move(id);
    // A store begun for the old target is dropped by its writer from now on.
    state.playing_track = PlayingTrack{};
    // Without a reading, the new target's first position for the track shown counts as a change
    // and is painted.
    state.elapsed.reset();
    forget_transport_settings(app);
    state.rooms.clear();  // the new target's rooms are read anew
    refresh_view(app);
}

// The generation is left alone, unlike in switch_target, so reads under way for this target are
// still stored.
void complete_active_target_id(App& app, std::string full_id) { app.state().active_target_id = std::move(full_id); }

namespace {

// Holds its own AppHandle through the wait. It need not be cancelled when the transition ends
// early, as it only paints the state of that moment.
boost::asio::awaitable<void> repaint_after_grace(AppHandle app) {
    co_await app->sleep(kTransitionGrace);
    refresh_view(*app);
}

// Remembers what the icon keeps showing while a transition is short.
void note_transition(AppHandle app, sonos::TransportState before, sonos::TransportState now) {
    using enum sonos::TransportState;
    // Only a transition out of playing, paused or stopped has an earlier state worth showing.
    // Playing to transitioning at 10 s keeps playing until 12 s; any other change clears the
    // record, so the next state shows at once.
    const bool starts = now == transitioning && before != transitioning;
    const bool stable = before == playing || before == paused_playback || before == stopped;
    app->state().transition = starts && stable
                                  ? std::optional<Transition>(Transition{before, app->clock().now() + kTransitionGrace})
                                  : std::nullopt;
    if (starts && stable) app->spawn(repaint_after_grace(app));
}

// The generation only grows, so returning to a target does not revive its old reads: after a
// switch away and back, a stamp of 4 meets generation 6 and is dropped.
bool current(const AppState& state, TargetStamp stamp) { return stamp.generation == state.target_generation; }

// A reading of 30 s taken 5 s ago is expected at 35 s while the track advances, and still at 30 s
// when it does not.
std::chrono::milliseconds expected_elapsed(const ElapsedReading& reading, Clock::time_point now) {
    return platform::position_at(reading.position, now, reading.advancing ? 1.0 : 0.0);
}

// The position where the transport stopped or started moving: from now on
// it moves on, or holds still, with the new state.
void rebase_elapsed(App& app, sonos::TransportState now_state) {
    const auto now = app.clock().now();
    auto& reading = app.state().elapsed;
    if (!reading) return;
    // The position is worked out with the old advancing flag, so the flag must change after it;
    // the other way round, the time played since the last reading would be lost on a pause.
    reading->position = {expected_elapsed(*reading, now), now};
    reading->advancing = now_state == sonos::TransportState::playing;
}

// Replaces the value when the stamp is current and the value differs.
template <class T>
bool replace(const AppState& state, T& field, TargetStamp stamp, T value) {
    if (!current(state, stamp) || field == value) return false;
    field = std::move(value);
    return true;
}

}  // namespace

bool store_transport_state(AppHandle app, TargetStamp stamp, sonos::TransportState state) {
    AppState& s = app->state();
    // The unchanged state stops here, so a repeated TRANSITIONING does not start the grace period
    // again.
    if (!current(s, stamp) || s.transport_state == state) return false;
    const sonos::TransportState before = std::exchange(s.transport_state, state);
    rebase_elapsed(*app, state);
    note_transition(app, before, state);
    refresh_view(*app);
    return true;
}

bool store_volume(App& app, TargetStamp stamp, std::int32_t volume) {
    AppState& state = app.state();
    const auto now = app.clock().now();
    // The hold is checked before the stamp and ends exactly at its deadline. A read dropped here
    // is not kept for later; the next one after the hold brings the speaker's value.
    const bool held_for_user = state.volume_display_until && now < *state.volume_display_until;
    if (held_for_user || !replace(state, state.volume, stamp, volume)) return false;
    refresh_view(app);
    return true;
}

// Takes no stamp, as it is not a reply that could come late. Setting the same volume again still
// extends the hold.
void store_own_volume(App& app, std::int32_t volume) {
    AppState& state = app.state();
    state.volume = volume;
    state.volume_display_until = app.clock().now() + kVolumeDisplayHold;
    refresh_view(app);
}

bool volume_display_held(App& app) {
    const auto now = app.clock().now();
    const auto& until = app.state().volume_display_until;
    return until && now < *until;
}

bool store_muted(App& app, TargetStamp stamp, bool muted) {
    const bool changed = replace(app.state(), app.state().muted, stamp, muted);
    if (changed) refresh_view(app);
    return changed;
}

void store_favorites(App& app, TargetStamp stamp, std::vector<sonos::Favorite> favorites) {
    if (replace(app.state(), app.state().favorites, stamp, std::move(favorites))) refresh_view(app);
}

std::optional<PlayingTrack> replace_playing_track(App& app, TargetStamp stamp, PlayingTrack track) {
    AppState& state = app.state();
    if (!current(state, stamp)) return std::nullopt;
    // Done before the comparison below: a fresh read without the art file would otherwise differ
    // from the stored track each time and cause a needless repaint.
    if (state.playing_track.art_uri == track.art_uri) track.art_file = state.playing_track.art_file;
    if (state.playing_track == track) return std::nullopt;
    state.playing_track = track;
    refresh_view(app);
    return track;
}

bool store_elapsed(App& app, TargetStamp stamp, const std::string& track_uri, std::chrono::milliseconds elapsed) {
    AppState& state = app.state();
    const auto now = app.clock().now();
    if (!current(state, stamp)) return false;
    const bool advancing = state.transport_state == sonos::TransportState::playing;
    const bool shown = !track_uri.empty() && state.playing_track.uri == track_uri;
    auto& held = state.elapsed;
    // Compared with where the old reading should be by now, not with its raw position. After 60 s
    // read 5 s ago while playing, 65 s is the same course, while 10 s is likely a seek.
    const bool same = held && held->track_uri == track_uri && held->advancing == advancing &&
                      !platform::position_jumped(expected_elapsed(*held, now), elapsed);
    // Stored even when nothing is repainted, so small drifts do not add up until they look like a
    // jump. A reading for a track not shown yet is kept too.
    held = ElapsedReading{track_uri, {elapsed, now}, advancing};
    if (same || !shown) return false;
    refresh_view(app);
    return true;
}

bool store_art_file(App& app, const std::string& art_uri, const std::string& file) {
    PlayingTrack& track = app.state().playing_track;
    // The art URI stands in for a stamp: a copy that arrives after the track moved on to other art
    // no longer matches and is dropped.
    if (track.art_uri != art_uri || track.art_file == file) return false;
    track.art_file = file;
    refresh_view(app);
    return true;
}

}  // namespace trellin::app
