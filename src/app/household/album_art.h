#pragma once
// Local copies of album art, for desktops that cannot fetch http themselves:
// $XDG_CACHE_HOME/trellin/art/, at most 20 files of at most 1 MiB each, fetched
// only from the speaker that names them.
#include "sonos/http_client.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trellin::app {

inline constexpr std::size_t kAlbumArtMaxBytes = 1024 * 1024;
inline constexpr std::size_t kAlbumArtMaxFiles = 20;

// Pure: where to fetch the art the speaker at `speaker_ip` names. Only a
// relative URI ("/getaa?...") or one on the speaker's own host:1400 is
// fetched; anything else (another host, https, another port) gives nothing.
std::optional<std::string> album_art_url(std::string_view art_uri, std::string_view speaker_ip);

// The cache file for an art URL (named by a hash of the URL).
std::optional<std::filesystem::path> album_art_file(std::string_view url);

// The cached copy, fetching it when it is not there yet; nothing when the
// fetch fails (logged at debug level) or the image is too large.
boost::asio::awaitable<std::optional<std::filesystem::path>> fetch_album_art(sonos::HttpClient& http, std::string url);

// Keeps the `keep` most recently written files in `dir`.
void prune_album_art(const std::filesystem::path& dir, std::size_t keep);

}  // namespace trellin::app
