#pragma once
// What an event says, stored through the same writers the poll loop uses
// (live_state.h).
#include "app/core/app.h"
#include "app/core/live_state.h"
#include "app/model/event_state.h"
#include "app/model/target.h"
#include "common/result.h"
#include "sonos/event_body.h"

namespace trellin::app {

// Applies one event of `service` at the active target `target`, sent by the
// player at `sender`. A body that cannot be read is an error and changes nothing.
// `stamp` is the one the subscriptions were made under.
Result<> apply_event(AppHandle app, TargetStamp stamp, EventService service, const Target& target,
                     const std::string& sender, const sonos::PropertySet& properties);

}  // namespace trellin::app
