#pragma once
// The household's Sonos favorites: ContentDirectory Browse of "FV:2".
#include "common/result.h"
#include "sonos/http_client.h"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace trellin::sonos {

struct Favorite {
    std::string id;
    std::string title;
    std::string uri;
    std::string metadata;  // the speaker's own DIDL-Lite markup (resMD, decoded once)
    bool operator==(const Favorite&) const = default;
};

// Parses the DIDL-Lite document (the Browse Result, unescaped once). Items
// without an id, nested items and items with an empty resource are left out.
Result<std::vector<Favorite>> parse_didl(std::string_view didl);

boost::asio::awaitable<Result<std::vector<Favorite>>> browse_favorites(HttpClient& client, std::string ip);

}  // namespace trellin::sonos
