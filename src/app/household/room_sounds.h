#pragma once
// Reading each room of the active target as its own player: its volume and
// mute (for the rooms of a group) and, where the player has the
// home-theatre service, night sound and speech enhancement.
#include "app/core/app.h"
#include "app/core/live_state.h"
#include "app/household/target_state.h"
#include "app/model/target.h"
#include "sonos/event_changes.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace trellin::app {

// Stores the target's rooms, then reads what each one shows; a failed read
// keeps what was known and, with `warn`, is logged. A player whose
// description was never read for its services (an old speaker cache) is
// described first, and the answer remembered.
boost::asio::awaitable<void> read_room_sounds(AppHandle app, const Target& target, TargetStamp stamp,
                                              ReadFailures failures);

// After a regrouping: the active target's rooms are read anew when they
// are no longer the ones stored.
void follow_room_changes(AppHandle app);

// A RenderingControl event from the room at `sender`: its own volume and
// mute, and its TV sound. Speech enhancement comes from
// SpeechEnhanceEnabled when the event carries it, from DialogLevel only at
// a player that switches it that way.
void apply_room_event(App& app, TargetStamp stamp, const std::string& sender, const sonos::RenderingChange& change);

}  // namespace trellin::app
