#pragma once
// What a player is playing: AVTransport GetPositionInfo (the current track's
// DIDL-Lite), GetMediaInfo (the source, and a radio station's name) and
// GetCurrentTransportActions (whether Next and Previous are possible).
#include "common/result.h"
#include "sonos/http_client.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trellin::sonos {

// What a station says it plays now (r:streamContent), in one of the forms
// players write: free text ("Artist - Title", a programme's name), shown as it
// is, or tagged fields ("TYPE=SNG|TITLE ...|ARTIST ...|ALBUM ...") naming a song.
struct StreamContent {
    std::string text;         // free text; empty for the tagged form
    std::string song_title;   // the tagged form's song
    std::string song_artist;  // may be empty
    bool empty() const { return text.empty() && song_title.empty(); }
    bool operator==(const StreamContent&) const = default;
};
StreamContent parse_stream_content(std::string_view text);

// One DIDL-Lite item as the player describes the current track.
struct TrackMetadata {
    std::string title;                                  // dc:title
    std::string creator;                                // dc:creator
    std::string album;                                  // upnp:album
    std::string album_art_uri;                          // upnp:albumArtURI: relative ("/getaa?...") or absolute
    StreamContent stream_content;                       // r:streamContent: what a radio station is playing now
    std::string item_class;                             // upnp:class
    std::optional<std::chrono::milliseconds> duration;  // res@duration

    bool empty() const { return title.empty() && creator.empty() && album.empty() && stream_content.empty(); }
    bool operator==(const TrackMetadata&) const = default;
};

// Where the sound comes from. The URI's scheme decides; the item's upnp:class
// ("...audioBroadcast...") only for plain web streams and schemes not known.
// A stream sent from an app to the player ("x-sonos-vli:...,airplay:...") is
// named after its kind.
enum class SourceKind { none, track, radio, line_in, tv, airplay, spotify, streaming };
SourceKind source_kind(std::string_view uri, std::string_view item_class = {});

// A length or a time into a track: "H:MM:SS" with optional fractions of a
// second; nothing for anything else
// ("NOT_IMPLEMENTED", "", "0:00:00" is zero and kept).
std::optional<std::chrono::milliseconds> parse_duration(std::string_view text);

// Parses a DIDL-Lite document holding one item (already unescaped). An empty
// text or "NOT_IMPLEMENTED" is empty metadata; markup that is not well-formed
// is an error.
Result<TrackMetadata> parse_track_metadata(std::string_view didl);

struct PositionInfo {
    std::string track_uri;
    TrackMetadata track;
    std::optional<std::chrono::milliseconds> duration;  // TrackDuration, else res@duration
    std::optional<std::chrono::milliseconds> elapsed;   // RelTime: how far into the track
    bool operator==(const PositionInfo&) const = default;
};
// A GetPositionInfo reply (its TrackMetaData is escaped once inside it).
// Metadata that is not well-formed is left empty and the rest kept.
Result<PositionInfo> parse_position_info(std::string_view reply);

struct MediaInfo {
    std::string current_uri;  // CurrentURI: the source ("x-rincon-queue:...", a stream, line-in)
    std::string title;        // dc:title of CurrentURIMetaData: a radio station's name
    std::string item_class;   // upnp:class of CurrentURIMetaData
    bool operator==(const MediaInfo&) const = default;
};
// Metadata that is not well-formed is left empty and the rest kept.
Result<MediaInfo> parse_media_info(std::string_view reply);

// parse_track_metadata for one metadata field of a reply or event: markup
// that is not well-formed is logged as "{field}: malformed metadata ignored"
// (debug) and read as no metadata.
TrackMetadata field_metadata(std::string_view field, std::string_view didl);

struct TransportActions {
    bool next = false;
    bool previous = false;
    bool operator==(const TransportActions&) const = default;
};
// "Set, Stop, Pause, Play, X_DLNA_SeekTime, Next, X_DLNA_SeekTrackNr, Previous".
TransportActions parse_transport_actions(std::string_view list);

boost::asio::awaitable<Result<PositionInfo>> get_position_info(HttpClient& client, std::string ip);
boost::asio::awaitable<Result<MediaInfo>> get_media_info(HttpClient& client, std::string ip);
boost::asio::awaitable<Result<TransportActions>> get_current_transport_actions(HttpClient& client, std::string ip);

}  // namespace trellin::sonos
