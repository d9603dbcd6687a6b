#pragma once
// Play/pause and absolute volume for the active target.
#include "app/core/app.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>

namespace trellin::app {

// Pauses when the state is exactly "PLAYING", otherwise plays. A play refused
// with UPnP 701 (no media loaded) is not an error. No active target: success.
boost::asio::awaitable<Result<>> toggle_play_pause(AppHandle app);

// Sets every member of the active target to `requested` clamped to 0..100.
boost::asio::awaitable<Result<>> handle_volume_change(AppHandle app, std::int32_t requested);

// Refreshes the title once the volume-display hold has passed.
boost::asio::awaitable<void> refresh_title_after_hold(AppHandle app);

}  // namespace trellin::app
