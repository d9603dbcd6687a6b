#pragma once
// One room of the active target as its own player, from the menu: its
// volume and mute (room_volume, room_mute) and a home-theatre player's night
// sound and speech enhancement (night_sound, speech_enhancement).
#include "app/core/app.h"
#include "app/model/menu_command.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

namespace trellin::app {

// Acts on the room the id names. Without an active target, or for a room
// (or a switch) the active target no longer has (a menu shown before a
// change), nothing is sent. A refused request fails with the player's error,
// its kind and code kept, prefixed with what was asked; the value shown
// changes only once the player took it.
boost::asio::awaitable<Result<>> handle_room_sound(AppHandle app, MenuCommand command);

}  // namespace trellin::app
