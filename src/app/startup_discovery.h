#pragma once
// Discovery of the household: devices, grouping, targets, the active target's
// state. Runs at start-up and on Refresh.
#include "app/app.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace trellin::app {

inline constexpr std::chrono::milliseconds kDiscoveryWindow{2000};

// Fails only when the search itself fails; the shared state is then untouched.
boost::asio::awaitable<Result<>> async_init(AppHandle app);
}  // namespace trellin::app
