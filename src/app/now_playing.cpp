/*
 * Turns the transport state into the system's Now Playing entry and publishes it, unless the shell
 * has no such entry to offer.
 */
#include "app/now_playing.h"

namespace trellin::app {

platform::NowPlaying now_playing_for(sonos::TransportState transport_state) {
    platform::NowPlaying info;
    info.title = "Sonos";
    if (transport_state == sonos::TransportState::playing) {
        info.state = platform::PlaybackState::playing;
        info.rate = 1.0;
    } else if (transport_state == sonos::TransportState::paused_playback) {
        info.state = platform::PlaybackState::paused;
    }
    // States other than playing and paused leave the state and rate at platform::NowPlaying's
    // defaults.
    return info;
}

void update_now_playing(App& app) {
    const sonos::TransportState state = app.state().transport_state.copy();
    if (!app.shell().now_playing_available()) return;
    app.shell().publish_now_playing(now_playing_for(state));
}

}  // namespace trellin::app
