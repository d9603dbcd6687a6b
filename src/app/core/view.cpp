/*
 * Copies what the display needs out of AppState, derives a view from it and hands that view to the
 * shell's main thread. refresh_view is the way in: on the strand it runs push_view directly,
 * elsewhere it queues it on the core. push_view compares the icon and Now Playing with the record
 * of what was last pushed, kept in the App, and updates that record on the strand before it posts.
 * Some answers are cached: the login item is asked of the shell once and stays in the state until
 * forget_login_item clears it.
 */
#include "app/core/view.h"

#include "app/model/targets.h"
#include "app/view/tray.h"

#include <boost/asio/post.hpp>

namespace trellin::app {

ViewSnapshot take_view_snapshot(App& app) {
    AppState& state = app.state();
    // One instant serves each deadline below, so the sleep timer, the transition and the volume
    // display agree with each other within a snapshot.
    const auto now = app.clock().now();
    ViewSnapshot snap;
    MenuSnapshot& menu = snap.menu;
    menu.active_target_id = state.active_target_id;
    menu.targets.reserve(state.targets.size());
    for (const auto& t : state.targets) {
        // Only a lone speaker gets a room uuid. A group, or a speaker without members, gets an
        // empty string, and the emptiness test keeps front() off an empty list.
        std::string room = t.is_speaker && !t.members.empty() ? t.members.front().uuid : std::string();
        menu.targets.push_back({t.name, t.id, t.is_speaker, std::move(room), t.coordinator_uuid});
    }
    // The active id may be set while no listed target has it. The target's name, the group flag
    // and the rooms then keep their defaults.
    if (menu.active_target_id) {
        if (const Target* target = find_target(state.targets, *menu.active_target_id)) {
            snap.target_name = target->name;
            menu.target_is_group = !target->is_speaker;
            menu.rooms = state.rooms;
        }
    }
    menu.favorites.reserve(state.favorites.size());
    for (const auto& f : state.favorites) menu.favorites.push_back({f.id, f.title});
    menu.config = state.config;
    menu.volume = state.volume;
    menu.transport_state = state.transport_state;
    menu.refusing_players = state.refusing_players;
    menu.firewall_suspected = state.discovery.last_search_unanswered && state.discovery.direct_look.found_players;
    menu.muted = state.muted;
    snap.track = state.playing_track;
    menu.now_playing = now_playing_line(snap.track);
    menu.can_next = snap.track.can_next;
    menu.can_previous = snap.track.can_previous;
    for (const auto& entry : state.households.answering) menu.households.push_back({entry.id, entry.label});
    menu.current_household = state.households.current;
    // Taking a snapshot can therefore write to the state, and so belongs on the strand.
    if (!state.login_item) state.login_item = app.shell().launch_at_login_status();
    menu.login_item = *state.login_item;
    const TransportSettings& settings = state.transport_settings;
    if (settings.sleep_timer) menu.sleep_timer_minutes = sleep_timer_minutes_left(*settings.sleep_timer, now);
    menu.play_modes = {settings.play_mode, settings.crossfade, settings.plays_from_queue};

    snap.shown_state = menu.transport_state;
    // While the transport is transitioning, the state held in `transition` is shown until its
    // deadline. After that, or without one, transitioning itself is shown.
    if (menu.transport_state == sonos::TransportState::transitioning) {
        const auto& t = state.transition;
        if (t && now < t->until) snap.shown_state = t->shown;
    }
    snap.volume_display_active = state.volume_display_until && now < *state.volume_display_until;
    const auto& reading = state.elapsed;
    // A reading counts only for the track it was taken from, or the last track's position would
    // show on the next. Two empty URIs would compare equal, hence the last test.
    if (reading && reading->track_uri == snap.track.uri && !snap.track.uri.empty()) snap.position = reading->position;
    return snap;
}

namespace {

// On the core's strand: one snapshot, one view, one post.
void push_view(App& app) {
    ViewModel view = derive_view(take_view_snapshot(app));
    PushedView& pushed = app.pushed_view();
    platform::Shell* shell = &app.shell();

    std::optional<platform::Image> icon;
    if (pushed.icon != view.icon) {
        pushed.icon = view.icon;
        icon = status_icon(view.icon);
    }
    std::optional<platform::NowPlaying> now_playing;
    // Where Now Playing is not available the record is left alone, so that a view never sent is
    // not taken for one that was.
    if (shell->now_playing_available() && pushed.now_playing != view.now_playing) {
        pushed.now_playing = view.now_playing;
        // Moved only after the record has its copy; the other order would record a moved-from
        // value.
        now_playing = std::move(view.now_playing);
    }
    // Posted in the order derived, so that what the shell shows last is the
    // newest view. A failed post means the loop is gone; nothing to show then.
    (void)shell->post_to_main([shell, icon = std::move(icon), title = std::move(view.title),
                               menu = std::move(view.menu), now_playing = std::move(now_playing)]() mutable {
        // Comes before the test for the status item, so Now Playing is published even when there
        // is no item to title.
        if (now_playing) shell->publish_now_playing(*now_playing);
        if (!shell->has_status_item(kStatusItem)) return;
        if (icon) (void)shell->set_status_image(kStatusItem, *icon);
        (void)shell->set_status_title(kStatusItem, title);
        (void)shell->set_status_menu(kStatusItem, std::move(menu));
    });
}

}  // namespace

void forget_login_item(App& app) { app.state().login_item.reset(); }

void refresh_view(App& app) {
    // On the strand the change is pushed at once, so that each change is
    // shown (each notch of the wheel titles its own volume).
    if (app.runtime().in_strand()) {
        push_view(app);
        return;
    }
    // A weak pointer, so that queued work does not keep the App alive. If the App has gone by
    // then, nothing is pushed.
    boost::asio::post(app.core(), [weak = app.weak_from_this()] {
        if (const AppHandle app = weak.lock()) push_view(*app);
    });
}

}  // namespace trellin::app
