#pragma once
// The one writer of each field the active target fills: transport state,
// volume, mute, favorites and what plays. Every store names the target it
// belongs to by the stamp taken when its read, poll step or subscription
// began; the writer compares the stamp (on the core's strand, after the
// wait), so a reply for a target the user has left is dropped even when it
// lands late.
#include "app/core/app.h"
#include "app/model/target.h"
#include "app/model/track_info.h"
#include "sonos/favorites.h"
#include "sonos/playback.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trellin::app {

// A short transition (a player buffering on play or skip) is not shown.
inline constexpr std::chrono::seconds kTransitionGrace{2};

// Which choice of target a store belongs to.
struct TargetStamp {
    std::uint64_t generation = 0;
    bool operator==(const TargetStamp&) const = default;
};

// The choice as it is now. Take it before looking up the target.
TargetStamp current_stamp(App& app);

// The active target and the stamp its reads carry.
struct StampedTarget {
    Target target;
    TargetStamp stamp;
};
std::optional<StampedTarget> active_target_for_reads(App& app);

// The user (or the household's regrouping) chose another target, or none:
// stores begun for the old one are dropped from now on, and what plays is
// cleared at once (the new target's is read anew). Transport state, volume
// and mute keep their values until the new target's reads replace them.
void switch_target(App& app, std::optional<std::string> id);

// The stored id of the active target completed to its full form (an id
// saved without its prefix): the same target, so its stamp stays.
void complete_active_target_id(App& app, std::string full_id);

// Each returns whether the value changed (and so the view was refreshed).
// TRANSITIONING is stored at once; the icon and Now Playing keep the state
// before it for up to kTransitionGrace, and are repainted then if it lasts.
bool store_transport_state(AppHandle app, TargetStamp stamp, sonos::TransportState state);
// A volume read (negative: could not be read). Dropped while the user's own
// change is shown, so a reply that was on its way while the user scrolled
// cannot take the volume back.
bool store_volume(App& app, TargetStamp stamp, std::int32_t volume);
// The user's own volume: shown at once and held for kVolumeDisplayHold.
void store_own_volume(App& app, std::int32_t volume);
// A volume the user just set stays in the title for kVolumeDisplayHold;
// while it does, a volume read from the speaker is not stored (it may be the
// old one).
bool volume_display_held(App& app);
bool store_muted(App& app, TargetStamp stamp, bool muted);
void store_favorites(App& app, TargetStamp stamp, std::vector<sonos::Favorite> favorites);
// What plays (its art file kept while the art URI stays). Returns the stored
// track when it changed.
std::optional<PlayingTrack> replace_playing_track(App& app, TargetStamp stamp, PlayingTrack track);
// How far into `track_uri` the speaker is, read just now. The view follows
// when the reading is for the track shown and the position was not known
// or jumped (a seek, the track started again); a reading near where the
// track was expected to be replaces the last one without a repaint.
bool store_elapsed(App& app, TargetStamp stamp, const std::string& track_uri, std::chrono::milliseconds elapsed);
// The local copy of the art of the track that still names `art_uri`.
bool store_art_file(App& app, const std::string& art_uri, const std::string& file);

}  // namespace trellin::app
