/*
 * Checks how a player's raw report becomes what the user reads: the menu's one line, and the
 * title, artist and album of the Now Playing entry. A position (the track) and a media info (the
 * source) go into playing_track_from, and its result goes through now_playing_line and
 * now_playing_names. A table of hand-written reports covers the choice of source and the rules for
 * the text. After it, stored player markup goes through the parsers first, so parsing and wording
 * are tested as one path.
 */
#include "app/model/track_info.h"

#include "sonos/event_body.h"
#include "sonos/event_changes.h"
#include "sonos/fixture_file.h"

#include <gtest/gtest.h>

namespace trellin::app {
namespace {

using sonos::SourceKind;

// What the player reports, as the reads and events carry it.
struct Reported {
    const char* current_uri;  // GetMediaInfo's CurrentURI ("" when unknown)
    // Can differ from current_uri: a queue row has x-rincon-queue there and the playing file here.
    // The source then decides the kind, as an x-sonos-spotify track is Spotify under a Connect
    // source but radio under x-sonosapi-radio.
    const char* track_uri;
    const char* item_class;  // the track's upnp:class
    const char* title;
    const char* artist;
    // Either tagged fields (TYPE, TITLE, ARTIST, ALBUM between bars) or free text. A TYPE=ADV text
    // is not shown, so the advert row gives the station alone.
    const char* stream_text;  // r:streamContent
    const char* station;      // dc:title of CurrentURIMetaData
};

// What the user sees: the menu's line, and the Now Playing entry's names.
struct Shown {
    SourceKind source;
    const char* line;
    const char* title;
    // With free stream text the station stands here: "Band - Song" is the title and "Radio One"
    // the artist, or "Radio" for a station without a name.
    const char* artist;
    // Holds the station's name when a tagged text or the track itself names the song. With no song
    // the station becomes the title and this stays empty, so the name does not appear twice.
    const char* album;
};

struct Case {
    const char* what;
    Reported in;
    Shown want;
};

// The word after the comma tells the app: airplay and spotify get their own source kinds, while
// the tidal row falls under streaming.
constexpr const char* kAirPlay = "x-sonos-vli:RINCON_000E58A0D00501400:1,airplay:b0287f3c1c55";
constexpr const char* kSpotifyConnect = "x-sonos-vli:RINCON_000E58A0D00501400:2,spotify:e934941535d7";
// The title in the rows using this address is its last part, query included. Such a title has to
// be turned down, or the partnertok value would end up in the menu.
constexpr const char* kTuneInHls =
    "hls-radio://http://tunein.example/hls.m3u8?TGT=TuneIn&station=s24939&partnertok=c2VjcmV0";
constexpr const char* kBbcHls = "hls-radio://http://bbc.example/hls/uk/bbc_radio_two.m3u8";
// The AirPlay rows carry this broadcast class and still are not radio, so the address has to
// outrank the class.
constexpr const char* kLive = "object.item.audioItem.audioBroadcast.live";
constexpr const char* kMusic = "object.item.audioItem.musicTrack";

// A radio line joins station, title and artist with dashes, in that order and without the empty
// parts; for AirPlay and Spotify the app follows the song in brackets. A title that only repeats
// the file name or address counts as none. The tagged title "Green Day - Time Of Your Life (Good
// Riddance)" with an empty ARTIST is split at the dash, while the free text "Band - Song" stays
// whole.
const Case kCases[] = {
    {"a library track",
     {"x-rincon-queue:RINCON_1#0", "x-file-cifs://nas/a.flac", kMusic, "Ex's & Oh's", "Elle King", "", ""},
     {SourceKind::track, "Ex's & Oh's \u2014 Elle King", "Ex's & Oh's", "Elle King", ""}},
    {"AirPlay without a title",
     {kAirPlay, kAirPlay, kLive, "", "", "", ""},
     {SourceKind::airplay, "AirPlay", "AirPlay", "", ""}},
    {"AirPlay with a title",
     {kAirPlay, kAirPlay, kLive, "Blue", "Joni Mitchell", "", ""},
     {SourceKind::airplay, "Blue \u2014 Joni Mitchell (AirPlay)", "Blue", "Joni Mitchell", ""}},
    {"Spotify Connect",
     {kSpotifyConnect, "x-sonos-spotify:spotify%3atrack%3a1?sid=9&flags=8224&sn=1", kMusic, "Song 2", "Blur", "", ""},
     {SourceKind::spotify, "Song 2 \u2014 Blur (Spotify)", "Song 2", "Blur", ""}},
    {"another app's stream without a title",
     {"x-sonos-vli:RINCON_1:3,tidal:5f1c", "x-sonos-vli:RINCON_1:3,tidal:5f1c", "", "", "", "", ""},
     {SourceKind::streaming, "Streaming", "Streaming", "", ""}},
    {"TuneIn over HLS: the file name is no title, the tagged song is read",
     {"x-sonosapi-stream:s24939?sid=254&flags=8224&sn=0", kTuneInHls, "object.item",
      "hls.m3u8?TGT=TuneIn&station=s24939&partnertok=c2VjcmV0", "",
      "TYPE=SNG|TITLE text=\"Spot Block End\" amgTrackId=\"1234567\"|ARTIST |ALBUM ", "Radio Paradise"},
     {SourceKind::radio, "Radio Paradise \u2014 Spot Block End", "Spot Block End", "", "Radio Paradise"}},
    {"TuneIn over HLS with nothing but the track",
     {kTuneInHls, kTuneInHls, "object.item", "hls.m3u8?TGT=TuneIn&station=s24939&partnertok=c2VjcmV0", "", "", ""},
     {SourceKind::radio, "Radio", "Radio", "", ""}},
    {"BBC over HLS titled after its file",
     {kBbcHls, kBbcHls, "object.item", "bbc_radio_two.m3u8", "", "", "bbc_radio_two.m3u8"},
     {SourceKind::radio, "Radio", "Radio", "", ""}},
    {"an HLS station with a tagged song",
     {kBbcHls, kBbcHls, "object.item", "bbc_radio_two.m3u8", "", "BR P|TYPE=SNG|TITLE 7.15.17 LA|ARTIST Eagles|ALBUM ",
      "BBC Radio 2"},
     {SourceKind::radio, "BBC Radio 2 \u2014 7.15.17 LA \u2014 Eagles", "7.15.17 LA", "Eagles", "BBC Radio 2"}},
    {"a tagged title holding Artist - Title",
     {"x-sonosapi-stream:s1?sid=254", "x-sonosapi-stream:s1?sid=254", "object.item", "x-sonosapi-stream:s1", "",
      "TYPE=SNG|TITLE Green Day - Time Of Your Life (Good Riddance)|ARTIST |ALBUM ", "Radio Two"},
     {SourceKind::radio, "Radio Two \u2014 Time Of Your Life (Good Riddance) \u2014 Green Day",
      "Time Of Your Life (Good Riddance)", "Green Day", "Radio Two"}},
    {"a station between songs (tagged, empty title)",
     {"x-sonosapi-stream:s1?sid=254", "x-sonosapi-stream:s1?sid=254", "object.item", "", "",
      "TYPE=SNG|TITLE |ARTIST |ALBUM ", "Radio Two"},
     {SourceKind::radio, "Radio Two", "Radio Two", "", ""}},
    {"a station's advert",
     {"x-sonosapi-stream:s1?sid=254", "x-sonosapi-stream:s1?sid=254", "object.item", "", "", "TYPE=ADV|TITLE Buy",
      "Radio Two"},
     {SourceKind::radio, "Radio Two", "Radio Two", "", ""}},
    {"a station's free text, shown as it is",
     {"x-sonosapi-stream:s1?sid=254", "x-sonosapi-stream:s1?sid=254", "object.item", "x-sonosapi-stream:s1", "",
      "Band - Song", "Radio One"},
     {SourceKind::radio, "Radio One \u2014 Band - Song", "Band - Song", "Radio One", ""}},
    {"a music service's radio naming the song in the track",
     {"x-sonosapi-radio:ST%3a1001?sid=9&flags=8296&sn=1", "x-sonos-spotify:spotify%3atrack%3a1?sid=9", kMusic,
      "Teardrop", "Massive Attack", "", "<3 Love Songs"},
     {SourceKind::radio, "<3 Love Songs \u2014 Teardrop \u2014 Massive Attack", "Teardrop", "Massive Attack",
      "<3 Love Songs"}},
    {"a station without a name naming a song",
     {"x-rincon-mp3radio://radio.example/live", "x-rincon-mp3radio://radio.example/live", "", "", "", "Band - Song",
      ""},
     {SourceKind::radio, "Radio \u2014 Band - Song", "Band - Song", "Radio", ""}},
    {"a station named only by its track",
     {"x-rincon-mp3radio://radio.example/live", "x-rincon-mp3radio://radio.example/live", "", "Radio X", "", "", ""},
     {SourceKind::radio, "Radio X", "Radio X", "", ""}},
    {"a web stream the class calls a broadcast",
     {"http://radio.example/live.mp3", "http://radio.example/live.mp3", "object.item.audioItem.audioBroadcast",
      "live.mp3", "", "", "Jazz FM"},
     {SourceKind::radio, "Jazz FM", "Jazz FM", "", ""}},
    {"Apple Music over HLS is a track",
     {"x-rincon-queue:RINCON_1#0", "x-sonosapi-hls-static:ALkSOiGfUBY?sid=204", kMusic, "Turn Down for What",
      "DJ Snake & Lil Jon", "", ""},
     {SourceKind::track, "Turn Down for What \u2014 DJ Snake & Lil Jon", "Turn Down for What", "DJ Snake & Lil Jon",
      ""}},
    {"line-in",
     {"x-rincon-stream:RINCON_1", "x-rincon-stream:RINCON_1", "object.item.audioItem", "Kitchen", "", "", ""},
     {SourceKind::line_in, "Line-In \u2014 Kitchen", "Kitchen", "", ""}},
    {"TV",
     {"x-sonos-htastream:RINCON_1:spdif", "x-sonos-htastream:RINCON_1:spdif", "", "", "", "", ""},
     {SourceKind::tv, "TV", "TV", "", ""}},
    {"nothing loaded", {"", "", "", "", "", "", ""}, {SourceKind::none, "", "", "", ""}},
};

TEST(TrackInfo, WhatPlaysAsTheUserSeesIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        sonos::PositionInfo position;
        position.track_uri = c.in.track_uri;
        position.track.title = c.in.title;
        position.track.creator = c.in.artist;
        position.track.item_class = c.in.item_class;
        // The text goes through the parser rather than being filled in by hand, so a row fails if
        // either the parsing or the wording changes.
        position.track.stream_content = sonos::parse_stream_content(c.in.stream_text);
        // The source's class stays empty, so these rows rely on the addresses and the track's own
        // class; the next test covers the source's class.
        const sonos::MediaInfo media{c.in.current_uri, c.in.station, ""};
        const PlayingTrack track = playing_track_from(position, media, {});
        EXPECT_EQ(track.source, c.want.source);
        EXPECT_EQ(now_playing_line(track), c.want.line);
        // The inner parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(now_playing_names(track), (NowPlayingNames{c.want.title, c.want.artist, c.want.album}));
    }
}

TEST(TrackInfo, TheSourcesClassMakesAWebStreamRadio) {
    sonos::PositionInfo position;
    position.track_uri = "http://radio.example/live.mp3";
    position.track.item_class = "object.item";
    // Neither the plain http address nor the track's object.item marks a broadcast; the third
    // field, the source's class, is what does.
    const sonos::MediaInfo media{position.track_uri, "Jazz FM", "object.item.audioItem.audioBroadcast"};
    EXPECT_EQ(playing_track_from(position, media, {}).source, SourceKind::radio);
}

// From the players' own markup (tests/fixtures) to the menu's line.
TEST(TrackInfo, FromTheRepliesToTheLine) {
    struct FixtureCase {
        const char* didl;
        const char* track_uri;
        // Left as {} where nothing is known of the source. The tagged TuneIn file runs both ways:
        // with a station the line starts with "Radio Paradise", without one just with "Radio".
        sonos::MediaInfo media;
        SourceKind source;
        const char* line;
    };
    const FixtureCase cases[] = {
        {"didl_TrackMetaData_airplay_empty-res_no-title__written.xml",
         kAirPlay,
         {kAirPlay, "", ""},
         SourceKind::airplay,
         "AirPlay"},
        {"didl_TrackMetaData_hls-radio_TuneIn_tagged-streamContent__written.xml",
         "hls-radio://http://tunein.example/hls.m3u8?TGT=TuneIn&station=s24939&partnertok=c2VjcmV0LXRva2Vu",
         {"x-sonosapi-stream:s24939?sid=254&flags=8224&sn=0", "Radio Paradise", "object.item.audioItem.audioBroadcast"},
         SourceKind::radio,
         "Radio Paradise \u2014 Spot Block End"},
        {"didl_TrackMetaData_hls-radio_TuneIn_tagged-streamContent__written.xml",
         "hls-radio://http://tunein.example/hls.m3u8?TGT=TuneIn&station=s24939&partnertok=c2VjcmV0LXRva2Vu",
         {},
         SourceKind::radio,
         "Radio \u2014 Spot Block End"},
        {"didl_TrackMetaData_hls-radio_BBC_filename-title__written.xml",
         "hls-radio://http://bbc.example/hls/uk/sbr_high/ak/bbc_radio_two.m3u8",
         {},
         SourceKind::radio,
         "Radio"},
        {"didl_TrackMetaData_ampersand-creator_hls-static__openhab.xml",
         "x-sonosapi-hls-static:librarytrack%3ai.eoD8VQ5SZOB8QX7?sid=204&flags=8232&sn=9",
         {"x-rincon-queue:RINCON_1#0", "", ""},
         SourceKind::track,
         "Turn Down for What \u2014 DJ Snake & Lil Jon"},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.didl);
        sonos::PositionInfo position;
        position.track_uri = c.track_uri;
        auto meta = sonos::parse_track_metadata(test::fixture_file(c.didl));
        // A failed parse ends the whole test here, before *meta is read. The message is built only
        // on failure, when there is an error to ask for.
        ASSERT_TRUE(meta.has_value()) << meta.error().message;
        position.track = std::move(*meta);
        const PlayingTrack track = playing_track_from(position, c.media, {});
        EXPECT_EQ(track.source, c.source);
        EXPECT_EQ(now_playing_line(track), c.line);
        // EXPECT_EQ does not stop the loop, so a wrong line still gets here and the failure tells
        // whether it held the token.
        EXPECT_EQ(now_playing_line(track).find("partnertok"), std::string::npos) << "a token is never shown";
    }

