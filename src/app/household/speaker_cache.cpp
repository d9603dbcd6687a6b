/*
 * Keeps the speakers of earlier searches, and optionally how they were grouped, in a JSON file, so
 * that they are known before a search has answered. Devices are reduced to remembered speakers,
 * serialized and written; on the way back the text is parsed strictly and turned into devices or
 * into answers like those of a search. Parsing is all or nothing: one malformed entry rejects the
 * whole cache, and loading then yields an empty one with a warning. The writing side therefore
 * leaves out entries that the parser would refuse.
 */
#include "app/household/speaker_cache.h"

#include "app/core/app.h"
#include "common/atomic_file.h"
#include "common/xdg_dirs.h"
#include "log/log.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <set>

namespace trellin::app {
namespace {

using json = nlohmann::json;
// 1,048,576 bytes; a file of exactly this size is still read.
constexpr std::uintmax_t kMaxCacheBytes = 1 << 20;

}  // namespace

namespace {

json speaker_list(const std::vector<RememberedSpeaker>& speakers) {
    json list = json::array();
    for (const auto& s : speakers) {
        json entry{{"uuid", s.uuid}, {"room", s.room}, {"ip", s.ip}, {"household", s.household}};
        // Left out while unknown, so that after loading it is still unset and the player is asked,
        // instead of passing for one without the service.
        if (s.has_ht_control) entry["ht_control"] = *s.has_ht_control;
        list.push_back(std::move(entry));
    }
    return list;
}

// Text that is not valid UTF-8, in a room name for instance, is written with replacement
// characters; the library's default would throw here.
std::string dump(const json& document) { return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; }

// Each key of `fields` as a string of `entry`; `what` names the entry in an error.
Result<> read_strings(const json& entry, std::initializer_list<std::pair<const char*, std::string*>> fields,
                      std::string_view what) {
    // Callers hand over list elements unchecked, so the type is tested here before a key is looked
    // up. On a later failure some fields may already be filled; callers drop the entry then.
    if (!entry.is_object()) return fail(std::string(what) + " is not an object");
    for (auto [key, field] : fields) {
        auto it = entry.find(key);
        if (it == entry.end() || !it->is_string()) return fail(fmt::format("{} has no \"{}\" text", what, key));
        *field = it->get<std::string>();
    }
    return {};
}

Result<std::vector<RememberedSpeaker>> parse_speaker_list(const json& parsed) {
    if (!parsed.is_object() || !parsed.contains("speakers") || !parsed["speakers"].is_array()) {
        return fail("no \"speakers\" list");
    }
    std::vector<RememberedSpeaker> speakers;
    for (const auto& entry : parsed["speakers"]) {
        // Speakers beyond the limit are dropped without an error and are not validated, unlike in
        // the topology, where too many players reject the document.
        if (speakers.size() >= kMaxRememberedSpeakers) break;
        RememberedSpeaker s;
        if (auto read = read_strings(
                entry, {{"uuid", &s.uuid}, {"room", &s.room}, {"ip", &s.ip}, {"household", &s.household}}, "a speaker");
            !read) {
            return std::unexpected(read.error());
        }
        // The room and the household may be empty. The uuid is what speakers are matched by, and
        // the ip is what their addresses are built from.
        if (s.uuid.empty() || s.ip.empty()) return fail("a speaker has an empty uuid or ip");
        if (auto it = entry.find("ht_control"); it != entry.end()) {
            if (!it->is_boolean()) return fail("a speaker's \"ht_control\" is not true or false");
            s.has_ht_control = it->get<bool>();
        }
        speakers.push_back(std::move(s));
    }
    return speakers;
}

json topology_document(const RememberedTopology& topology) {
    json groups = json::array();
    for (const auto& group : topology.groups) {
        json members = json::array();
        // Only the coordinator's uuid is written for a group, not its member record; parsing finds
        // that record again among the members.
        for (const auto& m : group.members) members.push_back({{"uuid", m.uuid}, {"room", m.zone_name}, {"ip", m.ip}});
        groups.push_back({{"coordinator", group.coordinator}, {"members", std::move(members)}});
    }
    return {{"groups", std::move(groups)}, {"hidden", topology.hidden}};
}

Result<RememberedTopology> parse_topology_document(const json& document) {
    if (!document.is_object()) return fail("the topology is not an object");
    auto groups = document.find("groups");
    auto hidden = document.find("hidden");
    if (groups == document.end() || !groups->is_array()) return fail("the topology has no \"groups\" list");
    if (hidden == document.end() || !hidden->is_array()) return fail("the topology has no \"hidden\" list");
    RememberedTopology topology;
    // Counts across all groups, so many small groups cannot get past the limit that one large
    // group would hit.
    std::size_t players = 0;
    for (const auto& entry : *groups) {
        sonos::ZoneGroup group;
        if (!entry.is_object() || !entry.contains("members") || !entry["members"].is_array()) {
            return fail("a group has no \"members\" list");
        }
        if (auto read = read_strings(entry, {{"coordinator", &group.coordinator}}, "a group"); !read) {
            return std::unexpected(read.error());
        }
        for (const auto& m : entry["members"]) {
            sonos::ZoneGroupMember member;
            if (auto read = read_strings(m, {{"uuid", &member.uuid}, {"room", &member.zone_name}, {"ip", &member.ip}},
                                         "a group member");
                !read) {
                return std::unexpected(read.error());
            }
            if (member.uuid.empty()) return fail("a group member has an empty uuid");
            if (++players > kMaxRememberedSpeakers) return fail("the topology has too many players");
            group.members.push_back(std::move(member));
        }
        // Must come before the leader is chosen, as front() needs at least one member.
        if (group.members.empty()) return fail("a group has no members");
        // As the topology itself resolves it: the coordinator, else the first member.
        auto leader = std::ranges::find(group.members, group.coordinator, &sonos::ZoneGroupMember::uuid);
        // With members A and B, the coordinator B gives B, while a coordinator C that is not among
        // them gives A. The coordinator uuid itself is kept as it was read.
        group.coordinator_member = leader != group.members.end() ? *leader : group.members.front();
        topology.groups.push_back(std::move(group));
    }
    for (const auto& uuid : *hidden) {
        if (!uuid.is_string()) return fail("a hidden player is not a uuid");
        // Hidden players have a limit of their own; they are not added to the count of group
        // members.
        if (topology.hidden.size() >= kMaxRememberedSpeakers) return fail("the topology has too many players");
        topology.hidden.push_back(uuid.get<std::string>());
    }
    return topology;
}

}  // namespace

std::string serialize_speakers(const std::vector<RememberedSpeaker>& speakers) {
    return dump(json{{"speakers", speaker_list(speakers)}});
}

Result<std::vector<RememberedSpeaker>> parse_speakers(std::string_view text) {
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions turned off, a syntax error yields a discarded value, which has to be caught
    // before anything else looks at it.
    if (parsed.is_discarded()) return fail("not JSON");
    return parse_speaker_list(parsed);
}

std::string serialize_speaker_cache(const SpeakerCache& cache) {
    json document{{"speakers", speaker_list(cache.speakers)}};
    // The key is absent when no grouping is known, and parse_speaker_cache takes its absence as
    // just that, not as an error.
    if (cache.topology) document["topology"] = topology_document(*cache.topology);
    return dump(document);
}

Result<SpeakerCache> parse_speaker_cache(std::string_view text) {
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return fail("not JSON");
    SpeakerCache cache;
    auto speakers = parse_speaker_list(parsed);
    if (!speakers) return std::unexpected(speakers.error());
    cache.speakers = std::move(*speakers);
    // The lookup relies on parse_speaker_list having accepted the document, which it does only for
    // an object. A topology that is present but malformed fails the whole cache, good speakers
    // included.
    if (auto it = parsed.find("topology"); it != parsed.end()) {
        auto topology = parse_topology_document(*it);
        if (!topology) return std::unexpected(topology.error());
        cache.topology = std::move(*topology);
    }
    return cache;
}

RememberedTopology remember_topology(const sonos::Topology& topology, const std::vector<RememberedSpeaker>& speakers) {
    // Starts with the groups as given and an empty hidden list. A speaker counts as hidden when no
    // group names it: with groups holding A and B and speakers A, B and C, the list becomes C.
    RememberedTopology remembered{topology, {}};
    std::set<std::string, std::less<>> in_groups;
    for (const auto& group : topology) {
        for (const auto& member : group.members) in_groups.insert(member.uuid);
    }
    for (const auto& s : speakers) {
        if (!in_groups.contains(s.uuid)) remembered.hidden.push_back(s.uuid);
    }
    return remembered;
}

std::vector<sonos::SonosDevice> remembered_room_devices(const SpeakerCache& cache) {
    if (!cache.topology) return remembered_devices(cache.speakers);
    std::vector<RememberedSpeaker> rooms;
    for (const auto& s : cache.speakers) {
        // Only speakers listed as hidden are left out. One that is in neither the groups nor the
        // hidden list still counts as a room, and without a topology all of them do.
        if (std::ranges::find(cache.topology->hidden, s.uuid) == cache.topology->hidden.end()) rooms.push_back(s);
    }
    return remembered_devices(rooms);
}

std::vector<RememberedSpeaker> remember_devices(const std::vector<sonos::SonosDevice>& devices) {
    std::vector<RememberedSpeaker> speakers;
    for (const auto& d : devices) {
        if (speakers.size() >= kMaxRememberedSpeakers) break;
        // An entry without uuid or ip would make parse_speaker_list refuse the entire list at the
        // next load. Skipped devices do not use up the limit.
        if (d.uuid.empty() || d.ip.empty()) continue;
        speakers.push_back({d.uuid, d.name, d.ip, d.household, d.has_ht_control});
    }
    return speakers;
}

std::vector<sonos::SonosDevice> remembered_devices(const std::vector<RememberedSpeaker>& speakers) {
    std::vector<sonos::SonosDevice> devices;
    for (const auto& s : speakers)
        devices.push_back({s.room, s.uuid, s.ip, "", s.household, s.has_ht_control.value_or(false)});
    // Sorted by room name; the stable sort keeps speakers of the same name in their remembered
    // order. An unknown home-theatre answer has become false by now, so the devices no longer tell
    // unknown from absent.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const sonos::SonosDevice& a, const sonos::SonosDevice& b) { return a.name < b.name; });
    return devices;
}

std::vector<sonos::SsdpAnswer> remembered_answers(const std::vector<RememberedSpeaker>& speakers) {
    std::vector<sonos::SsdpAnswer> answers;
    for (const auto& s : speakers) {
        sonos::SsdpAnswer answer;
        // Marked as a search reply, so a remembered speaker has the same form as one that has just
        // answered, with the place of its description and its household.
        answer.kind = sonos::SsdpAnswer::Kind::search_reply;
        // An IPv6 host would need brackets; players are found over IPv4.
        answer.location = "http://" + s.ip + ":1400/xml/device_description.xml";
        answer.uuid = s.uuid;
        answer.household = s.household;
        answers.push_back(std::move(answer));
    }
    return answers;
}

std::optional<std::filesystem::path> speaker_cache_file() {
    auto home = xdg::cache_home();
    // Without a cache directory there is no file to name, and the caller has to do without the
    // cache.
    if (!home) return std::nullopt;
    return *home / "trellin" / "speakers.json";
}

namespace {

// The file's text, or nothing (missing, too large, unreadable: the last two logged).
std::optional<std::string> read_cache_text(const std::filesystem::path& file) {
    std::error_code ec;
    // The error code form does not throw; a path that cannot be checked counts as missing and is
    // not logged.
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, ec);
    // The error is tested along with the size because a failed file_size returns the largest
    // possible value, which would otherwise be reported as too large.
    if (ec || size > kMaxCacheBytes) {
        log::get(kLogTarget)->warn("Ignoring the speaker cache {}: {}", file.string(), ec ? ec.message() : "too large");
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

void write_cache_text(const std::filesystem::path& file, const std::string& text) {
    // A failed write ends in a warning and callers are not told, so they carry on with what they
    // hold in memory.
    if (auto written = write_file_atomically(file, text); !written) {
        log::get(kLogTarget)->warn("Could not write the speaker cache {}: {}", file.string(), written.error().message);
    }
}

}  // namespace

SpeakerCache load_speaker_cache_with_topology(const std::filesystem::path& file) {
    auto text = read_cache_text(file);
    // A missing, unreadable or malformed file gives an empty cache, so callers need no error path
    // of their own.
    if (!text) return {};
    auto parsed = parse_speaker_cache(*text);
    if (!parsed) {
        log::get(kLogTarget)->warn("Ignoring the speaker cache {}: {}", file.string(), parsed.error().message);
        return {};
    }
    return std::move(*parsed);
}

std::vector<RememberedSpeaker> load_speaker_cache(const std::filesystem::path& file) {
    return load_speaker_cache_with_topology(file).speakers;
}

void save_speaker_cache(const std::filesystem::path& file, const std::vector<RememberedSpeaker>& speakers) {
    write_cache_text(file, serialize_speakers(speakers));
}

void save_speaker_cache(const std::filesystem::path& file, const SpeakerCache& cache) {
    write_cache_text(file, serialize_speaker_cache(cache));
}

}  // namespace trellin::app
