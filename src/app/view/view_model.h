#pragma once
// The one view of the core's state: the status item's icon, title and menu,
// and Now Playing, all derived from one snapshot by one pure function.
#include "app/model/track_info.h"
#include "app/model/tray_images.h"
#include "app/view/menu_builder.h"
#include "platform/menu_model.h"
#include "platform/shell.h"
#include "sonos/playback.h"

#include <optional>
#include <string>

namespace trellin::app {

struct ViewSnapshot {
    // Everything the menu shows; its transport state, volume and settings
    // are the ones the title uses too.
    MenuSnapshot menu;
    // What the icon and Now Playing show: the state before a short transition.
    sonos::TransportState shown_state = sonos::TransportState::unknown;
    std::optional<std::string> target_name;  // the active target's, if listed
    bool volume_display_active = false;      // the user's own change, less than 3 s ago
    PlayingTrack track;
    std::optional<platform::TrackPosition> position;  // of `track`, once read
};

// What the shell draws.
struct ViewModel {
    TrayImage icon = TrayImage::no_connection;
    std::string title;
    platform::Menu menu;
    platform::NowPlaying now_playing;
};

// Pure.
ViewModel derive_view(const ViewSnapshot& snap);

}  // namespace trellin::app
