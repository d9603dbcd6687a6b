#pragma once
// Reading a target's state from its speakers: the one place that knows which
// player answers for what (volume of a group from its coordinator, of a
// speaker from itself).
#include "app/core/app.h"
#include "app/core/live_state.h"
#include "app/model/target.h"
#include "common/result.h"
#include "sonos/playback.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>

namespace trellin::app {

// Group volume from the coordinator, a speaker's own volume from the speaker.
boost::asio::awaitable<Result<std::int32_t>> read_target_volume(sonos::HttpClient& http, const Target& target);

// Debug line for a state text the program does not act on.
void log_unrecognised_state(const sonos::TransportInfo& info);

enum class ReadFailures { silent, warn };

// Favorites, transport state, volume, mute, the playing track, each room's
// own sound (room_sounds.h) and the transport settings (transport_settings.h),
// each stored
// when its read succeeds; a failed read keeps the old value and, with `warn`,
// is logged. Then the target's events are followed.
// `stamp` is the choice the reads belong to (taken before the target was
// looked up); a switch meanwhile drops what they bring.
boost::asio::awaitable<void> read_target_state(AppHandle app, const Target& target, TargetStamp stamp,
                                               ReadFailures failures);

}  // namespace trellin::app
