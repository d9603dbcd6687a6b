/*
 * Asks a player over SOAP what it is playing and turns the replies into plain structs. Each get_
 * coroutine sends one AVTransport action and hands the reply to its parse_ function, which picks
 * out values and unescapes the URIs and the metadata. Embedded metadata goes through
 * field_metadata and parse_track_metadata to ItemReader, which collects the fields of one item and
 * has its stream text split by parse_stream_content. The parsers keep no state between calls, and
 * a value absent from a reply is read as empty text, so only a failed request reaches the caller
 * of a get_ coroutine as an error.
 */
#include "sonos/track_metadata.h"

#include "log/log.h"
#include "sonos/playback.h"
#include "sonos/soap.h"
#include "sonos/xml_reader.h"
#include "sonos/xml_text.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <utility>

namespace trellin::sonos {
namespace {

// The first top-level item's fields, matched by local name (any prefix).
class ItemReader : public xml::Events {
public:
    // start() raises depth_ first and end() lowers it last, so both see the same depth for the
    // same element.
    void start(std::string_view name, const xml::Attributes& attributes) override {
        ++depth_;
        const auto local = xml::local_name(name);
        if (local == "item" || local == "container") {
            // Only the first item is entered: done_ shuts out later ones, and a non-zero
            // item_depth_ those nested inside it.
            if (item_depth_ == 0 && !done_) item_depth_ = depth_;
            return;
        }
        // Only direct children of the item count, so a title deeper inside another element is not
        // mistaken for the track's.
        if (item_depth_ == 0 || depth_ != item_depth_ + 1) return;
        field_ = field_for(local);
        // The first res alone decides the duration; if it has none, later ones are not consulted.
        if (local == "res" && !res_seen_) {
            res_seen_ = true;
            if (const char* d = attributes.find("duration")) meta_.duration = parse_duration(d);
        }
    }

    void end(std::string_view, bool) override {
        // item_depth_ is 0 outside an item while depth_ is at least 1 here, so this matches only
        // the end of the item that was entered.
        if (depth_ == item_depth_) {
            item_depth_ = 0;
            done_ = true;
        }
        // Closing an element stops the collecting, so white space between two fields is not
        // appended to the one before.
        field_ = nullptr;
        --depth_;
    }

    // Text may arrive in several pieces, so it is appended to the target chosen at the opening
    // tag.
    void text(std::string_view piece, bool) override {
        if (field_) field_->append(piece);
    }

    // The stream text can be interpreted only once it is complete, so it is parsed here and not in
    // text(). The reader is spent afterwards.
    TrackMetadata take() && {
        meta_.stream_content = parse_stream_content(stream_text_);
        return std::move(meta_);
    }

private:
    // Emptiness is checked at the opening tag: the first non-empty title, creator, album or art
    // URI wins, and a repeat gets null, which makes text() drop it.
    std::string* field_for(std::string_view local) {
        if (local == "title") return meta_.title.empty() ? &meta_.title : nullptr;
        if (local == "creator") return meta_.creator.empty() ? &meta_.creator : nullptr;
        if (local == "album") return meta_.album.empty() ? &meta_.album : nullptr;
        if (local == "albumArtURI") return meta_.album_art_uri.empty() ? &meta_.album_art_uri : nullptr;
        if (local == "streamContent") return &stream_text_;
        if (local == "class") return &meta_.item_class;
        return nullptr;
    }

