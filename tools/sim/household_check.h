#pragma once
// Completing and checking a household description before it is served.
#include "sim/household.h"

#include <string>

namespace trellin::sim {

// Fills what may be left out (uuids, loopback addresses in order, group
// members named by room or address) and rejects what cannot be served
// (duplicates, unknown names, addresses outside 127.0.0.0/8, a player in two
// groups). Throws std::invalid_argument with the reason. Idempotent.
void complete_household(HouseholdSetup& setup);

// "RINCON_000E58A00001" style identifier for the n-th generated player.
std::string generated_uuid(int index);

}  // namespace trellin::sim
