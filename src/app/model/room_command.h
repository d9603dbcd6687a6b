#pragma once
// The argument of the commands for one room ("<uuid>:<what>"): which room,
// and what is asked of it.
#include <optional>
#include <string>
#include <string_view>

namespace trellin::app {

struct RoomArgument {
    std::string uuid;
    std::string what;  // "up", "down", a preset; "on", "off"
    bool operator==(const RoomArgument&) const = default;
};

inline std::string room_argument(std::string_view uuid, std::string_view what) {
    std::string out;
    out.reserve(uuid.size() + 1 + what.size());
    out.append(uuid).append(":").append(what);
    return out;
}

// Pure: split at the last ':'; nothing without one or with an empty part.
inline std::optional<RoomArgument> parse_room_argument(std::string_view argument) {
    const auto colon = argument.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == argument.size()) return std::nullopt;
    return RoomArgument{std::string(argument.substr(0, colon)), std::string(argument.substr(colon + 1))};
}

// "on" and "off"; nothing for anything else.
inline std::optional<bool> parse_on_off(std::string_view what) {
    if (what == "on") return true;
    if (what == "off") return false;
    return std::nullopt;
}

}  // namespace trellin::app
