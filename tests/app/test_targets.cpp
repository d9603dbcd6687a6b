/*
 * Checks how a household's zone groups become the list a user picks from, and how a stored choice
 * is found again in such a list. Small builders make topologies from literals, build_targets turns
 * them into speaker and group targets sorted by name, and the tests compare the ids, names and
 * addresses that come out. Ids are "speaker:" or "group:" plus a uuid, and list order matters
 * because a lookup by suffix takes the first match. The later tests give successor_target the
 * lists from before and after a regrouping, then check the id text on its own.
 */
#include "app/model/target_id.h"
#include "app/model/targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trellin::app {
namespace {

using sonos::SonosDevice;
using sonos::Topology;
using sonos::ZoneGroup;
using sonos::ZoneGroupMember;

ZoneGroupMember member(std::string uuid, std::string room, std::string ip) {
    return {std::move(uuid), std::move(room), std::move(ip)};
}

// The coordinator_member is the member with the coordinator's uuid, or the first member when none
// has it. The list must not be empty, since front() needs an element.
ZoneGroup group(std::string coordinator, std::vector<ZoneGroupMember> members) {
    ZoneGroup g{std::move(coordinator), {}, std::move(members)};
    // Reads g.members because the parameter was moved from in the line above.
    g.coordinator_member = g.members.front();
    for (const auto& m : g.members) {
        if (m.uuid == g.coordinator) g.coordinator_member = m;
    }
    return g;
}

std::vector<std::string> names(const std::vector<Target>& targets) {
    std::vector<std::string> out;
    for (const auto& t : targets) out.push_back(t.name);
    return out;
}

std::vector<std::string> ids(const std::vector<Target>& targets) {
    std::vector<std::string> out;
    for (const auto& t : targets) out.push_back(t.id);
    return out;
}

// The group's name joins its rooms in member order, and "Kitchen" sorts before "Kitchen + Den +
// Bath" because a prefix comes first. That puts the group at index 3 and Den at index 1, the
// positions read below.
TEST(BuildTargets, GroupOfThreeGivesGroupAndSpeakersSortedByName) {
    Topology topology{group(
        "K", {member("K", "Kitchen", "10.0.0.5"), member("D", "Den", "10.0.0.6"), member("B", "Bath", "10.0.0.7")})};
    auto targets = build_targets({}, topology);
    EXPECT_THAT(names(targets), testing::ElementsAre("Bath", "Den", "Kitchen", "Kitchen + Den + Bath"));

    const Target& g = targets[3];
    EXPECT_EQ(g.id, "group:K");
    EXPECT_EQ(g.ip, "10.0.0.5");
    EXPECT_EQ(g.coordinator_ip, "10.0.0.5");
    EXPECT_EQ(g.coordinator_uuid, "K");
    EXPECT_FALSE(g.is_speaker);
    ASSERT_EQ(g.members.size(), 3u);
    EXPECT_EQ(g.members[1], (MemberInfo{"D", "Den", "10.0.0.6"}));

    // A grouped speaker plays through its coordinator but keeps its own address.
    const Target& den = targets[1];
    EXPECT_EQ(den.id, "speaker:D");
    EXPECT_EQ(den.ip, "10.0.0.6");
    EXPECT_EQ(den.coordinator_ip, "10.0.0.5");
    EXPECT_EQ(den.coordinator_uuid, "K");
    EXPECT_TRUE(den.is_speaker);
    EXPECT_THAT(den.members, testing::ElementsAre(MemberInfo{"D", "Den", "10.0.0.6"}));
}

TEST(BuildTargets, OneMemberGroupGivesOnlyItsSpeaker) {
    auto targets = build_targets({}, Topology{group("A", {member("A", "Office", "10.0.0.9")})});
    EXPECT_THAT(ids(targets), testing::ElementsAre("speaker:A"));
}

// A topology that is present but empty still counts as known, so the device adds nothing. With
// nullopt, as in WithoutTopologyEachDeviceIsASpeaker, the devices are used instead.
TEST(BuildTargets, EmptyTopologyGivesNoTargetsAndIgnoresDevices) {
    std::vector<SonosDevice> devices{{"Kitchen", "K", "10.0.0.5", "One"}};
    EXPECT_TRUE(build_targets(devices, Topology{}).empty());
}

TEST(BuildTargets, SortIsStableAndBytewise) {
    // Four groups give six targets: G has two members and so adds "Den + Office" to its two
    // speakers, while the others give one speaker each.
    Topology topology{group("G", {member("G", "Den", "1"), member("O", "Office", "2")}),
                      group("Z", {member("Z", "Zimmer", "3")}), group("b", {member("b", "bath", "4")}),
                      group("X", {member("X", "Den", "5")})};
    auto targets = build_targets({}, topology);
    // Upper case sorts before lower case; Den before "Den + Office"; the two
    // rooms named Den keep their order.
    EXPECT_THAT(ids(targets),
                testing::ElementsAre("speaker:G", "speaker:X", "group:G", "speaker:O", "speaker:Z", "speaker:b"));
}

TEST(BuildTargets, WithoutTopologyEachDeviceIsASpeaker) {
    struct Case {
        std::string uuid;
        std::string id;
    };
    for (const Case& c : {Case{"P1", "speaker:P1"}, Case{"uuid", "speaker:uuid"}}) {
        SCOPED_TRACE(c.uuid);
        auto targets = build_targets({{"Kitchen", c.uuid, "10.0.0.5", "One"}}, std::nullopt);
        ASSERT_EQ(targets.size(), 1u);
        const Target& t = targets[0];
        EXPECT_EQ(t.id, c.id);
        EXPECT_EQ(t.ip, "10.0.0.5");
        EXPECT_EQ(t.coordinator_ip, "10.0.0.5");
        // substr(8) drops "speaker:", which is eight characters, so "speaker:P1" leaves "P1".
        EXPECT_EQ(t.coordinator_uuid, c.id.substr(8));
        EXPECT_THAT(t.members, testing::ElementsAre(MemberInfo{c.id.substr(8), "Kitchen", "10.0.0.5"}));
    }
}

TEST(BuildTargets, EqualityComparesEveryFieldAndMembersInOrder) {
    Topology topology{group("A", {member("A", "Den", "1"), member("B", "Office", "2")})};
    auto first = build_targets({}, topology);
    EXPECT_EQ(first, build_targets({}, topology));
    // The coordinator stays A and only the members swap. The group's name turns from "Den +
    // Office" into "Office + Den" and its member list is reversed, so the lists differ.
    Topology reordered{group("A", {member("B", "Office", "2"), member("A", "Den", "1")})};
    EXPECT_NE(first, build_targets({}, reordered));
}

TEST(ResolveActiveTarget, ExactSuffixOrNone) {
    Topology topology{group("P1", {member("P1", "Den", "1"), member("P2", "Office", "2")})};
    auto targets = build_targets({}, topology);  // Den, Den + Office, Office

    auto exact = resolve_active_target(targets, "speaker:P1");
    ASSERT_TRUE(exact.target);
    EXPECT_EQ(exact.active_target_id, "speaker:P1");

    // Without its prefix, the first target in list order whose id ends with it.
    auto suffix = resolve_active_target(targets, "P1");
    EXPECT_EQ(suffix.active_target_id, "speaker:P1");

    // Here the group sorts before the speaker: Attic, Attic + Zed, Zed.
    auto group_first = resolve_active_target(
        build_targets({}, Topology{group("P1", {member("P2", "Attic", "2"), member("P1", "Zed", "1")})}), "P1");
    EXPECT_EQ(group_first.active_target_id, "group:P1");

    // No id equals or ends with "speaker:P9", and the result is empty rather than a fallback to
    // the first target.
    auto gone = resolve_active_target(targets, "speaker:P9");
    EXPECT_FALSE(gone.target);
    EXPECT_FALSE(gone.active_target_id);

    // An empty stored id is a suffix of everything: the first target.
    EXPECT_EQ(resolve_active_target(targets, "").active_target_id, targets.front().id);
    EXPECT_FALSE(resolve_active_target({}, "P1").target);
}

}  // namespace
}  // namespace trellin::app

