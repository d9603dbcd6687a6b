#pragma once
// JSON forms shared by the household file and trellin-sim's control interface.
#include "sim/household.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace trellin::sim {

// A "favorites" list as the household file writes it; throws
// std::invalid_argument naming the faulty entry.
std::vector<FavoriteSetup> favorites_from_json(const nlohmann::json& list);

}  // namespace trellin::sim
