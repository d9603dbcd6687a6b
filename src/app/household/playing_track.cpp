/*
 * Reads what a target's coordinator is playing and stores it in the shared state under the
 * target's stamp. The position comes first, since it names the track; the media info and the
 * allowed actions then complete the description. A full read makes all three requests, while the
 * poll's follow-up makes one and goes on to the others only when the state or the track changed.
 * Storing a track may start an album art download, which runs as its own task.
 */
#include "app/household/playing_track.h"

#include "app/core/live_updates.h"
#include "app/core/transport_settings_state.h"
#include "app/household/album_art.h"
#include "app/model/transport_settings.h"
#include "log/log.h"

#include <fmt/format.h>

namespace trellin::app {
namespace {

// Same track, as far as what is shown goes (art and actions aside).
bool same_item(const PlayingTrack& a, const PlayingTrack& b) {
    return a.source == b.source && a.uri == b.uri && a.title == b.title && a.artist == b.artist;
}

// Ahead of the track it belongs to: a new track then shows with its position.
void store_reading_elapsed(App& app, TargetStamp stamp, const sonos::PositionInfo& position) {
    if (position.elapsed) store_elapsed(app, stamp, position.track_uri, *position.elapsed);
}

// The art URI is taken by value and stored along with the file, because the playing track may have
// changed by the time the download ends.
boost::asio::awaitable<void> fetch_art(AppHandle app, std::string art_uri, std::string url) {
    auto file = co_await fetch_album_art(app->http(), url);
    if (!file) co_return;
    store_art_file(*app, art_uri, file->string());
}

}  // namespace

void store_playing_track(AppHandle app, TargetStamp stamp, PlayingTrack track, const std::string& speaker_ip) {
    // Resolved before the track is moved from on the next line.
    const auto url = album_art_url(track.art_uri, speaker_ip);
    auto stored = replace_playing_track(*app, stamp, std::move(track));
    // Spawned, not awaited, so the track shows at once and its art follows. Nothing is fetched
    // when the store returned nothing, when there is no URL, or when the stored track already has
    // its file.
    if (stored && url && stored->art_file.empty()) app->spawn(fetch_art(app, stored->art_uri, *url));
}

namespace {

// The rest of a full read, once the position is known: the source (for a
// station's name) and what it allows.
boost::asio::awaitable<void> read_source_and_store(AppHandle app, std::string ip, TargetStamp stamp,
                                                   sonos::PositionInfo position) {
    auto log = log::get(kLogTarget);
    store_reading_elapsed(*app, stamp, position);
    auto media = co_await sonos::get_media_info(app->http(), ip);
    if (!media) log->debug("Read media error: {}", media.error().message);
    if (media) store_plays_from_queue(*app, stamp, plays_from_queue(*media));
    auto actions = co_await sonos::get_current_transport_actions(app->http(), ip);
    if (!actions) log->debug("Read transport actions error: {}", actions.error().message);
    // A part that failed goes in as an empty default; the block below then puts back what was
    // known.
    PlayingTrack track =
        playing_track_from(position, media.value_or(sonos::MediaInfo{}), actions.value_or(sonos::TransportActions{}));
    if (!media || !actions) {
        // Keep what was known of the parts that could not be read.
        const PlayingTrack known = app->state().playing_track;
        if (!media) {
            track.station = known.station;
            if (same_item(known, track)) track.source = known.source;
        }
        if (!actions) {
            track.can_next = known.can_next;
            track.can_previous = known.can_previous;
        }
    }
    store_playing_track(app, stamp, std::move(track), ip);
}

}  // namespace

// Without a position there is no track to describe, so a failure ends here and leaves the stored
// track alone.
boost::asio::awaitable<void> read_playing_track(AppHandle app, Target target, TargetStamp stamp) {
    auto position = co_await sonos::get_position_info(app->http(), target.coordinator_ip);
    if (!position) {
        log::get(kLogTarget)->debug("Read track error: {}", position.error().message);
        co_return;
    }
    co_await read_source_and_store(app, target.coordinator_ip, stamp, std::move(*position));
}

boost::asio::awaitable<void> read_elapsed(AppHandle app, Target target, TargetStamp stamp) {
    auto position = co_await sonos::get_position_info(app->http(), target.coordinator_ip);
    if (!position) {
        log::get(kLogTarget)->debug("Read elapsed time error: {}", position.error().message);
        co_return;
    }
    store_reading_elapsed(*app, stamp, *position);
}

boost::asio::awaitable<void> follow_playing_track(AppHandle app, Target target, TargetStamp stamp,
                                                  sonos::TransportState before) {
    if (events_live(*app, target)) co_return;
    const sonos::TransportState now = app->state().transport_state;
    // A change from paused to playing, for example, costs the full three requests; playing before
    // and after costs one, as long as the URI stays the same.
    if (now != before) {
        co_await read_playing_track(app, std::move(target), stamp);
        co_return;
    }
    if (now != sonos::TransportState::playing) co_return;
    auto position = co_await sonos::get_position_info(app->http(), target.coordinator_ip);
    if (!position) {
        log::get(kLogTarget)->debug("Poll track error: {}", position.error().message);
        co_return;
    }
    // Copied after the request, so the comparison is with the track stored now, not the one from
    // before the wait.
    const PlayingTrack known = app->state().playing_track;
    if (position->track_uri != known.uri) {
        // Another track: its source and actions may have changed too.
        co_await read_source_and_store(app, target.coordinator_ip, stamp, std::move(*position));
        co_return;
    }
    store_reading_elapsed(*app, stamp, *position);
    // Starts from the known track because the position tells nothing about the station or the next
    // and previous actions. Only the fields it does carry are replaced, so a new title under an
    // unchanged URI still shows.
    PlayingTrack track = known;
    track.title = position->track.title;
    track.artist = position->track.creator;
    track.album = position->track.album;
    track.stream_content = position->track.stream_content;
    track.art_uri = position->track.album_art_uri;
    store_playing_track(app, stamp, std::move(track), target.coordinator_ip);
}

}  // namespace trellin::app
