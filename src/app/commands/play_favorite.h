#pragma once
// Starting one of the household's favorites on the active target.
#include "app/core/app.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace trellin::app {

inline constexpr std::string_view kContainerPrefix = "x-rincon-cpcontainer:";
inline constexpr std::chrono::milliseconds kFavoriteSettleDelay{200};
inline constexpr int kFavoritePlayAttempts = 4;
inline constexpr std::chrono::milliseconds kFavoriteRetryDelay{500};

// Containers go through the coordinator's queue, everything else becomes the
// transport URI; then Play, retried while the speaker answers 701. Unknown
// target or favorite: success, nothing sent.
boost::asio::awaitable<Result<>> handle_play_favorite(AppHandle app, std::string favorite_id);

// A text in double quotes with backslashes, quotes and control characters
// escaped, as the log shows titles.
std::string quoted_for_log(std::string_view text);

}  // namespace trellin::app
