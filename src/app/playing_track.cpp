/*
 * Builds the shared description of the playing track from speaker replies, keeps it current and
 * words it as one line. Replies from a full read pass through playing_track_from, while a poll
 * that finds the same track URI patches a copy of the stored track. Both go to
 * store_playing_track, which compares and replaces in a single with() call and updates the Now
 * Playing entry and the menu only on a change. A finished art download writes its file into the
 * same state later.
 */
#include "app/playing_track.h"

#include "app/album_art.h"
#include "app/event_subscriptions.h"
#include "app/now_playing.h"
#include "app/tray.h"
#include "log/log.h"

#include <fmt/format.h>

namespace trellin::app {
namespace {

// The dash appears only between two non-empty parts, so a missing artist or station name leaves
// none dangling.
std::string joined(std::string_view first, std::string_view second) {
    if (first.empty()) return std::string(second);
    if (second.empty()) return std::string(first);
    return fmt::format("{} \u2014 {}", first, second);
}

// Same track, as far as what is shown goes (art and actions aside).
bool same_item(const PlayingTrack& a, const PlayingTrack& b) {
    return a.source == b.source && a.uri == b.uri && a.title == b.title && a.artist == b.artist;
}

boost::asio::awaitable<void> fetch_art(AppHandle app, std::string art_uri, std::string url) {
    auto file = co_await fetch_album_art(url);
    if (!file) co_return;
    const bool stored = app->state().playing_track.with([&](PlayingTrack& track) {
        // The track may have changed during the download, so the file is kept only while the art
        // URI is still the one it was fetched for. A path already stored counts as no change and
        // spares the update.
        if (track.art_uri != art_uri || track.art_file == file->string()) return false;
        track.art_file = file->string();
        return true;
    });
    if (stored) update_now_playing(*app);
}

}  // namespace

std::string now_playing_line(const PlayingTrack& item) {
    using sonos::SourceKind;
    switch (item.source) {
    case SourceKind::none: return {};
    // Station "Harbour" with stream content "Song A" gives both joined by the dash; without a
    // station name the title takes its place.
    case SourceKind::radio: return joined(item.station.empty() ? item.title : item.station, item.stream_content);
    case SourceKind::line_in: return item.title.empty() ? "Line-In" : joined("Line-In", item.title);
    case SourceKind::tv: return "TV";
    case SourceKind::track:
        // No title means no line, even when the artist is known.
        if (item.title.empty()) return {};
        return joined(item.title, item.artist);
    }
    // Reached only by a source value that no case names.
    return {};
}

PlayingTrack playing_track_from(const sonos::PositionInfo& position, const sonos::MediaInfo& media,
                                const sonos::TransportActions& actions) {
    PlayingTrack t;
    t.uri = position.track_uri;
    // The media URI says what was started, so it goes first; the track's URI stands in when the
    // media reply was empty or failed.
    t.source = sonos::source_kind(!media.current_uri.empty() ? media.current_uri : position.track_uri);
    // A queue names the track, not the source: the track's own URI tells
    // what it is (a queued radio stream is still radio).
    if (media.current_uri.starts_with("x-rincon-queue:")) {
        // A queue without a current track has an empty track URI and counts as no source.
        t.source = position.track_uri.empty() ? sonos::SourceKind::none : sonos::source_kind(position.track_uri);
    }
    // Judged a track, but with neither metadata nor a URI there is nothing to describe.
    if (t.source == sonos::SourceKind::track && position.track.empty() && position.track_uri.empty()) {
        t.source = sonos::SourceKind::none;
    }
    t.title = position.track.title;
    t.artist = position.track.creator;
    t.album = position.track.album;
    t.stream_content = position.track.stream_content;
    t.art_uri = position.track.album_art_uri;
    t.length = position.duration;
    // A zero duration and a missing one become the same value: no length.
    if (t.length && t.length->count() == 0) t.length.reset();
    if (t.source == sonos::SourceKind::radio) t.station = media.title;
    t.can_next = actions.next;
    t.can_previous = actions.previous;
    return t;
}

void store_playing_track(AppHandle app, PlayingTrack track, const std::string& speaker_ip) {
    const auto url = album_art_url(track.art_uri, speaker_ip);
    bool fetch = false;
    const bool changed = app->state().playing_track.with([&](PlayingTrack& current) {
        // A fresh read brings no file path. Without carrying it over for the same art URI, each
        // read would differ from the stored track and fetch the art again.
        if (current.art_uri == track.art_uri) track.art_file = current.art_file;
        fetch = url && track.art_file.empty();
        if (current == track) return false;
        // Copied, not moved: track.art_uri is needed again for the fetch below.
        current = track;
        return true;
    });
    if (!changed) return;
    update_now_playing(*app);
    notify_menu_changed(*app);
    if (fetch) app->spawn(fetch_art(app, track.art_uri, *url));
}

namespace {

// The rest of a full read, once the position is known: the source (for a
// station's name) and what it allows.
boost::asio::awaitable<void> read_source_and_store(AppHandle app, std::string ip, sonos::PositionInfo position) {
    auto log = log::get(kLogTarget);
    auto media = co_await request(sonos::get_media_info(ip));
    if (!media) log->debug("Read media error: {}", media.error().message);
    auto actions = co_await request(sonos::get_current_transport_actions(ip));
    if (!actions) log->debug("Read transport actions error: {}", actions.error().message);
    PlayingTrack track = playing_track_from(position, media.value_or(sonos::MediaInfo{}),
                                            actions.value_or(sonos::TransportActions{}));
    if (!media || !actions) {
        // Keep what was known of the parts that could not be read.
        const PlayingTrack known = app->state().playing_track.copy();
        if (!media) {
            track.station = known.station;
            if (same_item(known, track)) track.source = known.source;
        }
        // The default actions passed in above say nothing about this track, so the last known
        // answers replace them.
        if (!actions) {
            track.can_next = known.can_next;
            track.can_previous = known.can_previous;
        }
    }
    store_playing_track(app, std::move(track), ip);
}

}  // namespace

boost::asio::awaitable<void> read_playing_track(AppHandle app, Target target) {
    auto position = co_await request(sonos::get_position_info(target.coordinator_ip));
    // Ends here without the other two requests, and the stored track stays untouched.
    if (!position) {
        log::get(kLogTarget)->debug("Read track error: {}", position.error().message);
        co_return;
    }
    co_await read_source_and_store(app, target.coordinator_ip, std::move(*position));
}

boost::asio::awaitable<void> follow_playing_track(AppHandle app, Target target, sonos::TransportState before) {
    if (events_live(*app, target)) co_return;
    const sonos::TransportState now = app->state().transport_state.copy();
    // Comes before the playing check, so going from playing to paused still causes a full read;
    // staying paused causes no request at all.
    if (now != before) {
        co_await read_playing_track(app, std::move(target));
        co_return;
    }
    if (now != sonos::TransportState::playing) co_return;
    auto position = co_await request(sonos::get_position_info(target.coordinator_ip));
    if (!position) {
        log::get(kLogTarget)->debug("Poll track error: {}", position.error().message);
        co_return;
    }
    const PlayingTrack known = app->state().playing_track.copy();
    if (position->track_uri != known.uri) {
        // Another track: its source and actions may have changed too.
        co_await read_source_and_store(app, target.coordinator_ip, std::move(*position));
        co_return;
    }
    // Only fields that can change under one URI are overwritten, as when a radio stream moves to
    // its next song; source, station and actions stay.
    PlayingTrack track = known;
    track.title = position->track.title;
    track.artist = position->track.creator;
    track.album = position->track.album;
    track.stream_content = position->track.stream_content;
    track.art_uri = position->track.album_art_uri;
    store_playing_track(app, std::move(track), target.coordinator_ip);
}

}  // namespace trellin::app
