#pragma once
// What a player says about the media it plays, in the players' own format:
// GetPositionInfo, GetMediaInfo and GetCurrentTransportActions replies, and
// the DIDL-Lite of a library track. The sources real players have: a queue of
// library tracks (possibly empty), a radio stream with its stream content
// (HLS stations too), a line-in, a TV (home-theatre) input and a stream an app
// sends to the player (AirPlay, Spotify Connect).
#include "sim/household.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::sim {

// The media state of one group coordinator, as the replies need it.
struct MediaView {
    std::string uuid;  // the coordinator's
    std::string room;
    std::string transport_uri;       // "" nothing loaded
    std::string transport_metadata;  // CurrentURIMetaData (plain markup)
    const std::vector<QueueItem>* queue = nullptr;
    std::size_t track = 0;             // 1-based index into the queue; 0 none
    std::string stream_content;        // what a radio station plays now
    std::string rel_time = "0:00:00";  // how far into the current track
};

enum class MediaSource { none, queue, radio, line_in, tv, app_stream, other };
MediaSource media_source(std::string_view transport_uri);

// DIDL-Lite of one library track, the way players describe queue items.
std::string library_track_didl(const TrackSetup& track);
std::string library_track_uri(const TrackSetup& track, std::size_t index);

// The out-arguments (escaped, ready for the envelope).
std::string position_info_args(const MediaView& media);
std::string media_info_args(const MediaView& media);
std::string transport_actions_args(const MediaView& media);

// The pieces the AVTransport event carries (plain text, not escaped).
std::string current_track_uri(const MediaView& media);
std::string current_track_metadata(const MediaView& media);
std::string current_track_duration(const MediaView& media);
std::string current_transport_actions(const MediaView& media);

}  // namespace trellin::sim
