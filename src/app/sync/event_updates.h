#pragma once
// What an event says, written into the shared state through the same writers
// the poll loop uses, so that the display logic stays in one place.
#include "app/app.h"
#include "app/event_state.h"
#include "app/target.h"
#include "common/result.h"
#include "sonos/event_body.h"

namespace trellin::app {

// Applies one event of `service` at the active target `target`, sent by the
// player at `sender`. A body that cannot be read is an error and changes nothing.
Result<> apply_event(AppHandle app, EventService service, const Target& target, const std::string& sender,
                     const sonos::PropertySet& properties);

// The transport state as a writer stores it: on a change, the icon and Now
// Playing follow. Returns whether it changed.
bool store_transport_state(App& app, sonos::TransportState state);

// A volume read from the target, unless the user's own change is still being
// shown: then the speaker may report the old one.
void store_volume(App& app, std::int32_t volume);

}  // namespace trellin::app
