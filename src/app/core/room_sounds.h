#pragma once
// The one writer of the active target's rooms (AppState::rooms): which rooms
// it has, and what each one's own volume, mute and TV sound were read or
// told to be. Like every store of the target's state, each names the choice
// of target it belongs to and is dropped when the user has left it.
#include "app/core/app.h"
#include "app/core/live_state.h"
#include "app/model/room_sound.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace trellin::app {

// What one read, event or command says of a room; each part only when known.
struct RoomReading {
    std::optional<std::int32_t> volume;
    std::optional<bool> muted;
    std::optional<bool> night_sound;
    std::optional<bool> speech_enhancement;
    std::optional<sonos::SoundSwitch> speech_switch;  // the EQType that answered
};

// The target's rooms in its order; what was known of a room that stays in
// it is kept.
void store_rooms(App& app, TargetStamp stamp, std::vector<RoomSound> rooms);
// Returns whether anything changed (and so the view was refreshed). An
// unknown room changes nothing.
bool store_room_reading(App& app, TargetStamp stamp, std::string_view uuid, const RoomReading& reading);

// The room of the active target at `ip`, if any.
const RoomSound* room_at(App& app, std::string_view ip);

}  // namespace trellin::app
