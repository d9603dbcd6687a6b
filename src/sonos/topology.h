#pragma once
// The household's zone groups, read from any player's ZoneGroupTopology.
#include "common/result.h"
#include "sonos/discovery.h"
#include "sonos/http_client.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::sonos {

struct ZoneGroupMember {
    std::string uuid;
    std::string zone_name;
    std::string ip;
    bool operator==(const ZoneGroupMember&) const = default;
};

struct ZoneGroup {
    std::string coordinator;
    ZoneGroupMember coordinator_member;
    std::vector<ZoneGroupMember> members;
    bool operator==(const ZoneGroup&) const = default;
};

using Topology = std::vector<ZoneGroup>;

// Parses the (already unescaped) zone group state document. Members marked
// Invisible="1" and zone bridges (IsZoneBridge="1") are left out before the
// coordinator member is resolved; a group left with no member is dropped.
Result<Topology> parse_topology(std::string_view document);

// GetZoneGroupState at ip: a topology, nothing (no ZoneGroupState in the
// reply), or an error.
boost::asio::awaitable<Result<std::optional<Topology>>> fetch_topology_from_ip(HttpClient& client, std::string ip);

// Asks the devices one by one, in order, until one answers with a topology.
boost::asio::awaitable<std::optional<Topology>> find_topology(HttpClient& client, std::vector<SonosDevice> devices);

}  // namespace trellin::sonos
