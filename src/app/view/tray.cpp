/*
 * Derives the status item's icon and title from the playback state. The icon depends on the state
 * and on whether targets exist; the title joins whichever of name and volume are wanted and known.
 */
#include "app/view/tray.h"

#include "app/model/volume.h"
#include "common/fatal.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

namespace trellin::app {

TrayImage choose_tray_image(sonos::TransportState transport_state, bool has_active_target, bool has_targets) {
    using enum sonos::TransportState;
    // Without an active target the transport state is ignored; only the existence of targets
    // decides.
    if (!has_active_target) return has_targets ? TrayImage::speaker : TrayImage::no_connection;
    if (transport_state == playing) return TrayImage::pause;
    if (transport_state == paused_playback || transport_state == stopped) return TrayImage::play;
    // Every remaining state, such as unknown, ends here even though a target is active.
    return TrayImage::no_connection;
}

namespace {

platform::Image decode_or_die(TrayImage image) {
    auto decoded = decode_png(tray_png(image));
    // An image that does not decode is treated as fatal instead of being passed on as an error.
    if (!decoded) fatal("invalid icon");
    return std::move(*decoded);
}

}  // namespace

platform::Image status_icon(TrayImage image) {
    platform::Image icon = decode_or_die(image);
    icon.icon_name = tray_icon_name(image);
    return icon;
}

std::string compose_title(const TitleInputs& in) {
    if (in.transport_state == sonos::TransportState::unknown) return {};
    std::vector<std::string> pieces;
    if (in.show_speaker_name && in.target_name) pieces.push_back(*in.target_name);
    // A recent volume change shows the volume even when the setting is off, but a negative,
    // unknown volume is left out either way.
    if ((in.volume_display_active || in.show_volume) && in.volume >= 0) {
        pieces.push_back(fmt::format("{}%", in.volume));
    }
    return fmt::format("{}", fmt::join(pieces, " "));
}

}  // namespace trellin::app
