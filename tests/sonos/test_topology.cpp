/*
 * Checks how zone group state XML becomes a Topology: the groups in document order, each with its
 * coordinator's uuid, the coordinator as a full member, and its visible members. Captured
 * documents pass through zgs_document, which brings their different wrappings down to plain XML,
 * and then through parse_fixture to parse_topology; handwritten ones go to parse_topology
 * directly, mostly to pin down one rule at a time. The fixture tests assert the number of groups
 * before they index into them, since parse_fixture hands back an empty list after a failure.
 */
#include "sonos/topology.h"

#include "sonos/fixture_file.h"
#include "sonos/soap.h"
#include "sonos/xml_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trellin::sonos {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

// The zone group state document of a fixture: escaped text is unescaped once,
// as the SOAP reply carries it; a document inside a ZoneGroupState element
// (a SOAP out-argument or an event property) is taken out first.
std::string zgs_document(const std::string& fixture) {
    std::string text = test::fixture_file(fixture);
    // The file is the escaped document alone, with no element around it, so the whole text is
    // unescaped.
    if (text.starts_with("&lt;")) return html_unescape(text);
    // The "&lt;" right after the tag is what marks a wrapper. A plain document may have
    // ZoneGroupState as its root, and parse_soap_value would cut that at its first closing tag;
    // such text falls through and is returned as it is.
    if (text.find("<ZoneGroupState>&lt;") != std::string::npos ||
        text.find("<ZoneGroupState>\n&lt;") != std::string::npos) {
        auto value = parse_soap_value(text, "ZoneGroupState");
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns a string. After a failure the empty document goes on, and
        // parse_topology refuses it.
        EXPECT_TRUE(value.has_value()) << fixture;
        return html_unescape(value.value_or(""));
    }
    return text;
}

Topology parse_fixture(const std::string& fixture) {
    auto topology = parse_topology(zgs_document(fixture));
    // googletest evaluates the streamed part when the check fails, so error() is not called on a
    // topology that was parsed.
    EXPECT_TRUE(topology.has_value()) << fixture << ": " << topology.error().message;
    return topology.value_or(Topology{});
}

ZoneGroupMember member(std::string uuid, std::string name, std::string ip) {
    return ZoneGroupMember{std::move(uuid), std::move(name), std::move(ip)};
}

// Matches the number, order and names of the members and leaves uuid and ip open, for tests in
// which those are not the point.
auto names_are(auto... names) { return ElementsAre(Field(&ZoneGroupMember::zone_name, names)...); }

TEST(TopologyFixtures, NewFormOneGroupOfThree) {
    auto topology = parse_fixture("zgs_newform_1group-3members_fw55.1__node-sonos-ts.xml");
    ASSERT_EQ(topology.size(), 1u);
    EXPECT_EQ(topology[0].coordinator, "RINCON_000FFFFFF42C01400");
    // The plain coordinator field is the uuid from the group's attribute; coordinator_member is
    // the member found by it, with name and address.
    EXPECT_EQ(topology[0].coordinator_member, member("RINCON_000FFFFFF42C01400", "Keuken", "192.168.1.20"));
    EXPECT_THAT(topology[0].members, ElementsAre(member("RINCON_000FFFFFF42C01400", "Keuken", "192.168.1.20"),
                                                 member("RINCON_000FFFFFF4AA01400", "TV", "192.168.1.21"),
                                                 member("RINCON_000FFFFFF4CC01400", "Eetkamer", "192.168.1.22")));
}

TEST(TopologyFixtures, UmlautAndPunctuationRoomNames) {
    auto topology = parse_fixture("zgs_newform_escaped_2groups_umlaut-punctuation-roomnames_fw61.1__sonos-plus.txt");
    ASSERT_EQ(topology.size(), 2u);
    // The literal is split because a hex escape takes in the hex digits that follow it: unsplit,
    // the c of "che" would become part of \xBC.
    EXPECT_THAT(topology[0].members, names_are("K\xC3\xBC"
                                               "che",
                                               "Wohnzimmer"));
    EXPECT_EQ(topology[0].coordinator_member.ip, "192.168.178.37");
    EXPECT_THAT(topology[1].members, names_are("Bad", "A E.r_k-er:1"));
    EXPECT_EQ(topology[1].members[1].ip, "192.168.178.38");
}

