/*
 * Builds a Now Playing entry in two layers. The state-only overload sets the fallback title,
 * playback state and rate; the full overload starts from that result and lays track, volume,
 * position and target over it.
 */
#include "app/view/now_playing.h"

#include "app/model/targets.h"

#include <cmath>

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
    return info;
}

platform::NowPlaying now_playing_for(sonos::TransportState transport_state, const PlayingTrack& track,
                                     std::int32_t volume, const std::optional<std::string>& target_name,
                                     const std::optional<platform::TrackPosition>& position) {
    platform::NowPlaying info = now_playing_for(transport_state);
    NowPlayingNames names = now_playing_names(track);
    // An empty title leaves the fallback from the state-only overload in place, while artist and
    // album are overwritten even when empty.
    if (!names.title.empty()) info.title = std::move(names.title);
    info.artist = std::move(names.artist);
    info.album = std::move(names.album);
    if (!track.art_file.empty()) info.art_url = "file://" + track.art_file;
    // The count times 1000 gives microseconds: 215000 becomes 215000000. Without a length the
    // field stays unset.
    if (track.length) info.length_us = std::int64_t(track.length->count()) * 1000;
    info.position = position;
    // A negative volume means none is known and leaves the field untouched; 40 becomes 0.4 and
    // anything above 100 is capped at 1.0.
    if (volume >= 0) info.volume = std::min(volume, 100) / 100.0;
    info.can_next = track.can_next;
    info.can_previous = track.can_previous;
    info.target_name = target_name.value_or("");
    info.line = now_playing_line(track);
    return info;
}

}  // namespace trellin::app