    TrackMetadata meta_;
    std::string stream_text_;
    // Points into meta_ or stream_text_, or is null while text is to be ignored.
    std::string* field_ = nullptr;
    int depth_ = 0;
    int item_depth_ = 0;
    bool done_ = false;
    bool res_seen_ = false;
};

Task<std::string> av_transport_query(HttpClient& client, std::string ip, std::string action) {
    return soap_request(client, std::move(ip), kAvTransportPath, kAvTransportType, std::move(action),
                        {{"InstanceID", "0"}});
}

// Strips spaces and tabs only, not line breaks. The result is a view into the caller's text and
// must not outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool starts_with_any(std::string_view uri, std::initializer_list<std::string_view> prefixes) {
    for (auto prefix : prefixes) {
        if (uri.starts_with(prefix)) return true;
    }
    return false;
}

// "x-sonos-vli:RINCON_...:1,airplay:b028..." : the word after the comma.
SourceKind app_stream_kind(std::string_view uri) {
    const auto comma = uri.find(',');
    if (comma == std::string_view::npos) return SourceKind::streaming;
    std::string_view kind = uri.substr(comma + 1);
    // For "x-sonos-vli:RINCON_1:1,airplay:b028" the part after the comma is "airplay:b028", cut
    // here to "airplay". Without a colon the whole rest is the kind.
    kind = kind.substr(0, kind.find(':'));
    if (kind == "airplay") return SourceKind::airplay;
    if (kind == "spotify") return SourceKind::spotify;
    return SourceKind::streaming;
}

// One field of the tagged stream text: "TITLE Song" or
// "TITLE text=\"Song\" amgTrackId=\"1234\"".
std::string tagged_value(std::string_view rest) {
    rest = trim(rest);
    const auto eq = rest.find("=\"");
    // The attribute form needs a single word right before the first =" sign. A plain title such as
    // Song a="b" has a space before it and is returned unchanged.
    const bool attributes =
        eq != std::string_view::npos && eq > 0 && rest.substr(0, eq).find_first_of(" \t") == std::string_view::npos;
    if (!attributes) return std::string(rest);
    // name="value" pairs: the text attribute is the value.
    while (!rest.empty()) {
        const auto name_end = rest.find("=\"");
        if (name_end == std::string_view::npos) break;
        const std::string_view name = trim(rest.substr(0, name_end));
        const auto value_end = rest.find('"', name_end + 2);
        if (value_end == std::string_view::npos) break;
        // In text="Song" amgTrackId="1234", name_end is 4 and value_end is 10, so 10 - 4 - 2 = 4
        // characters are taken from position 6: Song.
        if (name == "text") return std::string(rest.substr(name_end + 2, value_end - name_end - 2));
        rest = trim(rest.substr(value_end + 1));
    }
    // Pairs without a text attribute, or with an unclosed quote, give an empty value so that raw
    // markup is not shown as a title.
    return {};
}

}  // namespace