TEST(TopologyFixtures, VanishedDevicesAreNotGroups) {
    auto topology = parse_fixture("zgs_newform_escaped_VanishedDevices_numeric-roomname_fw61.1__sonos-plus.txt");
    ASSERT_EQ(topology.size(), 1u);
    EXPECT_THAT(topology[0].members, names_are("39"));
}

TEST(TopologyFixtures, StereoPairShowsOnceWithTheVisibleHalfAsCoordinator) {
    auto topology = parse_fixture("zgs_newform_stereo-pair-Invisible_fw60.3__node-sonos-ts.xml");
    ASSERT_EQ(topology.size(), 1u);
    // One entry stands for the pair: the half marked Invisible is left out, and the coordinator
    // must be the half that is shown.
    EXPECT_THAT(topology[0].members, ElementsAre(member("RINCON_FFFFFFFFFFFFFFFF0", "Office", "192.168.1.21")));
    EXPECT_EQ(topology[0].coordinator_member, member("RINCON_FFFFFFFFFFFFFFFF0", "Office", "192.168.1.21"));
}

TEST(TopologyFixtures, HomeTheatreSatellitesAreNeverMembers) {
    auto topology = parse_fixture("zgs_newform_hometheatre-satellites-sub_fw69.1__node-sonos-ts.xml");
    ASSERT_EQ(topology.size(), 2u);
    EXPECT_THAT(topology[0].members, ElementsAre(member("RINCON_FFFFFFFFFFFFFFFF0", "Downstairs", "192.168.4.2")));
    EXPECT_THAT(topology[1].members, names_are("Upstairs"));
}

TEST(TopologyFixtures, TwoSoundbarsAndABatterySpeaker) {
    auto topology = parse_fixture("zgs_newform_hometheatre-2soundbars-satellites_battery-MoreInfo_fw98.0__openhab.xml");
    ASSERT_EQ(topology.size(), 3u);
    EXPECT_THAT(topology[0].members, names_are("Bedroom"));
    EXPECT_THAT(topology[1].members, names_are("Living Room", "Patio"));
    EXPECT_EQ(topology[1].coordinator_member, member("RINCON_00000000000401400", "Living Room", "192.0.2.4"));
    EXPECT_EQ(topology[1].members[1].ip, "192.0.2.8");
    EXPECT_THAT(topology[2].members, names_are("Bathroom"));
}

TEST(TopologyFixtures, OldFormBridgeGroupIsDropped) {
    auto topology = parse_fixture("zgs_oldform_BRIDGE_hometheatre-satellites_fw24__SoCo.xml");
    // The bridge's group is dropped whole, so the indexes below count the groups that remain, not
    // those in the file.
    ASSERT_EQ(topology.size(), 2u);
    EXPECT_EQ(topology[0].coordinator, "RINCON_000XXX1400");
    EXPECT_THAT(topology[0].members, ElementsAre(member("RINCON_000XXX1400", "Living Room", "192.168.1.101"),
                                                 member("RINCON_000YYY1400", "Kitchen", "192.168.1.102")));
    EXPECT_THAT(topology[1].members, names_are("Home Theatre"));
}

TEST(TopologyFixtures, EscapedApostropheInARoomName) {
    // The reply carries "Michael&amp;apos;s Room": one unescape gives
    // "Michael&apos;s Room", which the XML reader decodes.
    auto topology = parse_fixture("zgs_oldform_escaped_apostrophe-roomname_fw34.7__feather-sonos.txt");
    ASSERT_EQ(topology.size(), 3u);
    EXPECT_EQ(topology[0].coordinator_member, member("RINCON_5CAA0000000000001", "Michael's Room", "192.168.1.100"));
    EXPECT_THAT(topology[1].members, names_are("Living Room"));
    EXPECT_THAT(topology[2].members, names_are("Dining Room"));
}

TEST(TopologyFixtures, BoostAloneAndABondedSubAreLeftOut) {
    auto topology = parse_fixture("zgs_oldform_event_BOOST-bridge_SUB-bonded_fw31.8__jishi-node-sonos-discovery.xml");
    ASSERT_EQ(topology.size(), 1u);
    EXPECT_THAT(topology[0].members, names_are("Kitchen", "Bedroom", "TV Room", "Bathroom", "Office"));
    EXPECT_EQ(topology[0].members[2].ip, "192.168.1.154");
    EXPECT_EQ(topology[0].coordinator_member.ip, "192.168.1.151");
}

