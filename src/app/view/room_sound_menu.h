#pragma once
// The Volume submenu's entries for the active target's rooms: one submenu
// per room of a group with its own volume and mute, then the TV sound
// switches of each home-theatre player.
#include "app/model/room_sound.h"
#include "platform/menu_model.h"

#include <vector>

namespace trellin::app {

// Pure. Appended after the target's own volume entries; nothing when there
// is nothing to show. `of_group`: the rooms play as a group (a lone room's
// volume is the target's own). Each id carries what a click asks for.
void append_room_sound_entries(platform::Menu& entries, const std::vector<RoomSound>& rooms, bool of_group,
                               bool enabled);

}  // namespace trellin::app
