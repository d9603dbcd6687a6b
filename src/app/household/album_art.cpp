/*
 * Keeps album art in a small cache on disk. album_art_url turns the URI a speaker names into a URL
 * to fetch, or into nothing. fetch_album_art maps a URL to a file, returns that file if it exists,
 * and otherwise downloads, writes and prunes. The rule about hosts lives in album_art_url alone:
 * fetch_album_art requests the URL it is given.
 */
#include "app/household/album_art.h"

#include "common/atomic_file.h"
#include "common/xdg_dirs.h"
#include "log/log.h"
#include "sonos/http_client.h"

#include <fmt/format.h>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <system_error>
#include <vector>

namespace trellin::app {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.album_art"); }

// Gives the same number for a URL in each run, which std::hash does not promise, so files cached
// earlier are found again. Changing a constant would rename them all. The bytes are read as
// unsigned, so the result does not depend on whether char is signed.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

std::optional<std::string> album_art_url(std::string_view art_uri, std::string_view speaker_ip) {
    if (art_uri.empty() || speaker_ip.empty()) return std::nullopt;
    // Two slashes begin a reference with a host of its own. Such a URI goes on to the parser
    // below, which needs a scheme and turns it down.
    if (art_uri.starts_with("/") && !art_uri.starts_with("//")) {
        return fmt::format("http://{}:1400{}", speaker_ip, art_uri);
    }
    auto url = boost::urls::parse_absolute_uri(art_uri);
    // The port has to be written out: a URL without one has an empty port() and gives nothing.
    if (!url || url->scheme() != "http" || url->host() != speaker_ip || url->port() != "1400" || url->has_userinfo()) {
        return std::nullopt;
    }
    return std::string(art_uri);
}

std::optional<std::filesystem::path> album_art_file(std::string_view url) {
    auto cache = xdg::cache_home();
    if (!cache) return std::nullopt;
    // The hash as 16 hex digits, padded with zeros. prune_album_art recognises the cache's files
    // by this extension.
    return *cache / "trellin" / "art" / fmt::format("{:016x}.img", fnv1a(url));
}

void prune_album_art(const std::filesystem::path& dir, std::size_t keep) {
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    // A directory that cannot be opened gives an empty range here, so nothing is removed.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".img") continue;
        files.emplace_back(entry.last_write_time(ec), entry.path());
    }
    if (files.size() <= keep) return;
    // Newest first: with 23 files and a `keep` of 20, those at index 20 to 22 are removed.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = keep; i < files.size(); ++i) std::filesystem::remove(files[i].second, ec);
}

boost::asio::awaitable<std::optional<std::filesystem::path>> fetch_album_art(sonos::HttpClient& http, std::string url) {
    auto file = album_art_file(url);
    if (!file) co_return std::nullopt;
    std::error_code ec;
    // A hit leaves the file's write time as it is, so pruning goes by when art was fetched and not
    // by when it was last used.
    if (std::filesystem::is_regular_file(*file, ec)) co_return file;
    // A named request: GCC 12 mishandles braced temporaries in a co_await's arguments.
    sonos::HttpRequest get;
    get.method = "GET";
    get.url = url;
    get.max_body_bytes = kAlbumArtMaxBytes;
    get.skip_body_on_error_status = true;
    auto reply = co_await http.send(std::move(get));
    if (!reply) {
        logger()->debug("album art {}: {}", url, reply.error().message);
        co_return std::nullopt;
    }
    // An empty body is refused even with status 200. Once written, the empty file would count as a
    // hit from then on.
    if (reply->status != 200 || reply->body.empty()) {
        logger()->debug("album art {}: status {}", url, reply->status);
        co_return std::nullopt;
    }
    // The hit test above looks only at whether the file exists, so the file must not appear under
    // its name before it is complete.
    if (auto written = write_file_atomically(*file, reply->body); !written) {
        logger()->warn("cannot keep album art: {}", written.error().message);
        co_return std::nullopt;
    }
    prune_album_art(file->parent_path(), kAlbumArtMaxFiles);
    co_return file;
}

}  // namespace trellin::app