TEST(ParseTopology, TwoGroupsInDocumentOrder) {
    // The ip is the host of the Location URL with scheme, port and path taken off, so the shorter
    // path in the second group makes no difference. The group's ID is not part of the result and
    // may be missing.
    auto topology = parse_topology(R"(<ZoneGroupState><ZoneGroups>
        <ZoneGroup Coordinator="A" ID="A:1">
          <ZoneGroupMember UUID="A" Location="http://10.0.0.5:1400/xml/device_description.xml" ZoneName="Kitchen"/>
          <ZoneGroupMember UUID="B" Location="http://10.0.0.6:1400/xml/device_description.xml" ZoneName="Den"/>
        </ZoneGroup>
        <ZoneGroup Coordinator="C"><ZoneGroupMember UUID="C" Location="http://10.0.0.7:1400/x" ZoneName="Bath"/></ZoneGroup>
      </ZoneGroups><VanishedDevices/></ZoneGroupState>)");
    ASSERT_TRUE(topology.has_value()) << topology.error().message;
    ASSERT_EQ(topology->size(), 2u);
    EXPECT_EQ((*topology)[0], (ZoneGroup{"A",
                                         member("A", "Kitchen", "10.0.0.5"),
                                         {member("A", "Kitchen", "10.0.0.5"), member("B", "Den", "10.0.0.6")}}));
    EXPECT_EQ((*topology)[1], (ZoneGroup{"C", member("C", "Bath", "10.0.0.7"), {member("C", "Bath", "10.0.0.7")}}));
}

TEST(ParseTopology, OldFormRoot) {
    // The older form has ZoneGroups as its root, with no ZoneGroupState around it. The member has
    // no Location either, and still makes a group.
    auto topology = parse_topology(
        R"(<ZoneGroups><ZoneGroup Coordinator="A"><ZoneGroupMember UUID="A" ZoneName="Den"/></ZoneGroup></ZoneGroups>)");
    ASSERT_TRUE(topology.has_value());
    EXPECT_EQ(topology->size(), 1u);
}

TEST(ParseTopology, CoordinatorNotAmongMembersFallsBackToTheFirst) {
    auto topology = parse_topology(R"(<ZoneGroups><ZoneGroup Coordinator="Z">
        <ZoneGroupMember UUID="A" ZoneName="One"/><ZoneGroupMember UUID="B" ZoneName="Two"/>
        </ZoneGroup></ZoneGroups>)");
    ASSERT_TRUE(topology.has_value());
    ASSERT_EQ(topology->size(), 1u);
    // The uuid is kept as the document gives it while the member falls back, so coordinator "Z"
    // and coordinator_member.uuid "A" can differ; code must not assume that they are equal.
    EXPECT_EQ((*topology)[0].coordinator, "Z");
    EXPECT_EQ((*topology)[0].coordinator_member.uuid, "A");
}

TEST(ParseTopology, CoordinatorIsResolvedAfterHiddenMembersAreLeftOut) {
    // The hidden half carries the coordinator's uuid (as in anonymised
    // captures): the visible member with that uuid leads.
    auto topology = parse_topology(R"(<ZoneGroups><ZoneGroup Coordinator="A">
        <ZoneGroupMember UUID="A" ZoneName="Hidden" Invisible="1" Location="http://10.0.0.9/"/>
        <ZoneGroupMember UUID="B" ZoneName="Other"/>
        <ZoneGroupMember UUID="A" ZoneName="Shown" Location="http://10.0.0.5/"/>
        </ZoneGroup></ZoneGroups>)");
    ASSERT_TRUE(topology.has_value());
    ASSERT_EQ(topology->size(), 1u);
    // Resolving the coordinator before the hidden member is removed would give "Hidden", and
    // falling back to the first visible one would give "Other"; "Shown" proves that the uuid is
    // looked up among the members that are left.
    EXPECT_EQ((*topology)[0].coordinator_member, member("A", "Shown", "10.0.0.5"));
    EXPECT_THAT((*topology)[0].members, names_are("Other", "Shown"));
}

TEST(ParseTopology, OnlyTheValueOneHidesAMember) {
    // Invisible set to "0" or to an empty value leaves a member visible, and so does an unknown
    // attribute set to "1". IsZoneBridge is a second way to be hidden, and it takes out Bridge.
    auto topology = parse_topology(R"(<ZoneGroups><ZoneGroup Coordinator="A">
        <ZoneGroupMember UUID="A" ZoneName="One" Invisible="0" IsZoneBridge="0"/>
        <ZoneGroupMember UUID="B" ZoneName="Two" Invisible="" SomethingElse="1"/>
        <ZoneGroupMember UUID="C" ZoneName="Bridge" IsZoneBridge="1"/>
        </ZoneGroup>
        <ZoneGroup Coordinator="D"><ZoneGroupMember UUID="D" ZoneName="Sub" Invisible="1"/></ZoneGroup>
        </ZoneGroups>)");
    ASSERT_TRUE(topology.has_value());
    ASSERT_EQ(topology->size(), 1u);  // the group left with no member is dropped
    EXPECT_THAT((*topology)[0].members, names_are("One", "Two"));
}

