#pragma once
// Each room of the active target as its own player: its volume and mute
// (shown for the rooms of a group) and, on a home-theatre player, the TV
// sound switches.
#include "sonos/sound_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::app {

struct RoomSound {
    std::string uuid;  // without "uuid:"
    std::string name;
    std::string ip;
    std::int32_t volume = -1;  // negative: unknown
    std::optional<bool> muted;
    // The player lists HTControl: it has night sound and speech enhancement.
    bool ht_control = false;
    std::optional<bool> night_sound;
    std::optional<bool> speech_enhancement;
    // The EQType that turns its speech enhancement on and off.
    sonos::SoundSwitch speech_switch = sonos::SoundSwitch::speech_enhance_enabled;

    bool operator==(const RoomSound&) const = default;
};

inline RoomSound* find_room(std::vector<RoomSound>& rooms, std::string_view uuid) {
    for (auto& room : rooms)
        if (room.uuid == uuid) return &room;
    return nullptr;
}

}  // namespace trellin::app
