/*
 * Turns the discovered devices, or the group topology when there is one, into a list of targets
 * sorted by name, and looks targets up in such lists. After a regrouping, successor_target picks
 * the id that carries on from the active one; resolve_active_target matches a stored id, whole or
 * by its ending.
 */
#include "app/model/targets.h"

#include "app/model/target_id.h"

#include <algorithm>
#include <utility>

namespace trellin::app {
namespace {

// With no topology to go by, each device counts as its own coordinator.
void append_device_targets(std::vector<Target>& out, const std::vector<sonos::SonosDevice>& devices) {
    for (const auto& device : devices) {
        const std::string& uuid = device.uuid;
        out.push_back(Target{
            .name = device.name,
            .id = TargetId{TargetId::Kind::speaker, uuid}.text(),
            .ip = device.ip,
            .coordinator_ip = device.ip,
            .coordinator_uuid = uuid,
            .members = {MemberInfo{uuid, device.name, device.ip}},
            .is_speaker = true,
        });
    }
}

// A group of Kitchen and Office gives three targets: "Kitchen + Office", "Kitchen" and "Office".
// The single rooms keep their own ip and member, but carry the group's coordinator.
void append_group_targets(std::vector<Target>& out, const sonos::ZoneGroup& group) {
    std::vector<MemberInfo> members;
    members.reserve(group.members.size());
    for (const auto& member : group.members) {
        members.push_back(MemberInfo{member.uuid, member.zone_name, member.ip});
    }
    const std::string& coordinator_ip = group.coordinator_member.ip;
    // A group of one gets no group target, since its speaker target below already covers it.
    if (members.size() > 1) {
        std::string name;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) name += " + ";
            name += members[i].name;
        }
        out.push_back(Target{
            .name = std::move(name),
            .id = TargetId{TargetId::Kind::group, group.coordinator}.text(),
            .ip = coordinator_ip,
            .coordinator_ip = coordinator_ip,
            .coordinator_uuid = group.coordinator,
            .members = members,
            .is_speaker = false,
        });
    }
    for (const auto& member : members) {
        out.push_back(Target{
            .name = member.name,
            .id = TargetId{TargetId::Kind::speaker, member.uuid}.text(),
            .ip = member.ip,
            .coordinator_ip = coordinator_ip,
            .coordinator_uuid = group.coordinator,
            .members = {member},
            .is_speaker = true,
        });
    }
}

}  // namespace

std::vector<Target> build_targets(const std::vector<sonos::SonosDevice>& devices,
                                  const std::optional<sonos::Topology>& topology) {
    std::vector<Target> targets;
    // A topology that is present but empty gives an empty list; the devices are used only when
    // there is none.
    if (topology) {
        for (const auto& group : *topology) append_group_targets(targets, group);
    } else {
        append_device_targets(targets, devices);
    }
    // std::string compares bytes as unsigned char, so "Zimmer" < "bath".
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.name < b.name; });
    return targets;
}

// If "group:A" held rooms A and B and B now coordinates them, the result is "group:B"; if they
// have split up, it is "speaker:A". An id that still exists is kept, even for a speaker that has
// since joined a group.
std::optional<std::string> successor_target(const std::vector<Target>& before, const std::vector<Target>& after,
                                            const std::string& active_id) {
    if (find_target(after, active_id)) return active_id;
    // A speaker target is its one room; a group's room is its coordinator's:
    // the id names it, also when the list before did not hold the target.
    std::string room;
    if (auto id = parse_target_id(active_id)) {
        room = id->uuid;
    } else if (const Target* old = find_target(before, active_id)) {
        room = old->is_speaker ? old->members.front().uuid : old->coordinator_uuid;
    }
    if (room.empty()) return std::nullopt;
    // Groups are searched first because a grouped room also has its own speaker target, which
    // would otherwise be able to win.
    for (const auto& target : after) {
        if (target.is_speaker) continue;
        for (const auto& member : target.members)
            if (member.uuid == room) return target.id;
    }
    for (const auto& target : after) {
        if (target.is_speaker && !target.members.empty() && target.members.front().uuid == room) return target.id;
    }
    return std::nullopt;
}

std::vector<std::string> member_ips(const Target& target) {
    std::vector<std::string> ips;
    ips.reserve(target.members.size());
    for (const auto& member : target.members) ips.push_back(member.ip);
    return ips;
}

// The pointer refers into the vector passed in, so it lasts only until that vector changes or goes
// away.
const Target* find_target(const std::vector<Target>& targets, std::string_view id) {
    auto it = std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.id == id; });
    return it == targets.end() ? nullptr : &*it;
}

ResolvedTarget resolve_active_target(const std::vector<Target>& targets, const std::string& stored) {
    // The exact match goes first, so that a full id is not lost to an earlier target that merely
    // ends the same way.
    if (const Target* exact = find_target(targets, stored)) return {*exact, exact->id};
    for (const auto& target : targets) {
        // A stored bare uuid matches "group:" or "speaker:" plus that uuid, whichever comes first
        // in the list.
        if (target.id.ends_with(stored)) return {target, target.id};
    }
    return {};
}

}  // namespace trellin::app
