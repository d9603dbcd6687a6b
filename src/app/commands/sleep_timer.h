#pragma once
// The Sleep Timer submenu's commands for the active target's coordinator.
#include "app/core/app.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace trellin::app {

// "off" cancels the timer, a preset's minutes start one; the timer is read
// back afterwards. No active target: nothing. A refused change is an error
// naming the target, with the player's fault kept.
boost::asio::awaitable<Result<>> handle_sleep_timer(AppHandle app, std::string argument);

}  // namespace trellin::app
