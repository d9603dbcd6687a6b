#pragma once
// From a menu item id to its action, off the main thread.
#include "app/core/app.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace trellin::app {

// Main thread: spawns a task for the id and returns at once. The task logs
// "Menu event error: {}" when the action fails.
void handle_menu_event(AppHandle app, std::string id);

boost::asio::awaitable<Result<>> handle_menu_event_async(AppHandle app, std::string id);

// Makes the target the active one, saves it as the default and reads its
// favorites, transport state, volume and mute. An unknown id changes nothing.
boost::asio::awaitable<Result<>> handle_select_target(AppHandle app, std::string target_id);
boost::asio::awaitable<Result<>> handle_toggle_mute(AppHandle app);
// Next or Previous at the active target's coordinator; the new track is read
// unless events bring it.
boost::asio::awaitable<Result<>> handle_skip(AppHandle app, bool next);
boost::asio::awaitable<Result<>> handle_shuffle_favorite(AppHandle app);

// Pure: the volume a "vol:{rest}" id asks for, given the current volume:
// up/down step by 5 from it, a decimal number is taken as it is, anything
// else asks for the current volume again.
std::int32_t requested_volume(std::string_view rest, std::int32_t current);

}  // namespace trellin::app
