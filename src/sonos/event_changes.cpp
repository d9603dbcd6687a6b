/*
 * Translates the pairs of one event into typed changes. The transport and rendering parsers take
 * the LastChange text out of the property set, parse it as a document of its own and then look up
 * each variable they know; group rendering and topology read their properties directly. A field
 * stays empty when its variable is absent, so a caller can tell "not mentioned" from a value. A
 * document that cannot be parsed fails the whole event, whereas a missing one yields an empty
 * change.
 */
#include "sonos/event_changes.h"

#include "log/log.h"
#include "sonos/sound_settings.h"

namespace trellin::sonos {
namespace {

// The play modes and the sleep timer's generation; what cannot be read is
// logged and left out, the rest of the event kept.
void read_play_settings(const LastChange& change, TransportChange& out) {
    if (const std::string* mode = find_variable(change, "CurrentPlayMode")) {
        out.play_mode = parse_play_mode(*mode);
        if (!out.play_mode) {
            log::get("trellin.sonos.events")->warn("CurrentPlayMode: unknown play mode \"{}\" ignored", *mode);
        }
    }
    if (const std::string* crossfade = find_variable(change, "CurrentCrossfadeMode")) {
        out.crossfade = parse_upnp_bool(*crossfade);
    }
    if (const std::string* generation = find_variable(change, "SleepTimerGeneration")) {
        const auto number = parse_i32(*generation);
        // A negative number is left out, as the cast would turn -1 into 4294967295.
        if (number && *number >= 0) out.sleep_timer_generation = static_cast<std::uint32_t>(*number);
    }
}

// The source's description: a station's name from what was enqueued (a
// favorite) or from the URI's own metadata, whichever names it first.
void read_source_metadata(const LastChange& change, MediaInfo& media) {
    for (const char* name : {"EnqueuedTransportURIMetaData", "AVTransportURIMetaData"}) {
        const std::string* text = find_variable(change, name);
        if (!text) continue;
        TrackMetadata source = field_metadata(name, *text);
        // Class and title are settled separately: if the enqueued metadata has a class but no
        // title, its class stays and the title comes from the URI's metadata. The loop ends at the
        // first title, so a class found only later is not looked at.
        if (media.item_class.empty()) media.item_class = std::move(source.item_class);
        if (!source.title.empty()) {
            media.title = std::move(source.title);
            return;
        }
    }
}

}  // namespace

Result<TransportChange> parse_transport_change(const PropertySet& properties) {
    TransportChange out;
    const std::string* last_change = find_property(properties, "LastChange");
    // An event without LastChange is no error: the caller gets a change with no part set.
    if (!last_change) return out;
    auto change = parse_last_change(*last_change);
    if (!change) return std::unexpected(change.error());
    if (const std::string* state = find_variable(*change, "TransportState")) {
        // The raw text is kept beside the parsed state.
        out.state = TransportInfo{parse_transport_state(*state), *state};
    }
    if (const std::string* actions = find_variable(*change, "CurrentTransportActions")) {
        out.actions = parse_transport_actions(*actions);
    }
    read_play_settings(*change, out);
    // The track part hangs on the metadata variable: an event that carries a URI or duration
    // without CurrentTrackMetaData leaves out.track empty.
    if (const std::string* metadata = find_variable(*change, "CurrentTrackMetaData")) {
        TransportChange::Track t;
        t.position.track = field_metadata("CurrentTrackMetaData", *metadata);
        if (const std::string* uri = find_variable(*change, "CurrentTrackURI")) t.position.track_uri = *uri;
        if (const std::string* d = find_variable(*change, "CurrentTrackDuration"))
            t.position.duration = parse_duration(*d);
        // The duration inside the metadata is the fallback, used when the event's own variable is
        // absent or gives no duration.
        if (!t.position.duration) t.position.duration = t.position.track.duration;
        if (const std::string* uri = find_variable(*change, "AVTransportURI")) t.media.current_uri = *uri;
        read_source_metadata(*change, t.media);
        out.track = std::move(t);
    }
    return out;
}

Result<RenderingChange> parse_rendering_change(const PropertySet& properties) {
    RenderingChange out;
    const std::string* last_change = find_property(properties, "LastChange");
    if (!last_change) return out;
    auto change = parse_last_change(*last_change);
    if (!change) return std::unexpected(change.error());
    if (const std::string* v = find_variable(*change, "Volume")) out.volume = parse_i32(*v);
    if (const std::string* m = find_variable(*change, "Mute")) out.muted = parse_upnp_bool(*m);
    // Switches as GetEQ reads them: any level but 0 is on.
    auto eq_switch = [&](SoundSwitch which, std::optional<bool>& into) {
        if (const std::string* v = find_variable(*change, eq_type(which))) {
            // Level "0" gives false and "2" gives true; text that is not a number leaves the
            // switch empty, as if the event had not named it.
            if (auto level = parse_i32(*v)) into = *level != 0;
        }
    };
    eq_switch(SoundSwitch::night_mode, out.night_mode);
    eq_switch(SoundSwitch::dialog_level, out.dialog_level);
    eq_switch(SoundSwitch::speech_enhance_enabled, out.speech_enhance_enabled);
    return out;
}

Result<RenderingChange> parse_group_rendering_change(const PropertySet& properties) {
    RenderingChange out;
    if (const std::string* v = find_property(properties, "GroupVolume")) out.volume = parse_i32(*v);
    if (const std::string* m = find_property(properties, "GroupMute")) out.muted = parse_upnp_bool(*m);
    return out;
}

Result<std::optional<Topology>> parse_topology_change(const PropertySet& properties) {
    const std::string* document = find_property(properties, "ZoneGroupState");
    // Empty text counts as not carried, so it gives a successful result holding nothing instead of
    // reaching parse_topology.
    if (!document || document->empty()) return std::optional<Topology>{};
    auto topology = parse_topology(*document);
    if (!topology) return std::unexpected(topology.error());
    return std::optional<Topology>(std::move(*topology));
}

}  // namespace trellin::sonos
