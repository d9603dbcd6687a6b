/*
 * Checks the parsers that turn a player's SOAP replies and UPnP event bodies into typed values,
 * first against captured fixtures, then against tables of small inputs. The data is XML nested in
 * XML: a reply or property set is read first, and text found in it is decoded again as a document
 * of its own. Later tests feed hand-built property sets to the per-service change parsers, which
 * bring the same pieces together. Two failure rules run through the cases: a broken outer document
 * is an error, while an unreadable field inside a good one costs only that field.
 */
#include "sonos/track_metadata.h"

#include "log/log.h"
#include "sonos/event_body.h"
#include "sonos/event_changes.h"
#include "sonos/fixture_file.h"
#include "sonos/topology.h"
#include "sonos/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trellin::sonos {
namespace {

using std::chrono::milliseconds;

// --- real captures ---------------------------------------------------------------

struct PositionCase {
    const char* fixture;
    bool wrap_in_envelope;  // the node-sonos-ts capture holds only the out-arguments
    const char* title;
    const char* creator;
    const char* album;
    // Only the start of the art address is compared; a failing check prints the whole value.
    const char* art_prefix;
    milliseconds duration;
    milliseconds elapsed;
};

// Has no state of its own: it exists to bind PositionCase as the parameter type that GetParam
// returns.
class PositionInfoFixtures : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionInfoFixtures, TrackFieldsDecodedOnce) {
    const PositionCase& c = GetParam();
    std::string reply = test::fixture_file(c.fixture);
    if (c.wrap_in_envelope) {
        // The bare out-arguments are sibling elements, and an XML document must have a single
        // root, so they need a wrapper before parsing. The s: and u: prefixes are declared nowhere
        // here, so the case also depends on the reader accepting undeclared prefixes. The Envelope
        // and Body are not essential: later tests start at the response element.
        reply = "<s:Envelope><s:Body><u:GetPositionInfoResponse>" + reply +
                "</u:GetPositionInfoResponse></s:Body></s:Envelope>";
    }
    auto info = parse_position_info(reply);
    // Must be a fatal check: the lines below dereference info, which holds nothing when the parse
    // failed.
    ASSERT_TRUE(info.has_value()) << info.error().message;
    EXPECT_EQ(info->track.title, c.title);
    EXPECT_EQ(info->track.creator, c.creator);
    EXPECT_EQ(info->track.album, c.album);
    EXPECT_TRUE(info->track.album_art_uri.starts_with(c.art_prefix)) << info->track.album_art_uri;
    EXPECT_EQ(info->track.item_class, "object.item.audioItem.musicTrack");
    EXPECT_EQ(info->duration, c.duration);
    EXPECT_EQ(info->elapsed, c.elapsed);
    EXPECT_TRUE(info->track.stream_content.empty());
    // Called without an item class, so the kind has to follow from the URI alone.
    EXPECT_EQ(source_kind(info->track_uri), SourceKind::track);
    // One level of unescaping in the SOAP layer, one in the XML reader: the
    // URI's own "&" arrives as a plain "&".
    EXPECT_NE(info->track.album_art_uri.find("?s=1&u="), std::string::npos);
}

// The times are the captures' clock fields in milliseconds: 202000 is 3:22 and 142000 is 2:22 for
// the first, 274000 is 4:34 and 124000 is 2:04 for the second. A new capture needs its own row,
// and wrap_in_envelope set to true if it has no root element.
INSTANTIATE_TEST_SUITE_P(
    Captures, PositionInfoFixtures,
    ::testing::Values(PositionCase{"soap_GetPositionInfo_spotify_envelope__jishi-node-sonos-discovery.xml", false,
                                   "Ex's & Oh's", "Elle King", "Love Stuff", "/getaa?s=1&u=x-sonos-spotify",
                                   milliseconds(202000), milliseconds(142000)},
                      PositionCase{"soap_GetPositionInfo_body-only__node-sonos-ts.txt", true,
                                   "All I Want for Christmas Is New Year's Day", "Hurts", "Happiness - Deluxe Edition",
                                   "/getaa?s=1&u=x-sonos-spotify", milliseconds(274000), milliseconds(124000)}));

