#pragma once
// The target list built from discovery, and which target is active.
#include "app/app.h"
#include "app/target.h"
#include "sonos/discovery.h"
#include "sonos/topology.h"

#include <optional>
#include <string>
#include <vector>

namespace trellin::app {

// Pure. With a topology: for every group of two or more members a group target,
// then one speaker target per member; without: one speaker target per device.
// Sorted by name, bytewise and stable.
std::vector<Target> build_targets(const std::vector<sonos::SonosDevice>& devices,
                                  const std::optional<sonos::Topology>& topology);

// A copy of the target whose id equals active_target_id exactly, if any.
std::optional<Target> get_active_target(App& app);

// Pure. After a regrouping, which target holds the active one's room: the
// target itself when it is still listed; for a group gone, the group its
// coordinator's room now plays in, else that room's speaker. Nothing only when
// the room has left the household.
std::optional<std::string> successor_target(const std::vector<Target>& before, const std::vector<Target>& after,
                                            const std::string& active_id);

// The one writer of the target list (sorted by name). The view follows at
// the caller's next refresh.
void store_targets(App& app, std::vector<Target> targets);

// Replaces the target list when it differs from `rebuilt`: logs "Topology
// changed, updating targets", moves the active target to its successor
// (successor_target), refreshes the view. True when it changed.
bool replace_targets(App& app, std::vector<Target> rebuilt);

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
