#pragma once
// Putting rooms together and taking them apart from the menu's Group Rooms.
#include "app/core/app.h"
#include "app/model/menu_command.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace trellin::app {

// After the changes: the players tell their new grouping just after they
// reply. An event is awaited this long, then the grouping is read every
// kGroupingReadInterval until it changed, for at most kGroupingLimit.
inline constexpr std::chrono::milliseconds kGroupingEventWait{500};
inline constexpr std::chrono::milliseconds kGroupingReadInterval{250};
inline constexpr std::chrono::milliseconds kGroupingLimit{2000};

// group_join, group_leave, group_all or ungroup, for the active target's
// group. Each room is changed on its own: a failure is logged with its
// fault and the changes that worked stay. A lone speaker that a room joins
// leads the new group, which becomes the active target.
boost::asio::awaitable<Result<>> handle_group_rooms(AppHandle app, MenuCommand command);

}  // namespace trellin::app
