#pragma once
// The status item's icon and title, as pure rules of the core's state.
#include "app/model/tray_images.h"
#include "platform/shell.h"
#include "sonos/playback.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trellin::app {

// Pure: which of the four images stands for this state.
TrayImage choose_tray_image(sonos::TransportState transport_state, bool has_active_target, bool has_targets);

// The status item's picture: the image, and the themed icon drawing the same.
platform::Image status_icon(TrayImage image);

struct TitleInputs {
    bool volume_display_active = false;  // a volume change less than 3 s ago
    bool show_speaker_name = false;
    bool show_volume = false;
    std::int32_t volume = -1;
    sonos::TransportState transport_state = sonos::TransportState::unknown;
    std::optional<std::string> target_name;  // the active target's name, if any
};
// Pure: "{name} {volume}%", either piece optional; empty while the state is
// "UNKNOWN".
std::string compose_title(const TitleInputs& in);

}  // namespace trellin::app
