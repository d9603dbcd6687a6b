#pragma once
// A target's id as the menu, the settings and the core carry it:
// "group:<coordinator's uuid>" or "speaker:<uuid>". Ids are made by
// `text()` and read by `parse_target_id`, nowhere else.
#include <optional>
#include <string>
#include <string_view>

namespace trellin::app {

struct TargetId {
    enum class Kind { group, speaker };
    Kind kind = Kind::speaker;
    // The speaker's room, or the group's coordinator's (without "uuid:").
    std::string uuid;

    std::string text() const;
    bool operator==(const TargetId&) const = default;
};

// Nothing unless `text` begins with "group:" or "speaker:".
std::optional<TargetId> parse_target_id(std::string_view text);

// True when `text` names the room `uuid`: as a speaker, as a group it
// coordinates, or bare (an id stored without its kind).
bool names_room(std::string_view text, std::string_view uuid);

}  // namespace trellin::app
