#include "app/now_playing.h"

namespace trellin::app {

platform::NowPlaying now_playing_for(std::string_view transport_state) {
    platform::NowPlaying info;
    info.title = "Sonos";
    if (transport_state == "PLAYING") {
        info.state = platform::PlaybackState::playing;
        info.rate = 1.0;
    } else if (transport_state == "PAUSED_PLAYBACK") {
        info.state = platform::PlaybackState::paused;
    }
    return info;
}

void update_now_playing(App& app) {
    const std::string state = app.state().transport_state.copy();
    if (!app.shell().now_playing_available()) return;
    app.shell().publish_now_playing(now_playing_for(state));
}

}  // namespace trellin::app