StreamContent parse_stream_content(std::string_view text) {
    text = trim(text);
    // Tagged: '|'-separated fields, one of them "TYPE=..." (not always the first).
    std::string_view type, title, artist;
    bool tagged = false;
    // Fields may come in any order, so all are scanned before the form is decided. The views point
    // into text and are copied only at the end.
    for (std::string_view rest = text; !rest.empty();) {
        const auto bar = rest.find('|');
        const std::string_view field = trim(rest.substr(0, bar));
        if (field.starts_with("TYPE=")) {
            tagged = true;
            type = field.substr(5);
        } else if (field == "TITLE" || field.starts_with("TITLE ")) {
            // The cut leaves the separating space (" Song"), which tagged_value trims. A bare
            // "TITLE" gives an empty value.
            title = field.substr(5);
        } else if (field == "ARTIST" || field.starts_with("ARTIST ")) {
            artist = field.substr(6);
        }
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    StreamContent out;
    // Without a TYPE field the whole text is kept, bars included, so "News | Weather" stays in one
    // piece.
    if (!tagged) {
        out.text = std::string(text);
        return out;
    }
    // Tagged text of another type names no song; the empty result keeps its raw tags from being
    // displayed.
    if (type != "SNG") return out;
    out.song_title = tagged_value(title);
    out.song_artist = tagged_value(artist);
    if (out.song_artist.empty()) {
        // Some stations put the whole "Artist - Title" into TITLE.
        if (const auto dash = out.song_title.find(" - "); dash != std::string::npos && dash > 0) {
            // "Band - Song" has its dash at 4: the artist becomes "Band", and erasing 4 + 3
            // characters leaves "Song". The artist must be copied before the erase. With several
            // dashes the first one splits.
            out.song_artist = out.song_title.substr(0, dash);
            out.song_title.erase(0, dash + 3);
        }
    }
    return out;
}

// The order of the tests matters, because the first matching prefix decides and some prefixes are
// special cases of later ones.
SourceKind source_kind(std::string_view uri, std::string_view item_class) {
    if (uri.empty()) return SourceKind::none;
    if (uri.starts_with("x-rincon-stream:")) return SourceKind::line_in;
    if (uri.starts_with("x-sonos-htastream:")) return SourceKind::tv;
    if (uri.starts_with("x-sonos-vli:")) return app_stream_kind(uri);
    // "x-sonos-http:sonos" has to be tested before the general "x-sonos-http:" below, where the
    // class decides. The colon in "x-sonosapi-hls:" keeps "x-sonosapi-hls-static:" out of this
    // list; that one is a track.
    if (starts_with_any(uri, {"x-sonosapi-stream:", "x-sonosapi-radio:", "x-rincon-mp3radio:", "aac:",
                              "x-sonosapi-hls:", "hls-radio:", "x-sonos-http:sonos"})) {
        return SourceKind::radio;
    }
    // Plain web streams, and what no scheme tells: the item's class does.
    const bool class_decides =
        uri.starts_with("x-sonos-http:") || uri.starts_with("http:") || uri.starts_with("https:") ||
        !starts_with_any(uri,
                         {"x-rincon-queue:", "x-rincon:", "x-file-cifs:", "x-sonos-spotify:", "x-sonosapi-hls-static:",
                          "x-rincon-playlist:", "x-rincon-cpcontainer:", "x-sonosapi-rtrecent:"});
    // An "https:" address whose class contains "audioBroadcast" is radio, whereas an
    // "x-rincon-queue:" URI stays a track whatever its class says.
    if (class_decides && item_class.find("audioBroadcast") != std::string_view::npos) return SourceKind::radio;
    return SourceKind::track;
}

std::optional<std::chrono::milliseconds> parse_duration(std::string_view text) {
    text = trim(text);
    std::array<long long, 3> parts{};
    std::size_t index = 0;
    std::string_view fraction;
    // The fraction is cut off before the split at colons, so the seconds field holds digits only.
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        fraction = text.substr(dot + 1);
        text = text.substr(0, dot);
    }
    bool more = true;
    while (more && index < parts.size()) {
        auto colon = text.find(':');
        std::string_view piece = text.substr(0, colon);
        // from_chars would accept a minus sign, so the first character must be a digit. At most
        // six digits per field keeps the millisecond arithmetic far from overflow.
        if (piece.empty() || piece.size() > 6 || piece.front() < '0' || piece.front() > '9') return std::nullopt;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[index]);
        // Rejects a field with anything after its digits, such as "3a".
        if (ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
        ++index;
        // Still true after the third field when another colon follows, which is how a fourth field
        // is detected below.
        more = colon != std::string_view::npos;
        if (more) text.remove_prefix(colon + 1);
    }
    // Exactly three fields: "1:00:00:00" is not a time.
    if (more || index != 3 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    long long ms = 0;
    if (!fraction.empty()) {
        long long scale = 100;
        // Digits weigh 100, 10 and 1, so ".5" gives 500 ms and ".25" gives 200 + 50 = 250 ms.
        // Anything past the third digit is neither used nor checked.
        for (char c : fraction.substr(0, 3)) {
            if (c < '0' || c > '9') return std::nullopt;
            ms += (c - '0') * scale;
            scale /= 10;
        }
    }
    // "1:02:03.25" gives (3600 + 120 + 3) * 1000 + 250 = 3723250 ms.
    return std::chrono::milliseconds((parts[0] * 3600 + parts[1] * 60 + parts[2]) * 1000 + ms);
}

Result<TrackMetadata> parse_track_metadata(std::string_view didl) {
    if (trim(didl).empty() || trim(didl) == "NOT_IMPLEMENTED") return TrackMetadata{};
    ItemReader reader;
    if (auto parsed = xml::read(didl, reader); !parsed) {
        return fail(ErrorKind::parse, "track metadata: " + parsed.error().message);
    }
    // A well-formed document without an item also ends here, with empty metadata and no error.
    return std::move(reader).take();
}

TrackMetadata field_metadata(std::string_view field, std::string_view didl) {
    auto meta = parse_track_metadata(didl);
    if (meta) return std::move(*meta);
    log::get("trellin.sonos.track_metadata")->debug("{}: malformed metadata ignored", field);
    return {};
}

Result<PositionInfo> parse_position_info(std::string_view reply) {
    PositionInfo info;
    info.track_uri = html_unescape(parse_soap_value(reply, "TrackURI").value_or(""));
    info.track = field_metadata("TrackMetaData", html_unescape(parse_soap_value(reply, "TrackMetaData").value_or("")));
    info.duration = parse_duration(parse_soap_value(reply, "TrackDuration").value_or(""));
    // A zero length counts as unknown here, although parse_duration keeps it, and the item's own
    // duration takes its place. That may be absent too, leaving the field empty. The track
    // metadata must therefore be read first.
    if (!info.duration || info.duration->count() == 0) info.duration = info.track.duration;
    // Unlike the length, a zero position is kept: it is the start of the track.
    info.elapsed = parse_duration(parse_soap_value(reply, "RelTime").value_or(""));
    return info;
}

Result<MediaInfo> parse_media_info(std::string_view reply) {
    MediaInfo info;
    info.current_uri = html_unescape(parse_soap_value(reply, "CurrentURI").value_or(""));
    auto meta =
        field_metadata("CurrentURIMetaData", html_unescape(parse_soap_value(reply, "CurrentURIMetaData").value_or("")));
    // Only the title and class are kept from the item; the class and current_uri are the two
    // inputs source_kind takes.
    info.title = std::move(meta.title);
    info.item_class = std::move(meta.item_class);
    return info;
}

TransportActions parse_transport_actions(std::string_view list) {
    TransportActions actions;
    while (!list.empty()) {
        auto comma = list.find(',');
        // Items are separated by a comma and a space, so " Next" is trimmed before the comparison.
        // Whole names are compared, and an empty list leaves both flags false.
        std::string_view action = trim(list.substr(0, comma));
        if (action == "Next") actions.next = true;
        if (action == "Previous") actions.previous = true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return actions;
}

boost::asio::awaitable<Result<PositionInfo>> get_position_info(HttpClient& client, std::string ip) {
    auto reply = co_await av_transport_query(client, std::move(ip), "GetPositionInfo");
    if (!reply) co_return std::unexpected(reply.error());
    co_return parse_position_info(*reply);
}

boost::asio::awaitable<Result<MediaInfo>> get_media_info(HttpClient& client, std::string ip) {
    auto reply = co_await av_transport_query(client, std::move(ip), "GetMediaInfo");
    if (!reply) co_return std::unexpected(reply.error());
    co_return parse_media_info(*reply);
}

boost::asio::awaitable<Result<TransportActions>> get_current_transport_actions(HttpClient& client, std::string ip) {
    auto reply = co_await av_transport_query(client, std::move(ip), "GetCurrentTransportActions");
    if (!reply) co_return std::unexpected(reply.error());
    // A reply without Actions reads as an empty list, so both flags are false and no error is
    // returned.
    co_return parse_transport_actions(parse_soap_value(*reply, "Actions").value_or(""));
}

}  // namespace trellin::sonos