TEST(ParseTopology, ChildrenOfAMemberAreNotMembers) {
    // A member's children are skipped whatever their name: Satellite is a different element, but
    // Nested is a ZoneGroupMember too and would be listed if its depth were not taken into
    // account.
    auto topology = parse_topology(R"(<ZoneGroups><ZoneGroup Coordinator="A">
        <ZoneGroupMember UUID="A" ZoneName="TV">
          <Satellite UUID="S" ZoneName="Sub"/>
          <ZoneGroupMember UUID="N" ZoneName="Nested"/>
        </ZoneGroupMember>
        </ZoneGroup></ZoneGroups>)");
    ASSERT_TRUE(topology.has_value());
    ASSERT_EQ(topology->size(), 1u);
    EXPECT_THAT((*topology)[0].members, names_are("TV"));
}

TEST(ParseTopology, MembersOutsideAGroupAreIgnored) {
    // Stray members stand before, between and after the groups. None may join a neighbouring
    // group, and none may form a group of its own.
    auto topology = parse_topology(R"(<ZoneGroupState><ZoneGroupMember UUID="X" ZoneName="Before"/><ZoneGroups>
        <ZoneGroupMember UUID="X" ZoneName="Before too"/>
        <ZoneGroup Coordinator="A"><ZoneGroupMember UUID="A" ZoneName="In"/></ZoneGroup>
        <ZoneGroupMember UUID="Y" ZoneName="Between"/>
        <ZoneGroup Coordinator="B"><ZoneGroupMember UUID="B" ZoneName="Also in"/></ZoneGroup>
        </ZoneGroups><ZoneGroupMember UUID="Z" ZoneName="After"/></ZoneGroupState>)");
    ASSERT_TRUE(topology.has_value());
    ASSERT_EQ(topology->size(), 2u);
    EXPECT_THAT((*topology)[0].members, names_are("In"));
    EXPECT_THAT((*topology)[1].members, names_are("Also in"));
}

TEST(ParseTopology, SelfClosingGroupMakesNoGroup) {
    // A self-closing group must end at once: if it stayed open, Stray, whose uuid is the E it
    // names, would become its member and a second group would appear.
    auto topology = parse_topology(R"(<ZoneGroups>
        <ZoneGroup Coordinator="E"/>
        <ZoneGroupMember UUID="E" ZoneName="Stray"/>
        <ZoneGroup Coordinator="A"><ZoneGroupMember UUID="A" ZoneName="Den"/></ZoneGroup>
        </ZoneGroups>)");
    ASSERT_TRUE(topology.has_value());
    ASSERT_EQ(topology->size(), 1u);
    EXPECT_EQ((*topology)[0].coordinator, "A");
    EXPECT_THAT((*topology)[0].members, names_are("Den"));
}

TEST(ParseTopology, PrefixedOrDifferentlyCasedNamesDoNotMatch) {
    // Names are compared as written, prefix and case included. Neither x:ZoneGroup nor zonegroup
    // opens a group, so Two lies outside one. In the last group Three does not count, and with
    // coordinator C unmatched the first member left, D, leads. The x prefix is not declared, and
    // the document is accepted all the same.
    auto topology = parse_topology(R"(<ZoneGroups>
        <x:ZoneGroup Coordinator="A"><x:ZoneGroupMember UUID="A" ZoneName="One"/></x:ZoneGroup>
        <zonegroup Coordinator="B"><ZoneGroupMember UUID="B" ZoneName="Two"/></zonegroup>
        <ZoneGroup Coordinator="C"><x:ZoneGroupMember UUID="C" ZoneName="Three"/>
          <ZoneGroupMember UUID="D" ZoneName="Four"/></ZoneGroup>
        </ZoneGroups>)");
    ASSERT_TRUE(topology.has_value());
    ASSERT_EQ(topology->size(), 1u);
    EXPECT_THAT((*topology)[0].members, names_are("Four"));
    EXPECT_EQ((*topology)[0].coordinator_member.uuid, "D");
}

