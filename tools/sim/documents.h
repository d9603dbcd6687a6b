#pragma once
// The documents players serve, shaped like real ones: the device description,
// the zone group state and the favorites' DIDL-Lite.
#include "sim/household.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::sim {

inline constexpr std::string_view kSoftwareVersion = "79.1-56030";

// "Linux UPnP/1.0 Sonos/79.1-56030 (ZPS13)": the SERVER header of SSDP and HTTP.
std::string server_string(const PlayerSetup& player);

std::string device_description(const PlayerSetup& player);

struct ZoneGroupView {
    std::string id;  // "RINCON_...:42"
    const PlayerSetup* coordinator = nullptr;
    std::vector<const PlayerSetup*> members;  // document order
    // Satellites nested in each member (same index as members).
    std::vector<std::vector<const PlayerSetup*>> satellites;
};

// The zone group state document (not yet escaped for the SOAP body).
std::string zone_group_state(const std::vector<ZoneGroupView>& groups, bool old_form);

// DIDL-Lite of favorites [first, first + count) (not yet escaped for the body).
std::string favorites_didl(const std::vector<FavoriteSetup>& favorites, std::size_t first, std::size_t count);

// resMD for a favorite whose household file gives none, classed by its URI.
std::string default_favorite_metadata(const FavoriteSetup& favorite);

}  // namespace trellin::sim
