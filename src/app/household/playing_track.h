#pragma once
// Reading what the active target plays and storing it in the shared state.
#include "app/core/app.h"
#include "app/core/live_state.h"
#include "app/model/target.h"
#include "app/model/track_info.h"
#include "sonos/playback.h"
#include "sonos/track_metadata.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace trellin::app {

// Stores a new description of the playing track; when it changed, the Now
// Playing entry and the menu follow, and the album art is fetched.
// `speaker_ip` is where relative art URIs point. Any thread.
void store_playing_track(AppHandle app, TargetStamp stamp, PlayingTrack track, const std::string& speaker_ip);

// Reads GetPositionInfo, GetMediaInfo and GetCurrentTransportActions at the
// target's coordinator and stores the result. A failed read is logged at
// debug level and keeps what was known.
boost::asio::awaitable<void> read_playing_track(AppHandle app, Target target, TargetStamp stamp);

// Reads only how far into its track the target is (GetPositionInfo), for
// when events tell the rest: another track, or playback that started.
boost::asio::awaitable<void> read_elapsed(AppHandle app, Target target, TargetStamp stamp);

// The poll loop's share, after it read the transport state (`before` is the
// state before that read): without events, one GetPositionInfo while
// PLAYING, and a full read after a change of state; with events, nothing.
boost::asio::awaitable<void> follow_playing_track(AppHandle app, Target target, TargetStamp stamp,
                                                  sonos::TransportState before);

}  // namespace trellin::app
