/*
 * Checks the step from what a player reports to what the desktop shows as now playing.
 * playing_track_from() sorts the player's replies into a PlayingTrack with a source kind, and
 * now_playing_for() and now_playing_line() turn that, the transport state and the volume into
 * titles, rates and one line of text. Two smaller rules are tested as well: which album art
 * addresses are accepted, and when an event subscription is renewed.
 */
#include "app/view/now_playing.h"

#include "app/household/album_art.h"
#include "app/household/event_subscriptions.h"
#include "app/household/playing_track.h"

#include <gtest/gtest.h>

namespace trellin::app {
namespace {

using platform::PlaybackState;

TEST(NowPlayingFor, StateMapping) {
    struct Case {
        const char* state;
        PlaybackState playback;
        double rate;
    };
    // Only the exact "PLAYING" and "PAUSED_PLAYBACK" have a state of their own. Stopped,
    // transitioning and the variant with a trailing space all end as unknown, and the rate is 1.0
    // only while playing.
    for (const Case& c :
         {Case{"PLAYING", PlaybackState::playing, 1.0}, Case{"PAUSED_PLAYBACK", PlaybackState::paused, 0.0},
          Case{"STOPPED", PlaybackState::unknown, 0.0}, Case{"UNKNOWN", PlaybackState::unknown, 0.0},
          Case{"TRANSITIONING", PlaybackState::unknown, 0.0}, Case{"PLAYING ", PlaybackState::unknown, 0.0}}) {
        SCOPED_TRACE(c.state);
        auto info = now_playing_for(sonos::parse_transport_state(c.state));
        EXPECT_EQ(info.state, c.playback);
        EXPECT_EQ(info.rate, c.rate);
        // No track is passed here, so the title falls back to "Sonos" in every state.
        EXPECT_EQ(info.title, "Sonos");
    }
}

// A track with every shown field filled in. Other tests copy it and clear one field to see what
// that field contributes.
PlayingTrack library_track() {
    PlayingTrack t;
    t.source = sonos::SourceKind::track;
    t.uri = "x-file-cifs://nas/a.flac";
    t.title = "Ex's & Oh's";
    t.artist = "Elle King";
    t.album = "Love Stuff";
    t.length = std::chrono::milliseconds(202000);
    t.art_file = "/cache/trellin/art/1.img";
    t.can_next = t.can_previous = true;
    return t;
}

TEST(NowPlayingFor, TrackVolumeAndTooltip) {
    auto info = now_playing_for(sonos::TransportState::playing, library_track(), 35, std::string("Kitchen"));
    EXPECT_EQ(info.state, PlaybackState::playing);
    EXPECT_EQ(info.title, "Ex's & Oh's");
    EXPECT_EQ(info.artist, "Elle King");
    EXPECT_EQ(info.album, "Love Stuff");
    // The track holds milliseconds and the result microseconds: 202000 becomes 202000000.
    EXPECT_EQ(info.length_us, 202000000);
    // The scheme is put before an absolute path, which gives the three slashes.
    EXPECT_EQ(info.art_url, "file:///cache/trellin/art/1.img");
    // Percent becomes a fraction, 35 to 0.35.
    EXPECT_DOUBLE_EQ(info.volume, 0.35);
    EXPECT_TRUE(info.can_next && info.can_previous);
    EXPECT_EQ(info.target_name, "Kitchen");
    EXPECT_EQ(info.line, "Ex's & Oh's \u2014 Elle King");
}

TEST(NowPlayingFor, NothingKnownKeepsSonosAndUnknownVolume) {
    auto info = now_playing_for(sonos::TransportState::stopped, PlayingTrack{}, -1, std::nullopt);
    EXPECT_EQ(info.title, "Sonos");
    // The unknown volume -1 must stay negative, so that it cannot be read as silence.
    EXPECT_LT(info.volume, 0.0);
    EXPECT_EQ(info.line, "");
    EXPECT_TRUE(info.can_next && info.can_previous) << "allowed until the speaker's actions say no";
    // A track without a length reports 0.
    EXPECT_EQ(info.length_us, 0);
}

TEST(NowPlayingLine, Table) {
    PlayingTrack radio;
    radio.source = sonos::SourceKind::radio;
    radio.station = "Radio One";
    radio.stream_content.text = "Band - Song";
    PlayingTrack radio_quiet = radio;
    // The same station with nothing announced, so the line is the station alone, without a dash.
    radio_quiet.stream_content = {};
    PlayingTrack line_in;
    line_in.source = sonos::SourceKind::line_in;
    PlayingTrack tv;
    tv.source = sonos::SourceKind::tv;
    PlayingTrack untitled = library_track();
    untitled.title.clear();
    PlayingTrack no_artist = library_track();
    no_artist.artist.clear();
    EXPECT_EQ(now_playing_line(library_track()), "Ex's & Oh's \u2014 Elle King");
    EXPECT_EQ(now_playing_line(no_artist), "Ex's & Oh's");
    // Without a title there is no line, even though the artist is known.
    EXPECT_EQ(now_playing_line(untitled), "");
    EXPECT_EQ(now_playing_line(radio), "Radio One \u2014 Band - Song");
    EXPECT_EQ(now_playing_line(radio_quiet), "Radio One");
    EXPECT_EQ(now_playing_line(line_in), "Line-In");
    EXPECT_EQ(now_playing_line(tv), "TV");
    EXPECT_EQ(now_playing_line(PlayingTrack{}), "");
    // A radio's Now Playing: what plays now as the title, the station as the artist.
    auto info = now_playing_for(sonos::TransportState::playing, radio, 10, std::nullopt);
    // The line puts the station first, but the separate fields are the other way round: the
    // announced text is the title.
    EXPECT_EQ(info.title, "Band - Song");
    EXPECT_EQ(info.artist, "Radio One");
}

TEST(PlayingTrackFrom, SourcesAsThePlayerReportsThem) {
    sonos::PositionInfo queued;
    queued.track_uri = "x-file-cifs://nas/a.flac";
    queued.track.title = "A";
    sonos::MediaInfo queue{"x-rincon-queue:RINCON_1#0", ""};
    EXPECT_EQ(playing_track_from(queued, queue, {true, true}).source, sonos::SourceKind::track);
    // The queue is loaded but the position names no track, which counts as nothing playing.
    EXPECT_EQ(playing_track_from(sonos::PositionInfo{}, queue, {}).source, sonos::SourceKind::none);

    sonos::PositionInfo stream;
    stream.track_uri = "x-sonosapi-stream:s1?sid=254";
    stream.track.stream_content.text = "Now: Song";
    // A zero duration is what the stream reports, and it must come out as no length instead of a
    // length of 0.
    stream.duration = std::chrono::milliseconds(0);
    auto radio = playing_track_from(stream, sonos::MediaInfo{"x-sonosapi-stream:s1?sid=254", "Radio One"}, {});
    EXPECT_EQ(radio.source, sonos::SourceKind::radio);
    EXPECT_EQ(radio.station, "Radio One");
    EXPECT_FALSE(radio.length.has_value()) << "a stream has no length";
    // The empty last argument allows no skipping, so can_next is false here, unlike in a
    // PlayingTrack that was never filled from a player.
    EXPECT_FALSE(radio.can_next);

    sonos::PositionInfo line;
    line.track_uri = "x-rincon-stream:RINCON_1";
    // The address scheme alone marks a line-in; neither title nor station is given.
    EXPECT_EQ(playing_track_from(line, sonos::MediaInfo{"x-rincon-stream:RINCON_1", ""}, {}).source,
              sonos::SourceKind::line_in);
}

TEST(AlbumArtUrl, OnlyTheSpeakersOwnArt) {
    struct Case {
        const char* art;
        std::optional<std::string> want;
    };
    // A bare path is completed with the speaker's address and port 1400. A full address is kept
    // only when scheme, host and port are the speaker's own, so a missing port, another port or a
    // user name before the host gives no result.
    const Case cases[] = {
        {"/getaa?s=1&u=x-file", "http://192.0.2.5:1400/getaa?s=1&u=x-file"},
        {"http://192.0.2.5:1400/getaa?s=1", "http://192.0.2.5:1400/getaa?s=1"},
        {"http://192.0.2.6:1400/getaa?s=1", std::nullopt},  // another host
        {"http://192.0.2.5/getaa", std::nullopt},           // another port
        {"http://192.0.2.5:8080/a.jpg", std::nullopt},
        {"https://i.scdn.co/image/ab67", std::nullopt},  // the internet: never
        {"//evil.example/a.jpg", std::nullopt},          // scheme-relative
        {"http://user@192.0.2.5:1400/a", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(album_art_url(c.art, "192.0.2.5"), c.want) << c.art;
}

TEST(Subscriptions, RenewedWellBeforeTheyRunOut) {
    using std::chrono::seconds;
    // The margin shrinks with the lifetime: an hour is renewed 60 seconds early, two minutes 30
    // seconds early. Very short lifetimes get a floor of 5 seconds.
    EXPECT_EQ(renewal_delay(seconds(3600)), Clock::duration(seconds(3540)));
    EXPECT_EQ(renewal_delay(seconds(120)), Clock::duration(seconds(90)));
    EXPECT_EQ(renewal_delay(seconds(4)), Clock::duration(seconds(5)));  // never in a tight loop
}

}  // namespace
}  // namespace trellin::app
