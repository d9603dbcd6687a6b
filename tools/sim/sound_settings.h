#pragma once
// A home-theatre player's TV sound settings, as RenderingControl's GetEQ and
// SetEQ and its LastChange carry them (tools/sim/PROVENANCE.md). Only a player
// set up with `ht_control` has them; elsewhere every EQType is fault 402.
#include "sim/household.h"

#include <optional>
#include <string>
#include <string_view>

namespace trellin::sim {

// The value of EQType `type` at `player`; nothing when it has no such setting.
std::optional<int> eq_value(const PlayerSetup& player, std::string_view type);

// Sets EQType `type` to `value`: true when the player has it and the value is
// in its range (0/1 for switches, 1 to 4 for a newer player's DialogLevel).
bool set_eq_value(PlayerSetup& player, std::string_view type, long long value);

// The settings' variables for the RenderingControl LastChange; nothing
// without HTControl.
void append_eq_variables(std::string& last_change, const PlayerSetup& player);

}  // namespace trellin::sim
