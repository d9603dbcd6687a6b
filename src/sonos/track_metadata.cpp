#include "sonos/track_metadata.h"

#include "sonos/playback.h"
#include "sonos/soap.h"
#include "sonos/xml_reader.h"
#include "sonos/xml_text.h"

#include <array>
#include <charconv>
#include <utility>

namespace trellin::sonos {
namespace {

// The first top-level item's fields, matched by local name (any prefix).
class ItemReader : public xml::Events {
public:
    void start(std::string_view name, const xml::Attributes& attributes) override {
        ++depth_;
        const auto local = xml::local_name(name);
        if (local == "item" || local == "container") {
            if (item_depth_ == 0 && !done_) item_depth_ = depth_;
            return;
        }
        if (item_depth_ == 0 || depth_ != item_depth_ + 1) return;
        field_ = field_for(local);
        if (local == "res" && !res_seen_) {
            res_seen_ = true;
            if (const char* d = attributes.find("duration")) meta_.duration = parse_duration(d);
        }
    }

    void end(std::string_view, bool) override {
        if (depth_ == item_depth_) {
            item_depth_ = 0;
            done_ = true;
        }
        field_ = nullptr;
        --depth_;
    }

    void text(std::string_view piece, bool) override {
        if (field_) field_->append(piece);
    }

    TrackMetadata take() && { return std::move(meta_); }

private:
    std::string* field_for(std::string_view local) {
        if (local == "title") return meta_.title.empty() ? &meta_.title : nullptr;
        if (local == "creator") return meta_.creator.empty() ? &meta_.creator : nullptr;
        if (local == "album") return meta_.album.empty() ? &meta_.album : nullptr;
        if (local == "albumArtURI") return meta_.album_art_uri.empty() ? &meta_.album_art_uri : nullptr;
        if (local == "streamContent") return &meta_.stream_content;
        if (local == "class") return &meta_.item_class;
        return nullptr;
    }

    TrackMetadata meta_;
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

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

SourceKind source_kind(std::string_view uri) {
    if (uri.empty()) return SourceKind::none;
    if (uri.starts_with("x-rincon-stream:")) return SourceKind::line_in;
    if (uri.starts_with("x-sonos-htastream:")) return SourceKind::tv;
    static constexpr std::array<std::string_view, 5> kRadio = {"x-sonosapi-stream:", "x-sonosapi-radio:",
                                                               "x-rincon-mp3radio:", "aac:", "x-sonosapi-hls:"};
    for (auto scheme : kRadio) {
        if (uri.starts_with(scheme)) return SourceKind::radio;
    }
    return SourceKind::track;
}

std::optional<std::chrono::milliseconds> parse_duration(std::string_view text) {
    text = trim(text);
    std::array<long long, 3> parts{};
    std::size_t index = 0;
    std::string_view fraction;
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        fraction = text.substr(dot + 1);
        text = text.substr(0, dot);
    }
    while (index < parts.size()) {
        auto colon = text.find(':');
        std::string_view piece = text.substr(0, colon);
        if (piece.empty() || piece.size() > 6 || piece.front() < '0' || piece.front() > '9') return std::nullopt;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[index]);
        if (ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
        ++index;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (index != 3 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    long long ms = 0;
    if (!fraction.empty()) {
        long long scale = 100;
        for (char c : fraction.substr(0, 3)) {
            if (c < '0' || c > '9') return std::nullopt;
            ms += (c - '0') * scale;
            scale /= 10;
        }
    }
    return std::chrono::milliseconds((parts[0] * 3600 + parts[1] * 60 + parts[2]) * 1000 + ms);
}

Result<TrackMetadata> parse_track_metadata(std::string_view didl) {
    if (trim(didl).empty() || trim(didl) == "NOT_IMPLEMENTED") return TrackMetadata{};
    ItemReader reader;
    if (auto parsed = xml::read(didl, reader); !parsed) {
        return fail(ErrorKind::parse, "track metadata: " + parsed.error().message);
    }
    return std::move(reader).take();
}

Result<PositionInfo> parse_position_info(std::string_view reply) {
    PositionInfo info;
    info.track_uri = html_unescape(parse_soap_value(reply, "TrackURI").value_or(""));
    auto track = parse_track_metadata(html_unescape(parse_soap_value(reply, "TrackMetaData").value_or("")));
    if (!track) return std::unexpected(track.error());
    info.track = std::move(*track);
    info.duration = parse_duration(parse_soap_value(reply, "TrackDuration").value_or(""));
    if (!info.duration || info.duration->count() == 0) info.duration = info.track.duration;
    return info;
}

Result<MediaInfo> parse_media_info(std::string_view reply) {
    MediaInfo info;
    info.current_uri = html_unescape(parse_soap_value(reply, "CurrentURI").value_or(""));
    auto meta = parse_track_metadata(html_unescape(parse_soap_value(reply, "CurrentURIMetaData").value_or("")));
    if (!meta) return std::unexpected(meta.error());
    info.title = std::move(meta->title);
    return info;
}

TransportActions parse_transport_actions(std::string_view list) {
    TransportActions actions;
    while (!list.empty()) {
        auto comma = list.find(',');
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
    co_return parse_transport_actions(parse_soap_value(*reply, "Actions").value_or(""));
}

}  // namespace trellin::sonos