    // An AirPlay event, and a line-in whose source metadata is not well-formed.
    auto set = sonos::parse_property_set(test::fixture_file("event_AVTransport_LastChange_airplay__written.xml"));
    ASSERT_TRUE(set.has_value()) << set.error().message;
    // The event is read in two steps, the property set first and the transport change out of it.
    // Each result is asserted before it is dereferenced.
    auto change = sonos::parse_transport_change(*set);
    ASSERT_TRUE(change.has_value()) << change.error().message;
    ASSERT_TRUE(change->track.has_value());
    EXPECT_EQ(now_playing_line(playing_track_from(change->track->position, change->track->media, *change->actions)),
              "AirPlay");
    // The reply must still parse when the metadata inside it does not: the address survives, while
    // the station's title and class come back empty.
    auto media = sonos::parse_media_info(
        test::fixture_file("soap_GetMediaInfo_line-in_malformed-CurrentURIMetaData__written.xml"));
    ASSERT_TRUE(media.has_value()) << media.error().message;
    EXPECT_EQ(*media, (sonos::MediaInfo{"x-rincon-stream:RINCON_000E58A0D00501400", "", ""}))
        << "only the metadata lost";
    // No track metadata is filled in, so there is no title to add and the line is "Line-In" alone.
    // The table's line-in row has the title "Kitchen" and shows it after the dash.
    sonos::PositionInfo line_in;
    line_in.track_uri = media->current_uri;
    EXPECT_EQ(now_playing_line(playing_track_from(line_in, *media, {})), "Line-In");
}

}  // namespace
}  // namespace trellin::app
