#pragma once
// What the active target plays: the track (or station) and what its source
// allows. Pure data and the pure rules over it.
#include "platform/track_position.h"
#include "sonos/track_metadata.h"

#include <chrono>
#include <optional>
#include <string>

namespace trellin::app {

struct PlayingTrack {
    sonos::SourceKind source = sonos::SourceKind::none;
    std::string uri;  // the current track's URI
    std::string title;
    std::string artist;
    std::string album;
    std::string station;                  // a radio station's name
    sonos::StreamContent stream_content;  // what the station plays now
    std::string art_uri;                  // as the player gives it
    std::string art_file;                 // local copy of the art; empty until fetched
    std::optional<std::chrono::milliseconds> length;
    // Allowed until the speaker's transport actions say otherwise.
    bool can_next = true;
    bool can_previous = true;
    bool operator==(const PlayingTrack&) const = default;
};

// How far into the track of `track_uri` the speaker was when last read; the
// position moves on from there while `advancing` (the transport playing).
struct ElapsedReading {
    std::string track_uri;
    platform::TrackPosition position;
    bool advancing = false;
};

// Pure: the one-line description: "Title — Artist", "Station — stream text",
// "Station — Title — Artist", "AirPlay", "Title — Artist (Spotify)",
// "Line-In", "TV"; empty when nothing is loaded.
std::string now_playing_line(const PlayingTrack& track);

// What the system's Now Playing entry names: for a station's song the song,
// its artist and the station as the album; for a station's free text that
// text under the station's name. Empty title: nothing to name.
struct NowPlayingNames {
    std::string title;
    std::string artist;
    std::string album;
    bool operator==(const NowPlayingNames&) const = default;
};
NowPlayingNames now_playing_names(const PlayingTrack& track);

// Pure: the track from what the player reported.
PlayingTrack playing_track_from(const sonos::PositionInfo& position, const sonos::MediaInfo& media,
                                const sonos::TransportActions& actions);

}  // namespace trellin::app
