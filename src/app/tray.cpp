#include "app/tray.h"

#include "app/now_playing.h"
#include "app/targets.h"
#include "app/volume.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

namespace trellin::app {

TrayImage choose_tray_image(sonos::TransportState transport_state, bool has_active_target,
                            bool has_targets) {
    using enum sonos::TransportState;
    if (!has_active_target) return has_targets ? TrayImage::speaker : TrayImage::no_connection;
    if (transport_state == playing) return TrayImage::pause;
    if (transport_state == paused_playback || transport_state == stopped) return TrayImage::play;
    return TrayImage::no_connection;
}

namespace {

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
    auto image = status_icon(choose_tray_image(in.transport_state, in.has_active_target, in.has_targets));
    return app.shell().create_status_item(kStatusItem, image, /*template_image=*/true);
}

void update_tray_icon(App& app) {
    IconInputs in = read_icon_inputs(app.state());
    TrayImage choice = choose_tray_image(in.transport_state, in.has_active_target, in.has_targets);
    platform::Shell* shell = &app.shell();
    // A failed post means the loop is gone; nothing to show then.
    (void)shell->post_to_main([shell, choice] {
        if (!shell->has_status_item(kStatusItem)) return;
        (void)shell->set_status_image(kStatusItem, status_icon(choice));
    });
    update_tray_title(app);
}

std::string compose_title(const TitleInputs& in) {
    if (in.transport_state == sonos::TransportState::unknown) return {};
    std::vector<std::string> pieces;
    if (in.show_speaker_name && in.target_name) pieces.push_back(*in.target_name);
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
    app.state().volume_display_until.set(app.clock().now() + kVolumeDisplayHold);
}

bool volume_display_held(App& app) {
    const auto now = app.clock().now();
    return app.state().volume_display_until.with([&](const auto& until) { return until && now < *until; });
}

void update_tray_title(App& app) {
    AppState& state = app.state();
    TitleInputs in;
    in.volume_display_active = volume_display_held(app);
    const config::AppConfig config = state.config.copy();
    in.show_speaker_name = config.show_speaker_name;
    in.show_volume = config.show_volume;
    in.volume = state.volume.copy();
    in.transport_state = state.transport_state.copy();
    if (in.transport_state != sonos::TransportState::unknown && in.show_speaker_name) {
        if (auto id = state.active_target_id.copy()) {
            in.target_name = state.targets.with([&](const auto& targets) -> std::optional<std::string> {
                if (const Target* target = find_target(targets, *id)) return target->name;
                return std::nullopt;
            });
        }
    }
    platform::Shell* shell = &app.shell();
    (void)shell->post_to_main([shell, title = compose_title(in)] {
        if (!shell->has_status_item(kStatusItem)) return;
        (void)shell->set_status_title(kStatusItem, title);
    });
    notify_menu_changed(app);
    // The volume and the target's name are in Now Playing too (published
    // only when something in it changed).
    update_now_playing(app);
}

}  // namespace trellin::app
