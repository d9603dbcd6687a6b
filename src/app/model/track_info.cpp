#include "app/model/track_info.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

namespace trellin::app {
namespace {

std::string joined(std::string_view first, std::string_view second) {
    if (first.empty()) return std::string(second);
    if (second.empty()) return std::string(first);
    return fmt::format("{} \u2014 {}", first, second);
}

// Players title a stream they know nothing of after its URI: the URI itself,
// without its query, or its file name ("bbc_radio_two.m3u8", "hls.m3u8?TGT=...").
bool names_the_uri(std::string_view title, std::string_view uri) {
    if (title.empty() || uri.empty()) return false;
    const std::string_view without_query = uri.substr(0, uri.find('?'));
    if (title == uri || title == without_query) return true;
    const auto slash = without_query.rfind('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view file = uri.substr(slash + 1);
    return title == file || title == file.substr(0, file.find('?'));
}

std::string_view app_stream_name(sonos::SourceKind kind) {
    switch (kind) {
    case sonos::SourceKind::airplay: return "AirPlay";
    case sonos::SourceKind::spotify: return "Spotify";
    default: return "Streaming";
    }
}

// A station's title that is neither a URI's name nor a song's.
bool titles_the_station(const PlayingTrack& item) {
    return item.artist.empty() && !names_the_uri(item.title, item.uri);
}

std::string station_name(const PlayingTrack& item) {
    if (!item.station.empty()) return item.station;
    if (titles_the_station(item) && !item.title.empty()) return item.title;
    return "Radio";
}

// The song a station plays now, from its stream text or, without one, from
// the track's own title and artist.
struct Song {
    std::string title;
    std::string artist;
};
std::optional<Song> station_song(const PlayingTrack& item) {
    if (!item.stream_content.song_title.empty()) {
        return Song{item.stream_content.song_title, item.stream_content.song_artist};
    }
    if (!item.stream_content.text.empty() || item.title.empty() || item.artist.empty() ||
        names_the_uri(item.title, item.uri)) {
        return std::nullopt;
    }
    return Song{item.title, item.artist};
}

}  // namespace

std::string now_playing_line(const PlayingTrack& item) {
    using sonos::SourceKind;
    switch (item.source) {
    case SourceKind::none: return {};
    case SourceKind::radio:
        if (auto song = station_song(item)) return joined(station_name(item), joined(song->title, song->artist));
        return joined(station_name(item), item.stream_content.text);
    case SourceKind::line_in: return item.title.empty() ? "Line-In" : joined("Line-In", item.title);
    case SourceKind::tv: return "TV";
    case SourceKind::airplay:
    case SourceKind::spotify:
    case SourceKind::streaming:
        if (item.title.empty()) return std::string(app_stream_name(item.source));
        return fmt::format("{} ({})", joined(item.title, item.artist), app_stream_name(item.source));
    case SourceKind::track:
        if (item.title.empty()) return {};
        return joined(item.title, item.artist);
    }
    return {};
}

NowPlayingNames now_playing_names(const PlayingTrack& item) {
    if (item.source == sonos::SourceKind::none) return {};
    if (item.source == sonos::SourceKind::radio) {
        // The station is what is known for sure; the stream text, when there
        // is one, is what plays on it now.
        if (auto song = station_song(item)) return {song->title, song->artist, station_name(item)};
        if (!item.stream_content.text.empty()) return {item.stream_content.text, station_name(item), {}};
        return {station_name(item), {}, {}};
    }
    return {item.title.empty() ? now_playing_line(item) : item.title, item.artist, item.album};
}

PlayingTrack playing_track_from(const sonos::PositionInfo& position, const sonos::MediaInfo& media,
                                const sonos::TransportActions& actions) {
    PlayingTrack t;
    t.uri = position.track_uri;
    // Either description may say it is a broadcast: the track's or the source's.
    const std::string_view item_class = position.track.item_class.find("audioBroadcast") != std::string::npos
                                            ? std::string_view(position.track.item_class)
                                            : std::string_view(media.item_class);
    t.source = sonos::source_kind(!media.current_uri.empty() ? media.current_uri : position.track_uri, item_class);
    // A queue names the track, not the source: the track's own URI tells
    // what it is (a queued radio stream is still radio).
    if (media.current_uri.starts_with("x-rincon-queue:")) {
        t.source = position.track_uri.empty() ? sonos::SourceKind::none
                                              : sonos::source_kind(position.track_uri, position.track.item_class);
    }
    if (t.source == sonos::SourceKind::track && position.track.empty() && position.track_uri.empty()) {
        t.source = sonos::SourceKind::none;
    }
    t.title = position.track.title;
    t.artist = position.track.creator;
    t.album = position.track.album;
    t.stream_content = position.track.stream_content;
    t.art_uri = position.track.album_art_uri;
    t.length = position.duration;
    if (t.length && t.length->count() == 0) t.length.reset();
    if (t.source == sonos::SourceKind::radio && !names_the_uri(media.title, media.current_uri) &&
        !names_the_uri(media.title, position.track_uri)) {
        t.station = media.title;
    }
    t.can_next = actions.next;
    t.can_previous = actions.previous;
    return t;
}

}  // namespace trellin::app
