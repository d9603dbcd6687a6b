#pragma once
// Pure rules of the target list: building it from what discovery found,
// following a regrouping, resolving a stored choice.
#include "app/model/target.h"
#include "sonos/discovery.h"
#include "sonos/topology.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::app {

// Pure. With a topology: for every group of two or more members a group target,
// then one speaker target per member; without: one speaker target per device.
// Sorted by name, bytewise and stable.
std::vector<Target> build_targets(const std::vector<sonos::SonosDevice>& devices,
                                  const std::optional<sonos::Topology>& topology);

// Pure. After a regrouping, which target holds the active one's room: the
// target itself when it is still listed; for a group gone, the group its
// coordinator's room now plays in, else that room's speaker. Nothing only when
// the room has left the household.
std::optional<std::string> successor_target(const std::vector<Target>& before, const std::vector<Target>& after,
                                            const std::string& active_id);

// The members' addresses, in member order.
std::vector<std::string> member_ips(const Target& target);

// The first target with exactly this id.
const Target* find_target(const std::vector<Target>& targets, std::string_view id);

// Which target a stored id names after discovery: an exact match, else the
// first target whose id ends with it (so an id stored without its "speaker:"
// or "group:" prefix keeps working), else none.
struct ResolvedTarget {
    std::optional<Target> target;
    // The value active_target_id takes: the target's full id, or absent.
    std::optional<std::string> active_target_id;
};
ResolvedTarget resolve_active_target(const std::vector<Target>& targets, const std::string& stored);

}  // namespace trellin::app
