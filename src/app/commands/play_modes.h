#pragma once
// Shuffle, repeat and crossfade for the active target's coordinator, from
// the Play Mode submenu and from media clients alike.
#include "app/core/app.h"
#include "app/model/menu_command.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

namespace trellin::app {

// A shuffle, repeat or crossfade command: its argument names the wanted
// state, so a click on a menu shown before a change made elsewhere asks for
// what the user saw. Shuffle and repeat are one setting at the player: the
// other half is read first and kept. The setting is read back afterwards.
// No active target: nothing. A refusal (712 while the group does not play
// its queue) is an error naming the target, with the player's fault kept;
// the source is read again, so the menu shows whether the modes apply.
boost::asio::awaitable<Result<>> handle_play_mode(AppHandle app, MenuCommand command);

}  // namespace trellin::app
