#include "app/household/event_updates.h"

#include "app/core/live_state.h"
#include "app/household/playing_track.h"
#include "app/household/room_sounds.h"
#include "app/household/target_state.h"
#include "app/household/topology_update.h"
#include "app/household/transport_settings.h"
#include "sonos/event_changes.h"

namespace trellin::app {
namespace {

// Events tell no elapsed time: it is read when playback starts or resumes
// (a seek passes through TRANSITIONING) and when another track begins
// while playing (a track loaded while stopped or paused is read when it
// starts). The idle poll adds no read: with events it reads no track.
void apply_transport(AppHandle app, TargetStamp stamp, const Target& target, const std::string& sender,
                     const sonos::TransportChange& change) {
    bool read_elapsed_after = false;
    if (change.state) {
        log_unrecognised_state(*change.state);
        const bool changed = store_transport_state(app, stamp, change.state->state);
        read_elapsed_after = changed && change.state->state == sonos::TransportState::playing;
    }
    if (change.track && change.track->position.track_uri != app->state().playing_track.uri &&
        app->state().transport_state == sonos::TransportState::playing) {
        read_elapsed_after = true;
    }
    if (read_elapsed_after) app->spawn(read_elapsed(app, target, stamp));
    if (!change.track && !change.actions) return;

    PlayingTrack known = app->state().playing_track;
    const sonos::TransportActions actions =
        change.actions.value_or(sonos::TransportActions{known.can_next, known.can_previous});
    if (!change.track) {
        known.can_next = actions.next;
        known.can_previous = actions.previous;
        store_playing_track(app, stamp, std::move(known), sender);
        return;
    }
    store_playing_track(app, stamp, playing_track_from(change.track->position, change.track->media, actions), sender);
}

void apply_rendering(App& app, TargetStamp stamp, const sonos::RenderingChange& change, bool volume_is_the_targets) {
    if (change.volume && volume_is_the_targets) store_volume(app, stamp, *change.volume);
    if (change.muted) store_muted(app, stamp, *change.muted);
}

}  // namespace

Result<> apply_event(AppHandle app, TargetStamp stamp, EventService service, const Target& target,
                     const std::string& sender, const sonos::PropertySet& properties) {
    switch (service) {
    case EventService::av_transport: {
        auto change = sonos::parse_transport_change(properties);
        if (!change) return std::unexpected(change.error());
        apply_transport(app, stamp, target, sender, *change);
        apply_transport_settings(app, stamp, target, *change);
        return {};
    }
    case EventService::rendering_control: {
        // A group's volume and mute are its GroupVolume and GroupMute; a
        // member's own are the room's.
        auto change = sonos::parse_rendering_change(properties);
        if (!change) return std::unexpected(change.error());
        if (target.is_speaker) apply_rendering(*app, stamp, *change, true);
        apply_room_event(*app, stamp, sender, *change);
        return {};
    }
    case EventService::group_rendering_control: {
        auto change = sonos::parse_group_rendering_change(properties);
        if (!change) return std::unexpected(change.error());
        apply_rendering(*app, stamp, *change, true);
        return {};
    }
    case EventService::zone_group_topology: {
        auto change = sonos::parse_topology_change(properties);
        if (!change) return std::unexpected(change.error());
        if (*change) apply_topology(app, **change);
        return {};
    }
    }
    return {};
}

}  // namespace trellin::app
