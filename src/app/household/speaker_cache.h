#pragma once
// The last-known players of the chosen household, remembered in
// $XDG_CACHE_HOME/trellin/speakers.json so that a start shows the rooms at
// once and can ask them directly when multicast finds nothing.
#include "app/model/discovery_state.h"
#include "common/result.h"
#include "sonos/discovery.h"
#include "sonos/topology.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::app {

inline constexpr std::size_t kMaxRememberedSpeakers = 256;

struct SpeakerCache {
    std::vector<RememberedSpeaker> speakers;
    std::optional<RememberedTopology> topology;  // none in files written before it was kept
    bool operator==(const SpeakerCache&) const = default;
};

// Pure. The topology with every remembered player that is in none of its
// groups marked hidden.
RememberedTopology remember_topology(const sonos::Topology& topology, const std::vector<RememberedSpeaker>& speakers);
// Pure. The remembered players that are rooms: all of them when no topology
// is known, else those not hidden; sorted by room as remembered_devices().
std::vector<sonos::SonosDevice> remembered_room_devices(const SpeakerCache& cache);

// Pure. {"speakers": [{"uuid", "room", "ip", "household", "ht_control"}, ...],
//        "topology": {"groups": [{"coordinator", "members": [{"uuid", "room", "ip"}, ...]}, ...],
//                     "hidden": [uuid, ...]}}
// two-space indent; "topology" only when one is known.
std::string serialize_speaker_cache(const SpeakerCache& cache);
// Pure. Fails on anything but that layout (a file without "topology" is
// that layout); unknown keys are ignored.
Result<SpeakerCache> parse_speaker_cache(std::string_view json);

// Pure. {"speakers": [{"uuid", "room", "ip", "household", "ht_control"}, ...]},
// two-space indent; "ht_control" only where it is known.
std::string serialize_speakers(const std::vector<RememberedSpeaker>& speakers);
// Pure. Fails on anything but that layout; unknown keys are ignored, and a
// speaker without "ht_control" has it unknown.
Result<std::vector<RememberedSpeaker>> parse_speakers(std::string_view json);

std::vector<RememberedSpeaker> remember_devices(const std::vector<sonos::SonosDevice>& devices);
// The devices the remembered players stood for.
std::vector<sonos::SonosDevice> remembered_devices(const std::vector<RememberedSpeaker>& speakers);
// Where each would answer a description request.
std::vector<sonos::SsdpAnswer> remembered_answers(const std::vector<RememberedSpeaker>& speakers);

// $XDG_CACHE_HOME/trellin/speakers.json; nothing when no cache directory is known.
std::optional<std::filesystem::path> speaker_cache_file();
// A missing file is an empty list; a broken one is logged and ignored.
std::vector<RememberedSpeaker> load_speaker_cache(const std::filesystem::path& file);
// Atomic; a failure is logged.
void save_speaker_cache(const std::filesystem::path& file, const std::vector<RememberedSpeaker>& speakers);

// As load_speaker_cache, with the topology when the file has one.
SpeakerCache load_speaker_cache_with_topology(const std::filesystem::path& file);
// As save_speaker_cache, with the topology when one is given.
void save_speaker_cache(const std::filesystem::path& file, const SpeakerCache& cache);

}  // namespace trellin::app
