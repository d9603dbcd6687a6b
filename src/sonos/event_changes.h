#pragma once
// What one UPnP event says, in the same types the reads return: the core
// never sees property names or their texts. Each parser takes the property
// set of one NOTIFY of its service.
#include "common/result.h"
#include "sonos/event_body.h"
#include "sonos/playback.h"
#include "sonos/topology.h"
#include "sonos/track_metadata.h"

#include <cstdint>
#include <optional>

namespace trellin::sonos {

// AVTransport's LastChange: each part present only when the event carried it.
struct TransportChange {
    std::optional<TransportInfo> state;
    // The current track (CurrentTrackMetaData, its URI and duration) and the
    // source it plays from (AVTransportURI, a station's name): together.
    struct Track {
        PositionInfo position;
        MediaInfo media;
    };
    std::optional<Track> track;
    std::optional<TransportActions> actions;
    std::optional<PlayMode> play_mode;  // CurrentPlayMode; a mode not known is left out (logged)
    std::optional<bool> crossfade;      // CurrentCrossfadeMode
    // SleepTimerGeneration: a change means the timer was set, cancelled or ran out.
    std::optional<std::uint32_t> sleep_timer_generation;
};
Result<TransportChange> parse_transport_change(const PropertySet& properties);

// RenderingControl's LastChange (Volume, Mute of the Master channel, and a
// home-theatre player's NightMode, DialogLevel, SpeechEnhanceEnabled) or
// GroupRenderingControl's own properties (GroupVolume, GroupMute).
struct RenderingChange {
    std::optional<std::int32_t> volume;
    std::optional<bool> muted;
    std::optional<bool> night_mode;
    std::optional<bool> dialog_level;
    std::optional<bool> speech_enhance_enabled;
    bool operator==(const RenderingChange&) const = default;
};
Result<RenderingChange> parse_rendering_change(const PropertySet& properties);
Result<RenderingChange> parse_group_rendering_change(const PropertySet& properties);

// ZoneGroupTopology's ZoneGroupState; nothing when the event did not carry it.
Result<std::optional<Topology>> parse_topology_change(const PropertySet& properties);

}  // namespace trellin::sonos
