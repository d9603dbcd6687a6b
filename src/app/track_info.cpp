/*
 * Turns the player's position, media and transport action answers into one PlayingTrack, and
 * renders such a track as a single line of text. The source kind links the two: playing_track_from
 * settles it, and now_playing_line picks by it which fields to show. Neither touches shared state.
 */
#include "app/track_info.h"

#include <fmt/format.h>

namespace trellin::app {
namespace {

// An empty side drops the dash as well, so a track without an artist shows as its bare title.
std::string joined(std::string_view first, std::string_view second) {
    if (first.empty()) return std::string(second);
    if (second.empty()) return std::string(first);
    return fmt::format("{} \u2014 {}", first, second);
}

}  // namespace

std::string now_playing_line(const PlayingTrack& item) {
    using sonos::SourceKind;
    switch (item.source) {
    case SourceKind::none: return {};
    case SourceKind::radio: return joined(item.station.empty() ? item.title : item.station, item.stream_content);
    case SourceKind::line_in: return item.title.empty() ? "Line-In" : joined("Line-In", item.title);
    case SourceKind::tv: return "TV";
    case SourceKind::track:
        if (item.title.empty()) return {};
        return joined(item.title, item.artist);
    }
    return {};
}

PlayingTrack playing_track_from(const sonos::PositionInfo& position, const sonos::MediaInfo& media,
                                const sonos::TransportActions& actions) {
    PlayingTrack t;
    t.uri = position.track_uri;
    // The media URI describes what was loaded, so it decides the source when present; the track
    // URI only stands in for it.
    t.source = sonos::source_kind(!media.current_uri.empty() ? media.current_uri : position.track_uri);
    // A queue names the track, not the source: the track's own URI tells
    // what it is (a queued radio stream is still radio).
    if (media.current_uri.starts_with("x-rincon-queue:")) {
        t.source = position.track_uri.empty() ? sonos::SourceKind::none : sonos::source_kind(position.track_uri);
    }
    // A source that looks like a track but comes with neither metadata nor a track URI has nothing
    // to show, so it counts as nothing loaded.
    if (t.source == sonos::SourceKind::track && position.track.empty() && position.track_uri.empty()) {
        t.source = sonos::SourceKind::none;
    }
    t.title = position.track.title;
    t.artist = position.track.creator;
    t.album = position.track.album;
    t.stream_content = position.track.stream_content;
    t.art_uri = position.track.album_art_uri;
    t.length = position.duration;
    // A zero duration is stored as no length, so readers have one case for "unknown" instead of
    // two.
    if (t.length && t.length->count() == 0) t.length.reset();
    if (t.source == sonos::SourceKind::radio) t.station = media.title;
    t.can_next = actions.next;
    t.can_previous = actions.previous;
    return t;
}

}  // namespace trellin::app