TEST(ParseTopology, AttributeValuesAreDecodedOnce) {
    auto topology = parse_topology(R"(<ZoneGroups><ZoneGroup Coordinator="A">
        <ZoneGroupMember UUID="A" ZoneName="Kids &amp; Guests"/>
        <ZoneGroupMember UUID="B" ZoneName="Michael&#39;s &lt;Room&gt;"/>
        <ZoneGroupMember UUID="C" ZoneName="Still &amp;amp; escaped"/>
        </ZoneGroup></ZoneGroups>)");
    ASSERT_TRUE(topology.has_value());
    // A second decoding would turn the last name into "Still & escaped"; after one, "&amp;amp;"
    // has to arrive as "&amp;".
    EXPECT_THAT((*topology)[0].members, names_are("Kids & Guests", "Michael's <Room>", "Still &amp; escaped"));
}

TEST(ParseTopology, MissingOrUnusableAttributes) {
    // A missing or unusable attribute becomes an empty string and does not remove the member. The
    // text "not a url" yields no host, so the ip is empty; the bracketed IPv6 host comes out
    // without its brackets.
    auto topology = parse_topology(R"(<ZoneGroups><ZoneGroup>
        <ZoneGroupMember/>
        <ZoneGroupMember UUID="B" Location="not a url"/>
        <ZoneGroupMember UUID="C" Location="http://[fe80::2]:1400/x"/>
        </ZoneGroup></ZoneGroups>)");
    ASSERT_TRUE(topology.has_value());
    ASSERT_EQ(topology->size(), 1u);
    const auto& group = (*topology)[0];
    EXPECT_EQ(group.coordinator, "");
    EXPECT_THAT(group.members, ElementsAre(member("", "", ""), member("B", "", ""), member("C", "", "fe80::2")));
    EXPECT_EQ(group.coordinator_member, member("", "", ""));  // the first member, whose uuid "" matches
}

TEST(ParseTopology, NoGroupsIsAnEmptyTopology) {
    // A document without groups is a valid answer: the result holds an empty list and no error,
    // and a device under VanishedDevices adds nothing to it.
    for (const char* document :
         {"<ZoneGroupState><ZoneGroups/><VanishedDevices/></ZoneGroupState>", "<ZoneGroups></ZoneGroups>",
          "<ZoneGroupState><ZoneGroups/><VanishedDevices><Device UUID=\"V\" "
          "ZoneName=\"Gone\" Reason=\"UNKNOWN\"/></VanishedDevices></ZoneGroupState>"}) {
        auto topology = parse_topology(document);
        ASSERT_TRUE(topology.has_value()) << document;
        EXPECT_THAT(*topology, IsEmpty()) << document;
    }
}

TEST(ParseTopology, MalformedDocumentsFailAsAWhole) {
    // One fault fails the whole document, even after a complete group: in the unclosed case group
    // A is finished and still not returned. The entity &nbsp; belongs to HTML and is not
    // predefined in XML; a repeated attribute and a bare angle bracket opening inside a value are
    // not well-formed either.
    for (const char* document : {
             "",
             "<ZoneGroups><ZoneGroup Coordinator=\"A\"><ZoneGroupMember UUID=\"A\"/></ZoneGroups>",  // mismatched
             "<ZoneGroups><ZoneGroup Coordinator=\"A\"><ZoneGroupMember UUID=\"A\"/></ZoneGroup>",   // unclosed
             "<ZoneGroups><ZoneGroup Coordinator=A></ZoneGroup></ZoneGroups>",                       // unquoted
             "<ZoneGroups><ZoneGroup Coordinator=\"A\" Coordinator=\"B\"></ZoneGroup></ZoneGroups>",
             "<ZoneGroups><ZoneGroup Coordinator=\"&nbsp;\"></ZoneGroup></ZoneGroups>",
             "<ZoneGroups><ZoneGroup Coordinator=\"a<b\"></ZoneGroup></ZoneGroups>",
         }) {
        auto topology = parse_topology(document);
        EXPECT_FALSE(topology.has_value()) << document;
    }
    // The reason for the refusal has to reach the error message, so that a caller can report more
    // than a bare failure.
    auto topology = parse_topology("<ZoneGroups><ZoneGroup></ZoneGroups>");
    ASSERT_FALSE(topology.has_value());
    EXPECT_NE(topology.error().message.find("mismatched tag"), std::string::npos) << topology.error().message;
}

}  // namespace
}  // namespace trellin::sonos