// Here the DIDL-Lite is handed over as a document, with no SOAP layer around it, so a single round
// of unescaping has to give the plain ampersand in the creator.
TEST(TrackMetadataFixture, UnescapedDidlWithAmpersandCreator) {
    auto meta =
        parse_track_metadata(test::fixture_file("didl_TrackMetaData_ampersand-creator_hls-static__openhab.xml"));
    ASSERT_TRUE(meta.has_value()) << meta.error().message;
    EXPECT_EQ(meta->title, "Turn Down for What");
    EXPECT_EQ(meta->creator, "DJ Snake & Lil Jon");
    EXPECT_EQ(meta->album, "Turn Down for What - Single");
    // An absent duration never equals a number, so this also proves that one was found; 213000 ms
    // is 3:33.
    EXPECT_EQ(meta->duration, milliseconds(213000));
    // An entity left in the address would mean the text was decoded one time too few.
    EXPECT_EQ(meta->album_art_uri.find("&amp;"), std::string::npos);
}

TEST(EventBodyFixture, ZoneGroupTopologyEventCarriesTheEscapedState) {
    auto set = parse_property_set(
        test::fixture_file("zgs_oldform_event_BOOST-bridge_SUB-bonded_fw31.8__jishi-node-sonos-discovery.xml"));
    ASSERT_TRUE(set.has_value()) << set.error().message;
    // The lookup gives a pointer that is null when the name is not in the set, hence the check
    // before it is dereferenced.
    const std::string* zgs = find_property(*set, "ZoneGroupState");
    ASSERT_NE(zgs, nullptr);
    // The property text, decoded once by the reader, is the document itself.
    auto topology = parse_topology(*zgs);
    ASSERT_TRUE(topology.has_value()) << topology.error().message;
    EXPECT_FALSE(topology->empty());
    // One event may carry several properties, and a second one must remain reachable beside the
    // large topology text.
    EXPECT_NE(find_property(*set, "AvailableSoftwareUpdate"), nullptr);
}

// --- parsers, edge cases -------------------------------------------------------------

TEST(TrackMetadata, EmptyAndNotImplementedAreNoTrack) {
    // These texts are successes with an empty result, not errors, so a caller can tell a player
    // with nothing to describe from one that sent bad markup.
    for (const char* text : {"", "  ", "NOT_IMPLEMENTED"}) {
        auto meta = parse_track_metadata(text);
        ASSERT_TRUE(meta.has_value()) << text;
        EXPECT_TRUE(meta->empty()) << text;
    }
}

// The text stops inside the title with three elements still open. The partial title must not be
// returned as if it were whole.
TEST(TrackMetadata, BrokenMarkupIsAParseError) {
    auto meta = parse_track_metadata("<DIDL-Lite><item><dc:title>cut");
    ASSERT_FALSE(meta.has_value());
    EXPECT_EQ(meta.error().kind, ErrorKind::parse);
}

// The first item's title is only the stream address, while the readable text sits in
// streamContent. The second item has a title of its own, so a reader that let later items
// overwrite earlier ones would return "second".
TEST(TrackMetadata, RadioStreamContentAndOnlyTheFirstItem) {
    auto meta = parse_track_metadata(
        R"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:r="urn:schemas-rinconnetworks-com:metadata-1-0/">)"
        R"(<item id="-1"><res>x-sonosapi-stream:s1234?sid=254</res><r:streamContent>Band &amp; Song</r:streamContent>)"
        R"(<dc:title>x-sonosapi-stream:s1234</dc:title></item><item><dc:title>second</dc:title></item></DIDL-Lite>)");
    ASSERT_TRUE(meta.has_value());
    // The entity is decoded before the stream text is split. Having no TYPE tag, the result lands
    // whole in the text member.
    EXPECT_EQ(meta->stream_content.text, "Band & Song");
    EXPECT_EQ(meta->title, "x-sonosapi-stream:s1234");
    // The res element carries no duration attribute, and that must stay absent instead of turning
    // into zero.
    EXPECT_FALSE(meta->duration.has_value());
}

