/*
 * Sorts found devices into households, picks the one to show and keeps the user's choice in a
 * small file in the settings directory. The choice passes the same id check when written and when
 * read back. Choosing another household at run time clears the old target and list first, and only
 * then waits for a new search.
 */
#include "app/household/households.h"

#include "app/core/live_state.h"
#include "app/core/target_list.h"
#include "app/core/view.h"
#include "app/household/discovery_schedule.h"
#include "app/model/target_id.h"
#include "app/model/targets.h"
#include "app/view/tray.h"
#include "common/atomic_file.h"
#include "log/log.h"

#include <fmt/format.h>

#include <fstream>
#include <set>
#include <sstream>

namespace trellin::app {
namespace {

constexpr std::size_t kMaxHouseholdIdLength = 128;

// Accepts 1 to 128 bytes, each from 0x21 to 0x7E, so spaces, line breaks and control characters
// fail. Reading them as unsigned char keeps bytes from 0x80 up from turning negative.
bool plausible_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxHouseholdIdLength) return false;
    for (unsigned char c : id) {
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

bool holds_target(const std::vector<sonos::SonosDevice>& devices, std::string_view target_id) {
    for (const auto& device : devices) {
        if (names_room(target_id, device.uuid)) return true;
    }
    return false;
}

}  // namespace

DevicesByHousehold group_by_household(const std::vector<sonos::SonosDevice>& devices) {
    DevicesByHousehold households;
    for (const auto& device : devices) households[device.household].push_back(device);
    return households;
}

// Names each room once, in device order, and spells out the first two: Kitchen, Bath, Kitchen,
// Den, Office gives "Kitchen, Bath +2".
std::string household_label(const std::vector<sonos::SonosDevice>& devices) {
    std::vector<std::string> rooms;
    std::set<std::string> seen;
    for (const auto& device : devices) {
        if (seen.insert(device.name).second) rooms.push_back(device.name);
    }
    if (rooms.empty()) return "(no rooms)";
    std::string label = rooms[0];
    if (rooms.size() > 1) label += ", " + rooms[1];
    if (rooms.size() > 2) label += fmt::format(" +{}", rooms.size() - 2);
    return label;
}

// The explicit choice wins if that household is present, then the one holding the default target,
// then the one with the most devices. No households gives an empty id.
std::string choose_household(const DevicesByHousehold& households, const std::optional<std::string>& chosen,
                             const std::optional<std::string>& default_target_id) {
    if (households.empty()) return {};
    if (chosen && households.contains(*chosen)) return *chosen;
    if (default_target_id && !default_target_id->empty()) {
        for (const auto& [id, devices] : households) {
            if (holds_target(devices, *default_target_id)) return id;
        }
    }
    // The map is ordered by id, so the first of equals is the lowest id.
    auto most = households.begin();
    for (auto it = households.begin(); it != households.end(); ++it) {
        if (it->second.size() > most->second.size()) most = it;
    }
    return most->first;
}

std::filesystem::path household_file(const std::filesystem::path& settings_dir) { return settings_dir / "household"; }

std::optional<std::string> load_household_choice(const std::filesystem::path& settings_dir) {
    const auto file = household_file(settings_dir);
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Two bytes beyond the longest id leave room for a line ending. They also expose an overlong
    // id: 200 plain characters are read as 130, which fails the length check instead of passing as
    // a cut-off id.
    std::string text(kMaxHouseholdIdLength + 2, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!plausible_id(text)) {
        log::get(kLogTarget)->warn("Ignoring {}: not a household id", file.string());
        return std::nullopt;
    }
    return text;
}

Result<> save_household_choice(const std::filesystem::path& settings_dir, std::string_view id) {
    if (!plausible_id(id)) return fail("not a household id");
    return write_file_atomically(household_file(settings_dir), std::string(id) + "\n");
}

boost::asio::awaitable<Result<>> handle_choose_household(AppHandle app, std::string id) {
    AppState& state = app->state();
    Households& h = state.households;
    const bool known = std::ranges::any_of(h.answering, [&](const auto& entry) { return entry.id == id; });
    if (!known) co_return Result<>{};  // a stale menu: that household no longer answers

    // Set before saving, so a failed write costs only the memory of it across restarts; the choice
    // still holds for this run.
    h.chosen = id;
    const bool switching = h.current != id;
    if (auto saved = save_household_choice(app->settings_dir(), id); !saved) {
        log::get(kLogTarget)->warn("Could not remember the household choice: {}", saved.error().message);
    }
    // Choosing the household already shown still records it as chosen, but leaves its target and
    // list alone.
    if (!switching) {
        co_return Result<>{};
    }
    log::get(kLogTarget)->info("Switching to household {}", id);
    // The target, list and current household all change before the co_await below, so the old
    // household's rooms are not left on view while the search runs.
    switch_target(*app, std::nullopt);
    store_targets(*app, {});
    state.households.current = id;
    refresh_view(*app);
    co_await search_now(app, SearchTrigger::household_changed);
    co_return Result<>{};
}

}  // namespace trellin::app
