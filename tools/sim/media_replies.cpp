/*
 * Turns a MediaView, the state of what a player is playing, into the argument text of its
 * position, media and transport-action replies. The scheme of the transport URI decides nearly
 * everything: media_source() sorts it into a kind, and the functions for URI, metadata, duration
 * and actions each branch on that kind. For a queue they look up the current item and use its
 * stored URI and metadata; for radio, line-in and app streams the metadata is built on the spot as
 * DIDL-Lite. Nothing here keeps state, so a reply depends on the view alone.
 */
#include "sim/media_replies.h"

#include "sim/soap_envelope.h"
#include "sim/xml_text.h"

namespace trellin::sim {
namespace {

// Leaves the root element open: each builder adds one item and must end with the closing DIDL-Lite
// tag. The prefixes used below (dc, upnp, r) are declared only here.
constexpr std::string_view kDidlOpen =
    "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
    "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\" "
    "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">";

// Tracks count from 1, so track 1 is element 0. Null means there is no current item: no queue,
// track 0, or a track past the end, as in an empty queue. The result points into the view's queue
// and is valid only while that is unchanged.
const QueueItem* current_item(const MediaView& m) {
    if (!m.queue || m.track == 0 || m.track > m.queue->size()) return nullptr;
    return &(*m.queue)[m.track - 1];
}

// The duration players put in res@duration of a queue item, if any.
std::string duration_in(std::string_view didl) {
    // A plain text search, not XML parsing: it wants a double quote directly after the equals
    // sign, as library_track_didl() writes it. Without a match the duration is zero.
    auto at = didl.find("duration=\"");
    if (at == std::string_view::npos) return "0:00:00";
    // Skips the 10 characters of the search text, so the value starts here and runs to the next
    // quote.
    at += 10;
    return std::string(didl.substr(at, didl.find('"', at) - at));
}

// What players title a stream with: an HLS station after its playlist's file
// name ("bbc_radio_two.m3u8", "hls.m3u8?TGT=..."), others after the URI
// without its query.
std::string stream_title(std::string_view uri) {
    // The last slash is sought before the query only, so one inside the query does no harm:
    // "hls-radio:a/b.m3u8?u=c/d" gives "b.m3u8?u=c/d". With no slash at all, rfind's npos plus 1
    // wraps to 0 and the whole URI is the title.
    if (uri.starts_with("hls-radio:")) return std::string(uri.substr(uri.substr(0, uri.find('?')).rfind('/') + 1));
    // Without a question mark find returns npos, and substr then keeps the whole URI.
    return std::string(uri.substr(0, uri.find('?')));
}

// A radio stream's current track: the station's stream content, no duration.
std::string radio_track_didl(const MediaView& m) {
    std::string d(kDidlOpen);
    d += "<item id=\"-1\" parentID=\"-1\" restricted=\"true\">";
    d += "<res protocolInfo=\"sonos.com-http:*:application/octet-stream:*\">";
    append_xml_escaped(d, m.transport_uri);
    d += "</res>";
    append_element(d, "r:streamContent", m.stream_content);
    append_element(d, "r:radioShowMd", "");
    append_element(d, "upnp:albumArtURI", "/getaa?s=1&u=" + m.transport_uri);
    append_element(d, "dc:title", stream_title(m.transport_uri));
    append_element(d, "upnp:class", "object.item");
    d += "</item></DIDL-Lite>";
    return d;
}

// A stream an app sends (AirPlay): a live broadcast with no resource and no
// title, unless the app said more when it started it.
std::string app_stream_didl(const MediaView& m) {
    // Metadata the app supplied is passed on unchanged and replaces the built item entirely.
    if (!m.transport_metadata.empty()) return m.transport_metadata;
    std::string d(kDidlOpen);
    d += "<item id=\"-1\" parentID=\"-1\" restricted=\"true\"><res></res>";
    append_element(d, "r:streamContent", "");
    append_element(d, "upnp:class", "object.item.audioItem.audioBroadcast.live");
    d += "</item></DIDL-Lite>";
    return d;
}

// Line-in: the player names the source after the room it is plugged into.
std::string line_in_didl(const MediaView& m) {
    std::string d(kDidlOpen);
    d += "<item id=\"-1\" parentID=\"-1\" restricted=\"true\">";
    append_element(d, "dc:title", m.room);
    append_element(d, "upnp:class", "object.item.audioItem");
    d += "</item></DIDL-Lite>";
    return d;
}

}  // namespace

// Compares the scheme with its colon, case-sensitively. An empty URI is none, while an unknown
// scheme such as "x-file-cifs:" is other, a single item that plays by its own URI. A kind added
// here also needs a case in the switches below.
MediaSource media_source(std::string_view uri) {
    if (uri.empty()) return MediaSource::none;
    if (uri.starts_with("x-rincon-queue:")) return MediaSource::queue;
    if (uri.starts_with("x-rincon-stream:")) return MediaSource::line_in;
    if (uri.starts_with("x-sonos-htastream:")) return MediaSource::tv;
    if (uri.starts_with("x-sonos-vli:")) return MediaSource::app_stream;
    if (uri.starts_with("x-sonosapi-stream:") || uri.starts_with("x-rincon-mp3radio:") ||
        uri.starts_with("x-sonosapi-radio:") || uri.starts_with("aac:") || uri.starts_with("hls-radio:"))
        return MediaSource::radio;
    return MediaSource::other;
}

// A track's own URI wins. Otherwise one is made up from the position, which counts from 0 here and
// from 1 in the name: index 0 with the title "Song" ends in "1%20Song.flac".
std::string library_track_uri(const TrackSetup& track, std::size_t index) {
    if (!track.uri.empty()) return track.uri;
    return "x-file-cifs://nas/Music/" + std::to_string(index + 1) + "%20" + track.title + ".flac";
}

std::string library_track_didl(const TrackSetup& t) {
    std::string d(kDidlOpen);
    d += "<item id=\"-1\" parentID=\"-1\" restricted=\"true\">";
    d += "<res protocolInfo=\"x-file-cifs:*:audio/flac:*\" duration=\"";
    append_xml_escaped(d, t.duration);
    d += "\">";
    append_xml_escaped(d, t.uri);
    d += "</res>";
    append_element(d, "r:streamContent", "");
    // The art element is left out when there is none, whereas r:streamContent above is written
    // even though it is empty.
    if (!t.album_art.empty()) append_element(d, "upnp:albumArtURI", t.album_art);
    append_element(d, "dc:title", t.title);
    append_element(d, "upnp:class", "object.item.audioItem.musicTrack");
    append_element(d, "dc:creator", t.artist);
    append_element(d, "upnp:album", t.album);
    d += "</item></DIDL-Lite>";
    return d;
}

// Only a queue separates the transport URI, which names the queue, from the track's URI. Elsewhere
// the two are the same, and a queue without a current item has none.
std::string current_track_uri(const MediaView& m) {
    switch (media_source(m.transport_uri)) {
    case MediaSource::queue:
        if (const QueueItem* item = current_item(m)) return item->uri;
        return "";
    case MediaSource::none: return "";
    default: return m.transport_uri;
    }
}

// Queue items and other sources return metadata stored earlier, while radio, line-in and app
// streams have theirs composed for each call.
std::string current_track_metadata(const MediaView& m) {
    switch (media_source(m.transport_uri)) {
    case MediaSource::queue:
        if (const QueueItem* item = current_item(m)) return item->metadata;
        return "";
    case MediaSource::radio: return radio_track_didl(m);
    case MediaSource::line_in: return line_in_didl(m);
    // A literal text in place of DIDL-Lite, so whoever reads this result cannot assume it is XML.
    case MediaSource::tv: return "NOT_IMPLEMENTED";
    case MediaSource::app_stream: return app_stream_didl(m);
    case MediaSource::other: return m.transport_metadata;
    // Listed instead of a default, so a compiler that checks switches over enums can point out a
    // kind nobody handled.
    case MediaSource::none: break;
    }
    return "";
}

// Live sources have no length, and a single item of kind other reports zero too. In a queue, an
// item whose metadata lacks the attribute gives the same zero.
std::string current_track_duration(const MediaView& m) {
    if (media_source(m.transport_uri) != MediaSource::queue) return "0:00:00";
    const QueueItem* item = current_item(m);
    return item ? duration_in(item->metadata) : "0:00:00";
}

// The list follows what the source can do: Next and Previous need a queue with a current item,
// seeking by time needs a queue or a single item, and line-in and TV cannot pause. With nothing to
// play, only Set is left.
std::string current_transport_actions(const MediaView& m) {
    switch (media_source(m.transport_uri)) {
    case MediaSource::queue:
        if (!current_item(m)) return "Set";
        return "Set, Stop, Pause, Play, X_DLNA_SeekTime, Next, X_DLNA_SeekTrackNr, Previous";
    case MediaSource::radio:
    case MediaSource::app_stream: return "Set, Stop, Pause, Play";
    case MediaSource::line_in:
    case MediaSource::tv: return "Set, Stop, Play";
    case MediaSource::other: return "Set, Stop, Pause, Play, X_DLNA_SeekTime";
    case MediaSource::none: break;
    }
    return "Set";
}

std::string position_info_args(const MediaView& m) {
    std::string out;
    // True only when the track number points at a real item, so a number outside the queue is
    // never reported.
    const bool queued = media_source(m.transport_uri) == MediaSource::queue && current_item(m);
    // A queue at its third item reports 3. A radio stream has no position and counts as track 1,
    // and an empty transport URI gives 0.
    append_element(out, "Track", queued ? std::to_string(m.track) : (m.transport_uri.empty() ? "0" : "1"));
    append_element(out, "TrackDuration", current_track_duration(m));
    append_element(out, "TrackMetaData", current_track_metadata(m));
    append_element(out, "TrackURI", current_track_uri(m));
    append_element(out, "RelTime", m.rel_time);
    append_element(out, "AbsTime", "NOT_IMPLEMENTED");
    append_element(out, "RelCount", "2147483647");
    append_element(out, "AbsCount", "2147483647");
    return out;
}

std::string media_info_args(const MediaView& m) {
    std::string out;
    const MediaSource source = media_source(m.transport_uri);
    // A queue of 12 items reports 12, a single stream 1, and an empty transport URI 0.
    const std::size_t tracks =
        source == MediaSource::queue && m.queue ? m.queue->size() : (m.transport_uri.empty() ? 0 : 1);
    append_element(out, "NrTracks", std::to_string(tracks));
    append_element(out, "MediaDuration", "NOT_IMPLEMENTED");
    append_element(out, "CurrentURI", m.transport_uri);
    // Blank for a queue, whose metadata belongs to the separate tracks and is reported by
    // position_info_args().
    append_element(out, "CurrentURIMetaData", source == MediaSource::queue ? "" : m.transport_metadata);
    append_element(out, "NextURI", "");
    append_element(out, "NextURIMetaData", "");
    append_element(out, "PlayMedium", source == MediaSource::line_in ? "LINE-IN" : "NETWORK");
    append_element(out, "RecordMedium", "NOT_IMPLEMENTED");
    append_element(out, "WriteStatus", "NOT_IMPLEMENTED");
    return out;
}

// Wraps the same list that current_transport_actions() returns, so this reply cannot differ from
// other users of that function.
std::string transport_actions_args(const MediaView& m) {
    std::string out;
    append_element(out, "Actions", current_transport_actions(m));
    return out;
}

}  // namespace trellin::sim
