/*
 * Derives the status item's icon and title from the shared state and hands them to the shell. The
 * choices are pure functions, choose_tray_image and compose_title; the update functions feed them
 * a snapshot and post the result to the main thread, where each posted task first checks that the
 * status item exists. icon_published remembers the last image chosen, so an unchanged icon is not
 * posted again, while the title is posted each time. The volume hold is a deadline in the state,
 * set and tested against the app's clock.
 */
#include "app/tray.h"

#include "app/targets.h"
#include "app/volume.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

namespace trellin::app {

TrayImage choose_tray_image(sonos::TransportState transport_state, bool has_active_target,
                            bool has_targets) {
    using enum sonos::TransportState;
    // Without an active target the transport state does not matter: the image only tells whether
    // there is something to choose from.
    if (!has_active_target) return has_targets ? TrayImage::speaker : TrayImage::no_connection;
    if (transport_state == playing) return TrayImage::pause;
    if (transport_state == paused_playback || transport_state == stopped) return TrayImage::play;
    // Reached for transitioning, unknown and other states, even though a target is active.
    return TrayImage::no_connection;
}

namespace {

// The images are compiled into the program, so one that fails to decode cannot be put right at run
// time and ends it.
platform::Image decode_or_die(TrayImage image) {
    auto decoded = decode_png(tray_png(image));
    if (!decoded) fatal("invalid icon");
    return std::move(*decoded);
}

// The status item's picture: the image, and the themed icon drawing the same.
platform::Image status_icon(TrayImage image) {
    platform::Image icon = decode_or_die(image);
    icon.icon_name = tray_icon_name(image);
    return icon;
}

struct IconInputs {
    sonos::TransportState transport_state = sonos::TransportState::unknown;
    bool has_active_target = false;
    bool has_targets = false;
};

// One lock at a time, in this order.
IconInputs read_icon_inputs(AppState& state) {
    IconInputs in;
    in.transport_state = state.transport_state.copy();
    in.has_active_target = state.active_target_id.with([](const auto& id) { return id.has_value(); });
    in.has_targets = state.targets.with([](const auto& targets) { return !targets.empty(); });
    return in;
}

}  // namespace

Result<> build_tray(App& app) {
    IconInputs in = read_icon_inputs(app.state());
    const TrayImage choice = choose_tray_image(in.transport_state, in.has_active_target, in.has_targets);
    auto created = app.shell().create_status_item(kStatusItem, status_icon(choice), /*template_image=*/true);
    // Recorded only once the item exists, so that update_tray_icon skips the image it was created
    // with and posts the next different one.
    if (created) app.state().icon_published.set(choice);
    return created;
}

void update_tray_icon(App& app, const ViewSnapshot& snap) {
    // Takes shown_state, not transport_state, so a short transition does not flash the
    // no_connection image.
    TrayImage choice = choose_tray_image(snap.shown_state, snap.has_active_target, snap.has_targets);
    platform::Shell* shell = &app.shell();
    // Posted under the lock, so that what the shell shows last is what is
    // recorded as shown.
    app.state().icon_published.with([&](std::optional<TrayImage>& shown) {
        // An empty `shown` equals no image, so the first update before the item is recorded gets
        // through.
        if (shown == choice) return;
        shown = choice;
        // A failed post means the loop is gone; nothing to show then.
        (void)shell->post_to_main([shell, choice] {
            if (!shell->has_status_item(kStatusItem)) return;
            (void)shell->set_status_image(kStatusItem, status_icon(choice));
        });
    });
}

std::string compose_title(const TitleInputs& in) {
    if (in.transport_state == sonos::TransportState::unknown) return {};
    std::vector<std::string> pieces;
    if (in.show_speaker_name && in.target_name) pieces.push_back(*in.target_name);
    // A negative volume means none has been read yet and leaves the piece out, while 0 shows as
    // "0%". With both pieces on, "Kitchen" at 30 gives "Kitchen 30%"; with neither, the title is
    // empty.
    if ((in.volume_display_active || in.show_volume) && in.volume >= 0) {
        pieces.push_back(fmt::format("{}%", in.volume));
    }
    return fmt::format("{}", fmt::join(pieces, " "));
}

void notify_menu_changed(App& app) {
    platform::Shell* shell = &app.shell();
    (void)shell->post_to_main([shell] {
        if (shell->has_status_item(kStatusItem)) shell->menu_changed(kStatusItem);
    });
}

void hold_volume_display(App& app) {
    // Each call starts the hold afresh from now, so a run of volume changes keeps the number up
    // until the last one has aged.
    app.state().volume_display_until.set(app.clock().now() + kVolumeDisplayHold);
}

bool volume_display_held(App& app) {
    const auto now = app.clock().now();
    // No deadline counts as not held, and the hold is over at the very moment `until` is reached.
    return app.state().volume_display_until.with([&](const auto& until) { return until && now < *until; });
}

void update_tray_title(App& app, const ViewSnapshot& snap) {
    TitleInputs in;
    in.volume_display_active = snap.volume_display_active;
    in.show_speaker_name = snap.show_speaker_name;
    in.show_volume = snap.show_volume;
    in.volume = snap.volume;
    in.transport_state = snap.transport_state;
    in.target_name = snap.target_name;
    platform::Shell* shell = &app.shell();
    // Set even when unchanged: some panels drop a title set while they redraw.
    (void)shell->post_to_main([shell, title = compose_title(in)] {
        if (!shell->has_status_item(kStatusItem)) return;
        (void)shell->set_status_title(kStatusItem, title);
    });
}

}  // namespace trellin::app