namespace trellin::app {
namespace {

// After a regrouping: which target holds the active one's room.
TEST(SuccessorTarget, FollowsTheRoomUntilItLeavesTheHousehold) {
    using sonos::Topology;
    const auto g = [](std::string coordinator, std::vector<std::pair<std::string, std::string>> rooms) {
        sonos::ZoneGroup group;
        group.coordinator = coordinator;
        for (auto& [uuid, name] : rooms) {
            sonos::ZoneGroupMember m{uuid, name, "198.18.0." + std::to_string(group.members.size() + 2)};
            if (uuid == coordinator) group.coordinator_member = m;
            group.members.push_back(m);
        }
        return group;
    };
    const auto before = build_targets({}, Topology{g("A", {{"A", "Den"}, {"B", "Office"}}), g("C", {{"C", "Hall"}})});
    struct Case {
        const char* what;
        Topology after;
        std::string active;
        std::optional<std::string> expected;
    };
    // A speaker id keeps to its own uuid, while a group id follows its coordinator's room. In the
    // third row Den (A) joins Hall's group, so group:A becomes group:C although speaker:A is in
    // the new list too. After the split A is alone, has no group target, and gives speaker:A.
    const Case cases[] = {
        {"still listed", Topology{g("A", {{"A", "Den"}, {"B", "Office"}}), g("C", {{"C", "Hall"}})}, "group:A",
         "group:A"},
        {"group split: its coordinator's room",
         Topology{g("A", {{"A", "Den"}}), g("B", {{"B", "Office"}}), g("C", {{"C", "Hall"}})}, "group:A", "speaker:A"},
        {"coordinator's room joined another group",
         Topology{g("C", {{"C", "Hall"}, {"A", "Den"}}), g("B", {{"B", "Office"}})}, "group:A", "group:C"},
        {"a speaker that joined a group stays itself",
         Topology{g("C", {{"C", "Hall"}, {"B", "Office"}}), g("A", {{"A", "Den"}})}, "speaker:B", "speaker:B"},
        {"the room left the household", Topology{g("C", {{"C", "Hall"}})}, "group:A", std::nullopt},
        {"a speaker that left", Topology{g("A", {{"A", "Den"}})}, "speaker:C", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(successor_target(before, build_targets({}, c.after), c.active), c.expected);
    }
    // The list before may not hold the target (emptied meanwhile): its id
    // still names the room.
    EXPECT_EQ(successor_target({}, build_targets({}, Topology{g("C", {{"C", "Hall"}, {"A", "Den"}})}), "group:A"),
              "group:C");
}

TEST(TargetIdText, ReadsWhatItWrites) {
    for (const TargetId& id :
         {TargetId{TargetId::Kind::group, "RINCON_A"}, TargetId{TargetId::Kind::speaker, "RINCON_B"}})
        EXPECT_EQ(parse_target_id(id.text()), id);
    // The round trip above would hold for any spelling that both directions share, so this pins
    // the text itself.
    EXPECT_EQ(TargetId({TargetId::Kind::group, "X"}).text(), "group:X");
    // The prefix must be exact, in lower case and at the very start. A bare uuid is refused here,
    // though names_room below accepts one.
    for (const char* text : {"", "RINCON_A", "Speaker:A", "grp:A", "target:speaker:A"})
        EXPECT_FALSE(parse_target_id(text)) << text;

    EXPECT_TRUE(names_room("speaker:A", "A"));
    EXPECT_TRUE(names_room("group:A", "A"));
    EXPECT_TRUE(names_room("A", "A"));
    EXPECT_FALSE(names_room("speaker:AB", "A"));
    // An empty uuid names no room, even though nothing follows the prefix here either.
    EXPECT_FALSE(names_room("speaker:", ""));
}

}  // namespace
}  // namespace trellin::app
