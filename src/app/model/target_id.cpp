/*
 * Writes and reads target ids as a kind prefix followed by a uuid.
 */
#include "app/model/target_id.h"

namespace trellin::app {
namespace {

constexpr std::string_view kGroupPrefix = "group:";
constexpr std::string_view kSpeakerPrefix = "speaker:";

}  // namespace

std::string TargetId::text() const { return std::string(kind == Kind::group ? kGroupPrefix : kSpeakerPrefix) + uuid; }

std::optional<TargetId> parse_target_id(std::string_view text) {
    for (auto [prefix, kind] :
         {std::pair{kGroupPrefix, TargetId::Kind::group}, std::pair{kSpeakerPrefix, TargetId::Kind::speaker}}) {
        // The rest is taken unchecked, so "group:" alone yields an empty uuid.
        if (text.starts_with(prefix)) return TargetId{kind, std::string(text.substr(prefix.size()))};
    }
    return std::nullopt;
}

bool names_room(std::string_view text, std::string_view uuid) {
    // Otherwise an id with nothing after its prefix would match a room without a uuid.
    if (uuid.empty()) return false;
    if (auto id = parse_target_id(text)) return id->uuid == uuid;
    return text == uuid;
}

}  // namespace trellin::app
