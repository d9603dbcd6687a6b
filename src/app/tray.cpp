/*
 * Decides what the status item shows. The image follows from the transport state and whether a
 * target is chosen; the title is joined from the speaker's name and the volume. build_tray creates
 * the item once, before the core runs, and records the image it used in the pushed view.
 */
#include "app/tray.h"

#include "app/targets.h"
#include "app/volume.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

namespace trellin::app {

// The image names what can be done next, not the current state: playing gives pause, paused or
// stopped gives play. Unknown and transitioning fall through to no_connection.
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
    // fatal must not return, because the next line dereferences the result.
    if (!decoded) fatal("invalid icon");
    return std::move(*decoded);
}

}  // namespace

platform::Image status_icon(TrayImage image) {
    platform::Image icon = decode_or_die(image);
    icon.icon_name = tray_icon_name(image);
    return icon;
}

Result<> build_tray(App& app, const config::AppConfig& loaded) {
    // With the state unknown and no targets yet, this yields no_connection whether or not a
    // default target is stored.
    const TrayImage choice = choose_tray_image(sonos::TransportState::unknown, loaded.default_target_id.has_value(),
                                               /*has_targets=*/false);
    auto created = app.shell().create_status_item(kStatusItem, status_icon(choice), /*template_image=*/true);
    // Before the core's first task: from here on the strand alone writes it.
    if (created) app.pushed_view().icon = choice;
    return created;
}

std::string compose_title(const TitleInputs& in) {
    if (in.transport_state == sonos::TransportState::unknown) return {};
    std::vector<std::string> pieces;
    if (in.show_speaker_name && in.target_name) pieces.push_back(*in.target_name);
    // A negative volume has not been read yet and is left out. "Kitchen" at 25 gives "Kitchen
    // 25%".
    if ((in.volume_display_active || in.show_volume) && in.volume >= 0) {
        pieces.push_back(fmt::format("{}%", in.volume));
    }
    return fmt::format("{}", fmt::join(pieces, " "));
}

bool volume_display_held(App& app) {
    const auto now = app.clock().now();
    const auto& until = app.state().volume_display_until;
    return until && now < *until;
}

}  // namespace trellin::app