// A duration is exactly three fields, hours, minutes and seconds, with an optional fraction on the
// seconds. 12:59:59 gives 43200 + 3540 + 59 = 46799 seconds, or 46799000 ms. Minutes stop at 59,
// so 0:60:00 is refused and not carried into the hours.
TEST(Duration, Table) {
    struct Case {
        const char* text;
        // Unreadable text gives nullopt, which keeps it apart from 0:00:00, a valid length of
        // zero.
        std::optional<milliseconds> want;
    };
    const Case cases[] = {
        {"0:03:22", milliseconds(202000)},
        {"1:00:00", milliseconds(3600000)},
        {"0:00:01.500", milliseconds(1500)},
        {"12:59:59", milliseconds(46799000)},
        {"0:00:00", milliseconds(0)},
        {"NOT_IMPLEMENTED", std::nullopt},
        {"", std::nullopt},
        {"3:22", std::nullopt},
        {"0:60:00", std::nullopt},
        {"0:-1:00", std::nullopt},
        {"a:b:c", std::nullopt},
        {"0:00:01.x", std::nullopt},
        {"1:00:00:00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_duration(c.text), c.want) << c.text;
}

// How far into the track, as GetPositionInfo's RelTime says it.
TEST(PositionInfo, ElapsedTable) {
    struct Case {
        std::optional<const char*> rel_time;  // nullopt: no RelTime element
        std::optional<milliseconds> want;
    };
    // Hours are not limited to a day: 27:46:40 is 97200 + 2760 + 40 = 100000 seconds, or 100000000
    // ms. Blanks around the value are accepted, but a minus sign is refused even when the hour
    // after it is zero.
    const Case cases[] = {
        {"0:01:02", milliseconds(62000)},
        {"0:00:00", milliseconds(0)},  // the start is a position
        {" 0:01:02 ", milliseconds(62000)},
        {"27:46:40", milliseconds(100000000)},  // a station played all day
        {"NOT_IMPLEMENTED", std::nullopt},      // line-in, TV
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"1:00:00:00", std::nullopt},  // days are not a field players write
        {"0:01", std::nullopt},
        {"-0:00:05", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string reply = "<u:GetPositionInfoResponse><TrackURI>x-file-cifs://nas/a.flac</TrackURI>";
        // A nullopt row writes no element at all, which is a different input from an element with
        // empty text; both must end as no position.
        if (c.rel_time) reply += std::string("<RelTime>") + *c.rel_time + "</RelTime>";
        reply += "</u:GetPositionInfoResponse>";
        auto info = parse_position_info(reply);
        // Bad or missing times still have to give a successful reply, since elapsed is just one
        // field of it.
        ASSERT_TRUE(info.has_value()) << info.error().message;
        EXPECT_EQ(info->elapsed, c.want) << c.rel_time.value_or("(none)");
        // Checked on each row to show that an unreadable time does not take the URI down with it.
        EXPECT_EQ(info->track_uri, "x-file-cifs://nas/a.flac");
    }
}

// The URI is tried first and the item class only settles what the URI leaves open. The same
// library track address is a track without a class and radio with the broadcast class, while a
// file share stays a track under either.
TEST(SourceKind, Table) {
    constexpr const char* kBroadcast = "object.item.audioItem.audioBroadcast";
    struct Case {
        const char* uri;
        const char* item_class;
        SourceKind want;
    };
    // Some schemes begin with another scheme's full name: x-sonosapi-hls is radio,
    // x-sonosapi-hls-static is a track. Code that tests prefixes must include the colon or try the
    // longer name first, or the static form would be taken for radio.
    const Case cases[] = {
        {"", "", SourceKind::none},
        {"x-rincon-queue:RINCON_1#0", "", SourceKind::track},
        {"x-file-cifs://nas/a.flac", "", SourceKind::track},
        {"x-sonosapi-stream:s1234?sid=254", "", SourceKind::radio},
        {"x-rincon-mp3radio://example.org/live", "", SourceKind::radio},
        {"x-rincon-stream:RINCON_1", "", SourceKind::line_in},
        {"x-sonos-htastream:RINCON_1:spdif", "", SourceKind::tv},
        // Streams an app sends to the player: the kind after the comma.
        {"x-sonos-vli:RINCON_000E58A0D00501400:1,airplay:b0287f3c1c55", "object.item.audioItem.audioBroadcast.live",
         SourceKind::airplay},
        {"x-sonos-vli:RINCON_000E58A0D00501400:2,spotify:e934941535d7", "", SourceKind::spotify},
        {"x-sonos-vli:RINCON_000E58A0D00501400:3,tidal:5f1c", "", SourceKind::streaming},
        {"x-sonos-vli:RINCON_000E58A0D00501400:4", "", SourceKind::streaming},
        {"hls-radio://http://example.org/hls.m3u8?TGT=TuneIn&partnertok=abc", "", SourceKind::radio},
        {"x-sonos-http:sonos%3a123?sid=303", "", SourceKind::radio},
        {"x-sonosapi-hls:Api%3atune%3aliveAudio%3ajazzcafe?sid=37", "", SourceKind::radio},
        // Apple Music tracks come as HLS too, and stay tracks whatever the class.
        {"x-sonosapi-hls-static:ALkSOiGfUBY?sid=204&flags=8224&sn=4", kBroadcast, SourceKind::track},
        // The class decides only for web streams and schemes not known.
        {"x-sonos-http:librarytrack%3ai.1?sid=204", "", SourceKind::track},
        {"x-sonos-http:librarytrack%3ai.1?sid=204", kBroadcast, SourceKind::radio},
        {"http://example.org/live.mp3", kBroadcast, SourceKind::radio},
        {"https://example.org/song.mp3", "object.item.audioItem.musicTrack", SourceKind::track},
        {"x-newservice:abc", kBroadcast, SourceKind::radio},
        {"x-newservice:abc", "", SourceKind::track},
        {"x-file-cifs://nas/a.flac", kBroadcast, SourceKind::track},
    };
    for (const Case& c : cases) EXPECT_EQ(source_kind(c.uri, c.item_class), c.want) << c.uri << " " << c.item_class;
}

// Stations send either free text, kept trimmed in the first member, or fields parted by '|', from
// which title and artist go into the second and third. The album is read past and not kept.
TEST(StreamContent, TheFormsStationsWrite) {
    struct Case {
        const char* text;
        StreamContent want;
    };
    // Two rewrites are easy to break. A value written as text="Blue" amgTrackId="1" yields only
    // Blue. With an empty artist, a title such as "Green Day - Time Of Your Life (Good Riddance)"
    // is split at the dash: the left part becomes the artist, the right part the title. The album
    // "Saturdays = Youth" shows that a stray equals sign does no harm.
    const Case cases[] = {
        {"Band - Song", {"Band - Song", "", ""}},
        {"  Live from the Studio ", {"Live from the Studio", "", ""}},
        {"", {}},
        {"TYPE=SNG|TITLE Couleurs|ARTIST M83|ALBUM Saturdays = Youth", {"", "Couleurs", "M83"}},
        {"BR P|TYPE=SNG|TITLE 7.15.17 LA|ARTIST Eagles|ALBUM ", {"", "7.15.17 LA", "Eagles"}},
        {"TYPE=SNG|TITLE text=\"Spot Block End\" amgTrackId=\"1234567\"|ARTIST |ALBUM ", {"", "Spot Block End", ""}},
        {"TYPE=SNG|TITLE text=\"Blue\" amgTrackId=\"1\"|ARTIST text=\"Joni Mitchell\" amgArtistId=\"2\"|ALBUM ",
         {"", "Blue", "Joni Mitchell"}},
        {"TYPE=SNG|TITLE Green Day - Time Of Your Life (Good Riddance)|ARTIST |ALBUM ",
         {"", "Time Of Your Life (Good Riddance)", "Green Day"}},
        // The station alone: no title, or not a song.
        {"TYPE=SNG|TITLE |ARTIST |ALBUM ", {}},
        {"BR P|TYPE=SNG|TITLE |ARTIST |ALBUM", {}},
        {"TYPE=ADV|TITLE Our sponsor|ARTIST |ALBUM ", {}},
        // A '|' alone does not make the tagged form.
        {"Rock | Pop", {"Rock | Pop", "", ""}},
    };
    // Whole values are compared, so a row also fails if text turns up in a member that should be
    // empty.
    for (const Case& c : cases) EXPECT_EQ(parse_stream_content(c.text), c.want) << c.text;
}

// The two flags are next and previous, in that order. Other actions in the list have no effect on
// the result.
TEST(TransportActions, Table) {
    struct Case {
        const char* list;
        TransportActions want;
    };
    // Names must match a whole entry, with case: X_Next, NextTrack and previous set neither flag.
    // The blank after a comma is optional and the order does not matter, as "Previous,Next" shows.
    const Case cases[] = {
        {"Set, Stop, Pause, Play, X_DLNA_SeekTime, Next, X_DLNA_SeekTrackNr, Previous", {true, true}},
        {"Set, Stop, Pause, Play", {false, false}},
        {"Next", {true, false}},
        {"Previous,Next", {true, true}},
        {"", {false, false}},
        {"X_Next, NextTrack, previous", {false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_transport_actions(c.list), c.want) << c.list;
}

// Debug lines of the metadata reader captured while alive.
struct MetadataLog {
    // Debug lines would be dropped at a higher level, so the level is lowered here. The members
    // are already built when this body runs, which means the old level has been saved by then.
    MetadataLog() { logger->set_level(spdlog::level::debug); }
    // The logger comes from a shared lookup and outlives the test, so without this restore later
    // tests would run at debug level.
    ~MetadataLog() { logger->set_level(before); }
    std::size_t count(std::string_view text) const { return capture.count(text); }
    std::shared_ptr<spdlog::logger> logger = log::get("trellin.sonos.track_metadata");
    // Must stay declared after logger: members are initialised in declaration order, and this
    // initialiser reads through that pointer.
    spdlog::level::level_enum before = logger->level();
    log::Capture capture;
};

// One metadata field that is not well-formed loses only itself: the rest of
// the reply is read, and the field is logged once.
TEST(MalformedMetadata, LosesOnlyItsField) {
    // As real players have sent it: no space before an attribute, an
    // attribute without a value.
    const std::string bad =
        "&lt;DIDL-Lite xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot;xmlns:upnp=&quot;u&quot;&gt;"
        "&lt;item&gt;&lt;res x-rincon-stream&gt;&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;";
    // Has to exist before the first parse, or the line logged by it would be missed. It stays
    // alive for both parses, whose messages differ by field name and so can be counted apart.
    MetadataLog capture;
    auto media = parse_media_info(
        "<u:GetMediaInfoResponse><CurrentURI>x-rincon-stream:RINCON_1</CurrentURI>"
        "<CurrentURIMetaData>" +
        bad + "</CurrentURIMetaData></u:GetMediaInfoResponse>");
    ASSERT_TRUE(media.has_value()) << media.error().message;
    // The URI survives while the other members stay empty, because the reply itself was
    // well-formed and only the document inside its metadata was not.
    EXPECT_EQ(*media, (MediaInfo{"x-rincon-stream:RINCON_1", "", ""}));
    EXPECT_EQ(capture.count("CurrentURIMetaData: malformed metadata ignored"), 1u);

    // The bad field sits between two good ones, so the test shows that reading continues past it:
    // the duration comes before it and the URI after it.
    auto position =
        parse_position_info("<u:GetPositionInfoResponse><TrackDuration>0:03:22</TrackDuration><TrackMetaData>" + bad +
                            "</TrackMetaData><TrackURI>x-file-cifs://nas/a.flac</TrackURI>"
                            "</u:GetPositionInfoResponse>");
    ASSERT_TRUE(position.has_value()) << position.error().message;
    EXPECT_EQ(position->track_uri, "x-file-cifs://nas/a.flac");
    EXPECT_EQ(position->duration, milliseconds(202000));
    EXPECT_TRUE(position->track.empty());
    EXPECT_EQ(capture.count("TrackMetaData: malformed metadata ignored"), 1u);
}

// The title passes two decoders: "Radio &amp;amp; Co" becomes "Radio &amp; Co" when the reply is
// read, then "Radio & Co" when the metadata is. The URI is plain text in the reply and is decoded
// only once.
TEST(MediaInfo, StationNameFromCurrentUriMetaData) {
    const std::string reply =
        "<u:GetMediaInfoResponse><NrTracks>1</NrTracks><CurrentURI>x-sonosapi-stream:s1?sid=254&amp;flags=32</"
        "CurrentURI>"
        "<CurrentURIMetaData>&lt;DIDL-Lite xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot;&gt;&lt;item "
        "id=&quot;-1&quot;&gt;&lt;dc:title&gt;Radio &amp;amp; Co&lt;/dc:title&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;"
        "</CurrentURIMetaData></u:GetMediaInfoResponse>";
    auto info = parse_media_info(reply);
    ASSERT_TRUE(info.has_value()) << info.error().message;
    EXPECT_EQ(info->current_uri, "x-sonosapi-stream:s1?sid=254&flags=32");
    EXPECT_EQ(info->title, "Radio & Co");
}

// --- LastChange ------------------------------------------------------------------------

// The shape players send: the LastChange document escaped once as the
// property's text; its val attributes hold the track's DIDL-Lite escaped again.
const char* kAvTransportEvent =
    "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><LastChange>"
    "&lt;Event xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/AVT/&quot; "
    "xmlns:r=&quot;urn:schemas-rinconnetworks-com:metadata-1-0/&quot;&gt;&lt;InstanceID val=&quot;0&quot;&gt;"
    "&lt;TransportState val=&quot;PLAYING&quot;/&gt;"
    "&lt;CurrentTrackMetaData val=&quot;&amp;lt;DIDL-Lite xmlns:dc=&amp;quot;http://purl.org/dc/elements/1.1/&amp;quot;"
    "&amp;gt;&amp;lt;item id=&amp;quot;-1&amp;quot;&amp;gt;&amp;lt;dc:title&amp;gt;Ex&amp;amp;apos;s &amp;amp;amp; "
    "Oh&amp;amp;apos;s&amp;lt;/dc:title&amp;gt;&amp;lt;/item&amp;gt;&amp;lt;/DIDL-Lite&amp;gt;&quot;/&gt;"
    "&lt;CurrentTransportActions val=&quot;Set, Play, Stop, Pause, Next, Previous&quot;/&gt;"
    "&lt;/InstanceID&gt;&lt;InstanceID val=&quot;1&quot;&gt;&lt;TransportState val=&quot;STOPPED&quot;/&gt;"
    "&lt;/InstanceID&gt;&lt;/Event&gt;</LastChange></e:property></e:propertyset>";

// Follows one title through three decoders. The event holds "Ex&amp;amp;apos;s"; the property set
// turns it into "Ex&amp;apos;s", the LastChange attribute into "Ex&apos;s", and the track metadata
// into "Ex's". Calling them out of order, or skipping one, leaves entities in the text or gives
// the next parser something that is not markup.
TEST(LastChange, AvTransportStateTrackAndActions) {
    auto set = parse_property_set(kAvTransportEvent);
    ASSERT_TRUE(set.has_value()) << set.error().message;
    const std::string* last_change = find_property(*set, "LastChange");
    ASSERT_NE(last_change, nullptr);
    auto change = parse_last_change(*last_change);
    ASSERT_TRUE(change.has_value()) << change.error().message;
    ASSERT_NE(find_variable(*change, "TransportState"), nullptr);
    EXPECT_EQ(*find_variable(*change, "TransportState"), "PLAYING");  // instance 1 ignored
    auto track = parse_track_metadata(*find_variable(*change, "CurrentTrackMetaData"));
    ASSERT_TRUE(track.has_value()) << track.error().message;
    EXPECT_EQ(track->title, "Ex's & Oh's");
    EXPECT_EQ(parse_transport_actions(*find_variable(*change, "CurrentTransportActions")),
              (TransportActions{true, true}));
}

// The LF volume of 100 comes first in the document, so a parser that took the first match and
// ignored the channel would report 100 instead of 23. Callers look a variable up by its bare name,
// without a channel.
TEST(LastChange, RenderingControlKeepsOnlyTheMasterChannel) {
    auto change = parse_last_change(
        R"(<Event xmlns="urn:schemas-upnp-org:metadata-1-0/RCS/"><InstanceID val="0">)"
        R"(<Volume channel="LF" val="100"/><Volume channel="Master" val="23"/><Mute channel="Master" val="1"/>)"
        R"(</InstanceID></Event>)");
    ASSERT_TRUE(change.has_value());
    ASSERT_NE(find_variable(*change, "Volume"), nullptr);
    EXPECT_EQ(*find_variable(*change, "Volume"), "23");
    EXPECT_EQ(*find_variable(*change, "Mute"), "1");
}

TEST(LastChange, HostileBodiesFailCleanly) {
    const char* bodies[] = {
        "",
        "<e:propertyset><e:property><LastChange>&lt;Event",  // cut short
        "<notaset/>",
        "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><x>&b;</x>",
    };
    for (const char* body : bodies) {
        auto set = parse_property_set(body);
        // A plain branch, not a fatal assertion, so that one accepted body is reported and the
        // remaining ones are still tried. It also keeps error() from being read on a success.
        if (set) {
            ADD_FAILURE() << "accepted: " << body;
        } else {
            EXPECT_EQ(set.error().kind, ErrorKind::parse);
        }
    }
    EXPECT_FALSE(parse_last_change("<Event><InstanceID val=\"0\">").has_value());
    EXPECT_FALSE(parse_last_change("<Other/>").has_value());
    // An Event without any instance is valid and yields no variables, unlike the cut-off document
    // and the wrong root element above.
    auto empty = parse_last_change("<Event/>");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace trellin::sonos

// Events in the program's own types: what each service's NOTIFY says, parsed
// into the types the reads return.
namespace trellin::sonos {
namespace {

// Builds a property set as it looks after parse_property_set has run, so the value is already
// unescaped once. The variables are pasted in as they are: markup inside a val attribute needs
// exactly one level of escaping from the caller. The rendering tests use this helper too, although
// the namespace it writes is the AVT one.
PropertySet last_change(std::string variables) {
    return {{"LastChange", "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\"><InstanceID val=\"0\">" +
                               variables + "</InstanceID></Event>"}};
}

// Several variables merge into one track value: the current track's URI, duration and metadata
// fill position, while AVTransportURI, the queue or stream being played, fills media.
TEST(EventChanges, TransportStateTrackAndActions) {
    auto change = parse_transport_change(last_change(
        "<TransportState val=\"TRANSITIONING\"/>"
        "<CurrentTransportActions val=\"Play, Stop, Pause, Next\"/>"
        "<CurrentTrackURI val=\"x-sonos-spotify:1\"/><CurrentTrackDuration val=\"0:03:22\"/>"
        "<CurrentTrackMetaData val=\"&lt;DIDL-Lite xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot;&gt;"
        "&lt;item&gt;&lt;dc:title&gt;Song&lt;/dc:title&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;\"/>"
        "<AVTransportURI val=\"x-rincon-queue:RINCON_1#0\"/>"));
    ASSERT_TRUE(change) << change.error().message;
    ASSERT_TRUE(change->state);
    EXPECT_EQ(change->state->state, TransportState::transitioning);
    // The player's own word is kept beside the enum value.
    EXPECT_EQ(change->state->text, "TRANSITIONING");
    EXPECT_EQ(change->actions, (TransportActions{.next = true, .previous = false}));
    ASSERT_TRUE(change->track);
    EXPECT_EQ(change->track->position.track.title, "Song");
    EXPECT_EQ(change->track->position.track_uri, "x-sonos-spotify:1");
    EXPECT_EQ(change->track->position.duration, std::chrono::milliseconds(202000));
    EXPECT_EQ(change->track->media.current_uri, "x-rincon-queue:RINCON_1#0");

    // Only what the event carried is there.
    auto state_only = parse_transport_change(last_change("<TransportState val=\"PLAYING\"/>"));
    ASSERT_TRUE(state_only);
    // An absent member means the event said nothing about it. Code that applies a change must keep
    // its earlier value then, not clear it.
    EXPECT_FALSE(state_only->track);
    EXPECT_FALSE(state_only->actions);
    // A set without LastChange is a success with nothing in it; a LastChange that is cut short is
    // an error.
    EXPECT_TRUE(parse_transport_change({})->state == std::nullopt);
    EXPECT_FALSE(parse_transport_change({{"LastChange", "<Event"}})) << "malformed";
}

// The event is well-formed, since the broken markup is escaped inside val attributes; it shows
// only when that text is parsed as a document of its own.
TEST(EventChanges, MalformedTrackMetadataLosesOnlyItself) {
    MetadataLog capture;
    auto change = parse_transport_change(
        last_change("<TransportState val=\"PLAYING\"/><CurrentTransportActions val=\"Play, Next\"/>"
                    "<CurrentTrackURI val=\"x-sonos-vli:RINCON_1:1,airplay:b028\"/>"
                    "<CurrentTrackMetaData val=\"&lt;DIDL-Lite&gt;&lt;item&gt;&lt;dc:title&gt;cut\"/>"
                    "<AVTransportURI val=\"x-sonos-vli:RINCON_1:1,airplay:b028\"/>"
                    "<AVTransportURIMetaData val=\"&lt;DIDL-Lite&gt;&lt;item&gt;&lt;res x-rincon-stream&gt;\"/>"));
    ASSERT_TRUE(change) << change.error().message;
    ASSERT_TRUE(change->state);
    EXPECT_EQ(change->state->state, TransportState::playing);
    EXPECT_EQ(change->actions, (TransportActions{.next = true, .previous = false}));
    // The track is present although its metadata could not be read, as the event did carry the
    // URIs.
    ASSERT_TRUE(change->track);
    EXPECT_TRUE(change->track->position.track.empty());
    EXPECT_EQ(change->track->position.track_uri, "x-sonos-vli:RINCON_1:1,airplay:b028");
    EXPECT_EQ(change->track->media.current_uri, "x-sonos-vli:RINCON_1:1,airplay:b028");
    EXPECT_EQ(capture.count("CurrentTrackMetaData: malformed metadata ignored"), 1u);
    EXPECT_EQ(capture.count("AVTransportURIMetaData: malformed metadata ignored"), 1u);
}

// The two services send the same facts in different shapes: one as channel variables inside
// LastChange, the other as plain properties named GroupVolume and GroupMute. Both must read each
// spelling of mute alike.
TEST(EventChanges, VolumeAndMuteOfBothRenderingServices) {
    struct Case {
        const char* mute;
        std::optional<bool> muted;
    };
    // "yes" is not an accepted spelling and gives nullopt, not false, so an unreadable value never
    // passes for unmuted.
    for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"true", true}, Case{"yes", std::nullopt}}) {
        SCOPED_TRACE(c.mute);
        auto rendering = parse_rendering_change(last_change(std::string("<Volume channel=\"Master\" val=\"31\"/>") +
                                                            "<Mute channel=\"Master\" val=\"" + c.mute + "\"/>"));
        ASSERT_TRUE(rendering);
        EXPECT_EQ(rendering->volume, 31);
        EXPECT_EQ(rendering->muted, c.muted);
        auto group = parse_group_rendering_change({{"GroupVolume", "12"}, {"GroupMute", c.mute}});
        ASSERT_TRUE(group);
        EXPECT_EQ(group->volume, 12);
        EXPECT_EQ(group->muted, c.muted);
    }
    // A volume that is not a number leaves that member unset and the parse still succeeds; the
    // arrow here relies on that success.
    EXPECT_EQ(parse_group_rendering_change({{"GroupVolume", "loud"}})->volume, std::nullopt);
}

TEST(EventChanges, TheTvSoundSwitchesOfAHomeTheatrePlayer) {
    struct Case {
        std::string variables;
        RenderingChange want;
    };
    // Members not named in a row's initialiser stay unset, and the whole struct is compared, so
    // each row also proves which settings the event did not report. In the second row DialogLevel
    // 3 becomes true while NightMode "on" stays unset.
    const Case cases[] = {
        // A soundbar's event names every switch; volume and mute still read.
        {"<Volume channel=\"Master\" val=\"22\"/><Mute channel=\"Master\" val=\"0\"/>"
         "<NightMode val=\"1\"/><DialogLevel val=\"0\"/><SpeechEnhanceEnabled val=\"1\"/>",
         {.volume = 22, .muted = false, .night_mode = true, .dialog_level = false, .speech_enhance_enabled = true}},
        // A level above 1 is on; an unreadable one is left unknown.
        {"<DialogLevel val=\"3\"/><NightMode val=\"on\"/>", {.dialog_level = true}},
        // A speaker without them says nothing of them.
        {"<Volume channel=\"Master\" val=\"5\"/>", {.volume = 5}},
        // Only the Master channel's mute counts; the switches carry no channel.
        {"<Mute channel=\"LF\" val=\"1\"/><NightMode val=\"0\"/>", {.night_mode = false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variables);
        auto change = parse_rendering_change(last_change(c.variables));
        ASSERT_TRUE(change) << change.error().message;
        EXPECT_EQ(*change, c.want);
    }
}

// The result has two layers: the outer one says whether parsing worked, the inner one whether a
// topology came with the event. A caller must check both before using it.
TEST(EventChanges, TopologyOnlyWhenCarried) {
    auto none = parse_topology_change({{"ZoneGroupState", ""}});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(parse_topology_change({{"ZoneGroupState", "<ZoneGroupState"}})) << "malformed";
}

}  // namespace
}  // namespace trellin::sonos
