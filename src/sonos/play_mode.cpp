/*
 * Maps play modes to and from their wire names through one table, and writes sleep timer durations
 * as text.
 */
#include "sonos/play_mode.h"

#include <fmt/format.h>

#include <utility>

namespace trellin::sonos {
namespace {

// Two shuffle values times three repeat values give these six rows, so lookups succeed in both
// directions for each valid PlayMode.
constexpr std::pair<std::string_view, PlayMode> kPlayModes[] = {
    {"NORMAL", {false, Repeat::off}},     {"SHUFFLE_NOREPEAT", {true, Repeat::off}},
    {"SHUFFLE", {true, Repeat::all}},     {"REPEAT_ALL", {false, Repeat::all}},
    {"REPEAT_ONE", {false, Repeat::one}}, {"SHUFFLE_REPEAT_ONE", {true, Repeat::one}},
};

}  // namespace

std::optional<PlayMode> parse_play_mode(std::string_view text) {
    for (const auto& [name, mode] : kPlayModes) {
        if (text == name) return mode;
    }
    return std::nullopt;
}

std::string_view play_mode_name(PlayMode mode) {
    for (const auto& [name, known] : kPlayModes) {
        if (known == mode) return name;
    }
    return kPlayModes[0].first;  // unreachable: the table holds every pair
}

std::optional<std::string> sleep_timer_text(std::chrono::seconds duration) {
    if (duration < std::chrono::seconds(1) || duration > kLongestSleepTimer) return std::nullopt;
    // 5400 s gives 5400 / 3600 = 1, 5400 / 60 % 60 = 30 and 5400 % 60 = 0, hence "01:30:00".
    const auto total = duration.count();
    return fmt::format("{:02}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
}

}  // namespace trellin::sonos
