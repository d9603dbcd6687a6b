/*
 * Turns the properties of one speaker event into writes on the shared state. apply_event picks the
 * reader for the service: the transport and rendering readers unpack a LastChange document into
 * variables first, while group rendering and topology read their properties directly. A property
 * that is absent counts as success and leaves its field alone. The volume, mute and transport
 * writers compare and assign in one step under the field's lock, then tell the display only after
 * a real change, so an event repeating known values redraws nothing.
 */
#include "app/sync/event_updates.h"

#include "app/now_playing.h"
#include "app/playback/playing_track.h"
#include "app/sync/target_state.h"
#include "app/sync/topology_update.h"
#include "app/tray.h"
#include "sonos/playback.h"
#include "sonos/topology.h"
#include "sonos/track_metadata.h"

namespace trellin::app {
namespace {

// Comparing and assigning inside one with() call keeps another writer from slipping in between.
// The menu is told after the lock is released.
void store_muted(App& app, bool muted) {
    const bool changed = app.state().muted.with([&](bool& current) {
        if (current == muted) return false;
        current = muted;
        return true;
    });
    if (changed) notify_menu_changed(app);
}

// Reads the transport state first, then the track. The track is either patched (only the allowed
// actions came) or rebuilt whole (metadata came).
Result<> apply_av_transport(AppHandle app, const std::string& sender, const sonos::PropertySet& properties) {
    const std::string* last_change = sonos::find_property(properties, "LastChange");
    if (!last_change) return {};
    auto change = sonos::parse_last_change(*last_change);
    if (!change) return std::unexpected(change.error());
    if (const std::string* state = sonos::find_variable(*change, "TransportState")) {
        sonos::TransportInfo info{sonos::parse_transport_state(*state), *state};
        log_unrecognised_state(info);
        store_transport_state(*app, info.state);
    }
    const std::string* metadata = sonos::find_variable(*change, "CurrentTrackMetaData");
    const std::string* actions_text = sonos::find_variable(*change, "CurrentTransportActions");
    // An event that carries only a state ends here, and the stored track stays as it is.
    if (!metadata && !actions_text) return {};

    PlayingTrack known = app->state().playing_track.copy();
    // Starts from the stored flags, so that metadata arriving without actions does not switch off
    // Next and Previous.
    sonos::TransportActions actions{known.can_next, known.can_previous};
    if (actions_text) actions = sonos::parse_transport_actions(*actions_text);
    // Actions alone: the known title and the rest of the track are stored again with just these
    // two flags replaced.
    if (!metadata) {
        known.can_next = actions.next;
        known.can_previous = actions.previous;
        store_playing_track(app, std::move(known), sender);
        return {};
    }
    sonos::PositionInfo position;
    auto track = sonos::parse_track_metadata(*metadata);
    if (!track) return std::unexpected(track.error());
    position.track = std::move(*track);
    if (const std::string* uri = sonos::find_variable(*change, "CurrentTrackURI")) position.track_uri = *uri;
    if (const std::string* d = sonos::find_variable(*change, "CurrentTrackDuration")) position.duration = sonos::parse_duration(*d);
    // The event's own duration wins. The one inside the metadata fills in when the variable is
    // missing or yields no duration.
    if (!position.duration) position.duration = position.track.duration;

    sonos::MediaInfo media;
    if (const std::string* uri = sonos::find_variable(*change, "AVTransportURI")) media.current_uri = *uri;
    // The station's name: what was enqueued (a favorite) or the URI's own metadata.
    for (const char* name : {"EnqueuedTransportURIMetaData", "AVTransportURIMetaData"}) {
        const std::string* text = sonos::find_variable(*change, name);
        // The first title that is not empty wins, so the enqueued item goes before the transport
        // URI. Station metadata that cannot be parsed is passed over, unlike the track's, because
        // the track can be stored without a station name.
        if (!text || !media.title.empty()) continue;
        if (auto station = sonos::parse_track_metadata(*text)) media.title = station->title;
    }
    store_playing_track(app, playing_track_from(position, media, actions), sender);
    return {};
}

Result<> apply_rendering(App& app, const Target& target, const sonos::PropertySet& properties) {
    const std::string* last_change = sonos::find_property(properties, "LastChange");
    if (!last_change) return {};
    auto change = sonos::parse_last_change(*last_change);
    if (!change) return std::unexpected(change.error());
    // One player's volume is not that of its group. For a group target the volume comes through
    // apply_group_rendering instead.
    if (target.is_speaker) {
        if (const std::string* v = sonos::find_variable(*change, "Volume")) {
            // Text that is not a number leaves the stored volume unchanged and is no error.
            if (auto volume = sonos::parse_i32(*v)) store_volume(app, *volume);
        }
    }
    // Only the exact text "1" means muted; other text counts as not muted.
    if (const std::string* m = sonos::find_variable(*change, "Mute")) store_muted(app, *m == "1");
    return {};
}

Result<> apply_group_rendering(App& app, const sonos::PropertySet& properties) {
    if (const std::string* v = sonos::find_property(properties, "GroupVolume")) {
        if (auto volume = sonos::parse_i32(*v)) store_volume(app, *volume);
    }
    if (const std::string* m = sonos::find_property(properties, "GroupMute")) store_muted(app, *m == "1");
    return {};
}

Result<> apply_topology_event(AppHandle app, const sonos::PropertySet& properties) {
    const std::string* document = sonos::find_property(properties, "ZoneGroupState");
    // An empty document is treated like a missing one, so it never reaches the parser and cannot
    // empty the target list.
    if (!document || document->empty()) return {};
    auto topology = sonos::parse_topology(*document);
    if (!topology) return std::unexpected(topology.error());
    apply_topology(app, *topology);
    return {};
}

}  // namespace

// A volume that arrives while the user's change is on display is dropped, not queued: a later
// event or poll has to bring it again.
void store_volume(App& app, std::int32_t volume) {
    AppState& state = app.state();
    // Checked when storing, not only before a read: a reply that was on its
    // way while the user scrolled must not take the volume back.
    if (volume_display_held(app)) return;
    const bool changed = state.volume.with([&](std::int32_t& current) {
        if (current == volume) return false;
        current = volume;
        return true;
    });
    if (changed) update_tray_title(app);  // Now Playing follows the title
}

// For example, playing stored over playing returns false and touches neither the icon nor Now
// Playing. Both updates run after the lock is released, since they may read the state again.
bool store_transport_state(App& app, sonos::TransportState state) {
    const bool changed = app.state().transport_state.with([&](sonos::TransportState& current) {
        if (current == state) return false;
        current = state;
        return true;
    });
    if (changed) {
        update_tray_icon(app);
        update_now_playing(app);
    }
    return changed;
}

Result<> apply_event(AppHandle app, EventService service, const Target& target, const std::string& sender,
                     const sonos::PropertySet& properties) {
    // There is no default label, so a compiler can warn when a new service has no case here. The
    // return after the switch covers a value outside the enumerators.
    switch (service) {
    case EventService::av_transport: return apply_av_transport(app, sender, properties);
    case EventService::rendering_control: return apply_rendering(*app, target, properties);
    case EventService::group_rendering_control: return apply_group_rendering(*app, properties);
    case EventService::zone_group_topology: return apply_topology_event(app, properties);
    }
    return {};
}

}  // namespace trellin::app
