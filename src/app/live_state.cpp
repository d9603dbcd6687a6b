/*
 * Keeps late answers from the network out of the state of a target chosen since. A reader takes
 * the stamp before it looks up the target, switch_target raises the generation, and a stamped
 * store compares the two while it holds its field's lock, dropping the value when they differ. The
 * view is refreshed after that lock is released. The user's own volume and the art file come
 * without a stamp: the first always counts, the second is matched by its art address.
 */
#include "app/live_state.h"

#include "app/targets.h"
#include "app/view.h"
#include "app/volume.h"

namespace trellin::app {

TargetStamp current_stamp(App& app) { return {app.state().target_generation.load()}; }

// If a switch from generation 7 to 8 falls between the two steps, the new target goes out with
// stamp 7 and its reads are merely dropped. In the reverse order the old target could carry stamp
// 8, and its values would be stored as the new one's.
std::optional<StampedTarget> active_target_for_reads(App& app) {
    const TargetStamp stamp = current_stamp(app);  // first: a switch after it drops the reads
    auto target = get_active_target(app);
    if (!target) return std::nullopt;
    return StampedTarget{std::move(*target), stamp};
}

// Choosing the id that is already active keeps the generation, so reads under way still count, but
// the track and elapsed time are cleared all the same.
void switch_target(App& app, std::optional<std::string> id) {
    AppState& state = app.state();
    state.active_target_id.with([&](std::optional<std::string>& active) {
        // Raised under the id's lock and before the id changes, so whoever has seen the new number
        // can no longer read the old id.
        if (active != id) ++state.target_generation;
        active = std::move(id);
    });
    // After the bump: a store that began before it either lands before this
    // clear or is dropped by its writer.
    state.playing_track.set(PlayingTrack{});
    state.elapsed.set(std::nullopt);
    refresh_view(app);
}

namespace {

// Only repaints: whatever the state is by then is what the view shows.
boost::asio::awaitable<void> repaint_after_grace(AppHandle app) {
    co_await app->sleep(kTransitionGrace);
    refresh_view(*app);
}

// Remembers what the icon keeps showing while a transition is short.
void note_transition(AppHandle app, sonos::TransportState before, sonos::TransportState now) {
    using enum sonos::TransportState;
    const bool starts = now == transitioning && before != transitioning;
    const bool stable = before == playing || before == paused_playback || before == stopped;
    // Going from playing to transitioning remembers playing until the grace ends. Coming from
    // `other` there is nothing steady to keep showing, and leaving transitioning clears what was
    // remembered.
    app->state().transition.set(starts && stable ? std::optional<Transition>(Transition{before, app->clock().now() + kTransitionGrace})
                                                 : std::nullopt);
    // The grace running out changes no stored value, so nothing else here would trigger the
    // repaint.
    if (starts && stable) app->spawn(repaint_after_grace(app));
}

// To be asked while holding the lock of the field about to be written; otherwise a switch could
// raise the generation and clear the field between the check and the write.
bool current(AppState& state, TargetStamp stamp) { return stamp.generation == state.target_generation.load(); }

// A position of 30 s read 5 s ago gives 35 s while advancing and 30 s while held.
std::chrono::milliseconds expected_elapsed(const ElapsedReading& reading, Clock::time_point now) {
    return platform::position_at(reading.position, now, reading.advancing ? 1.0 : 0.0);
}

// The position where the transport stopped or started moving: from now on
// it moves on, or holds still, with the new state.
void rebase_elapsed(App& app, sonos::TransportState now_state) {
    const auto now = app.clock().now();
    app.state().elapsed.with([&](std::optional<ElapsedReading>& reading) {
        if (!reading) return;
        // Reckoned before the flag below changes, since the time up to now passed under the old
        // state: 30 s read, then paused 5 s later, must become 35 s and stay there.
        reading->position = {expected_elapsed(*reading, now), now};
        reading->advancing = now_state == sonos::TransportState::playing;
    });
}

// Replaces the value under its lock when the stamp is current and the value differs.
template <class T>
bool replace(AppState& state, Guarded<T>& field, TargetStamp stamp, const T& value) {
    return field.with([&](T& held) {
        if (!current(state, stamp) || held == value) return false;
        held = value;
        return true;
    });
}

}  // namespace

// True only when the state was written; a stale stamp and an unchanged state both give false.
bool store_transport_state(AppHandle app, TargetStamp stamp, sonos::TransportState state) {
    AppState& s = app->state();
    std::optional<sonos::TransportState> before;
    s.transport_state.with([&](sonos::TransportState& held) {
        if (!current(s, stamp) || held == state) return;
        before = held;
        held = state;
    });
    // Filled only by a write, so it doubles as the sign that one happened. What follows takes
    // other locks, after this one is released.
    if (!before) return false;
    rebase_elapsed(*app, state);
    note_transition(app, *before, state);
    refresh_view(*app);
    return true;
}

// A reading that comes during the hold set by store_own_volume is discarded, not kept for later:
// the volume changes again only with a reading after the hold.
bool store_volume(App& app, TargetStamp stamp, std::int32_t volume) {
    AppState& state = app.state();
    const auto now = app.clock().now();
    const bool changed = state.volume.with([&](std::int32_t& held) {
        if (!current(state, stamp) || held == volume) return false;
        // volume -> volume_display_until: the permitted nesting.
        const bool held_for_user = state.volume_display_until.with([&](const auto& until) { return until && now < *until; });
        if (held_for_user) return false;
        held = volume;
        return true;
    });
    if (changed) refresh_view(app);
    return changed;
}

void store_own_volume(App& app, std::int32_t volume) {
    AppState& state = app.state();
    {
        // Volume and hold are set under the one lock, so store_volume cannot slip an older reading
        // in between them. The locks are taken in the same order as there, which rules out a
        // deadlock.
        auto held = state.volume.lock();
        *held = volume;
        state.volume_display_until.set(app.clock().now() + kVolumeDisplayHold);
    }
    refresh_view(app);
}

bool store_muted(App& app, TargetStamp stamp, bool muted) {
    const bool changed = replace(app.state(), app.state().muted, stamp, muted);
    if (changed) refresh_view(app);
    return changed;
}

void store_favorites(App& app, TargetStamp stamp, std::vector<sonos::Favorite> favorites) {
    if (replace(app.state(), app.state().favorites, stamp, favorites)) refresh_view(app);
}

// Returns the track as stored, with any art file carried over, or nothing when the stamp is stale
// or the track is the same.
std::optional<PlayingTrack> replace_playing_track(App& app, TargetStamp stamp, PlayingTrack track) {
    AppState& state = app.state();
    const bool changed = state.playing_track.with([&](PlayingTrack& held) {
        if (!current(state, stamp)) return false;
        // Must come before the comparison: a fresh reading of the same track without its file
        // would otherwise count as a change and lose the art already there.
        if (held.art_uri == track.art_uri) track.art_file = held.art_file;
        if (held == track) return false;
        held = track;
        return true;
    });
    if (!changed) return std::nullopt;
    refresh_view(app);
    return track;
}

bool store_elapsed(App& app, TargetStamp stamp, const std::string& track_uri, std::chrono::milliseconds elapsed) {
    AppState& state = app.state();
    const auto now = app.clock().now();
    // One lock at a time.
    const bool advancing = state.transport_state.copy() == sonos::TransportState::playing;
    // An elapsed time for a track other than the one displayed is stored but causes no repaint.
    const bool shown = !track_uri.empty() && state.playing_track.with([&](const PlayingTrack& t) { return t.uri == track_uri; });
    const bool changed = state.elapsed.with([&](std::optional<ElapsedReading>& held) {
        if (!current(state, stamp)) return false;
        // With 30 s stored 10 s ago while playing, a report of 40 s is just what was expected and
        // counts as no change; a seek, another track or a pause does.
        const bool same = held && held->track_uri == track_uri && held->advancing == advancing &&
                          !platform::position_jumped(expected_elapsed(*held, now), elapsed);
        // Stored even when nothing changed, so that the reckoning starts from the latest report
        // and small errors do not add up.
        held = ElapsedReading{track_uri, {elapsed, now}, advancing};
        return !same;
    });
    if (changed && shown) refresh_view(app);
    return changed && shown;
}

// The art address stands in for the stamp: a file that arrives after the track has moved on to
// other art is dropped.
bool store_art_file(App& app, const std::string& art_uri, const std::string& file) {
    const bool stored = app.state().playing_track.with([&](PlayingTrack& track) {
        if (track.art_uri != art_uri || track.art_file == file) return false;
        track.art_file = file;
        return true;
    });
    if (stored) refresh_view(app);
    return stored;
}

}  // namespace trellin::app
