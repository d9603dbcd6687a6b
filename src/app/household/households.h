#pragma once
// Several households can answer one search (an old and a new system, a
// neighbour's on a shared network). Targets come from one household at a
// time: the one chosen in the menu, else the one holding the saved default
// target, else the one with the most players (ties: the lowest id).
#include "app/core/app.h"
#include "app/model/discovery_state.h"
#include "common/result.h"
#include "sonos/discovery.h"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::app {

using DevicesByHousehold = std::map<std::string, std::vector<sonos::SonosDevice>>;

// Pure. Devices keep their order within each household.
DevicesByHousehold group_by_household(const std::vector<sonos::SonosDevice>& devices);

// Pure. The first two distinct room names, then "+n" for the others.
std::string household_label(const std::vector<sonos::SonosDevice>& devices);

// Pure. Which household's targets to build; "" only when `households` is empty.
std::string choose_household(const DevicesByHousehold& households, const std::optional<std::string>& chosen,
                             const std::optional<std::string>& default_target_id);

// The remembered choice: "household" beside the settings file. A missing file
// is no choice; an unreadable or implausible one is logged and ignored.
std::filesystem::path household_file(const std::filesystem::path& settings_dir);
std::optional<std::string> load_household_choice(const std::filesystem::path& settings_dir);
Result<> save_household_choice(const std::filesystem::path& settings_dir, std::string_view id);

// Menu action "household:<id>": remembers the choice, clears the active
// target and searches again so that the targets come from that household.
boost::asio::awaitable<Result<>> handle_choose_household(AppHandle app, std::string id);

}  // namespace trellin::app
