/*
 * Checks the path from raw discovery data to a finished device record, without a network. A
 * datagram goes through extract_location, which yields the description URL, or through
 * parse_ssdp_answer, which yields a typed answer; SsdpAnswerSet gathers such answers. Description
 * XML goes through parse_device_description into a DeviceInfo, and make_device joins that with the
 * URL, using the rules that url_host and lists_service are tested for separately. Hand-written
 * tables cover the edge cases and recorded fixtures cover real replies. The tests keep no state
 * between them, so they can run in any order.
 */
#include "sonos/discovery.h"

#include "sonos/fixture_file.h"
#include "sonos/ssdp_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trellin::sonos {
namespace {

using test::fixture_file;

TEST(SsdpSearchRequest, IsTheExactDatagram) {
    // The lines take 21, 28, 22, 7 and 46 bytes with their CR LF, and the closing blank line adds
    // 2, which makes 126. A NUL counted in from the literal would give 127.
    EXPECT_EQ(kSsdpSearchRequest.size(), 126u);
    EXPECT_EQ(kSsdpSearchRequest,
              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
              "MX: 1\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n");
}

struct LocationCase {
    std::string datagram;
    // Two kinds of "nothing" are kept apart: nullopt means no line named the header, while an
    // empty string means the line was there with no value after the colon.
    std::optional<std::string> expected;
};

class ExtractLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ExtractLocation, FindsTheFirstLocationLine) {
    // Compares the optionals themselves, so a result of "" does not pass for nullopt or the other
    // way round.
    EXPECT_EQ(extract_location(GetParam().datagram), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractLocation,
    ::testing::Values(
        LocationCase{"HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.7:1400/xml/device_description.xml\r\n\r\n",
                     "http://10.0.0.7:1400/xml/device_description.xml"},
        LocationCase{"HTTP/1.1 200 OK\nlocation: http://a/B\n", "http://a/B"},            // bare LF
        LocationCase{"HTTP/1.1 200 OK\r\nLoCaTiOn: http://A/Path\r\n", "http://A/Path"},  // value case kept
        LocationCase{"Location:   \thttp://a/x \t \r\n", "http://a/x"},
        LocationCase{"LOCATION:http://a/x", "http://a/x"},  // last line without LF
        // Unicode white space (no-break space, ideographic space) is trimmed too.
        LocationCase{"LOCATION: \xC2\xA0http://a/x\xE3\x80\x80\r\n", "http://a/x"},
        LocationCase{"LOCATION: http://first/\r\nLOCATION: http://second/\r\n", "http://first/"},
        LocationCase{"LOCATION:\r\n", ""},  // an empty value is a result
        LocationCase{"LOCATION:   \r\n", ""}, LocationCase{"location:", ""},
        LocationCase{" LOCATION: http://a/\r\n", std::nullopt},  // leading blank
        LocationCase{"LOCATION : http://a/\r\n", std::nullopt},  // blank before the colon
        LocationCase{"LOCATIO: http://a/\r\nX-LOCATION: http://b/\r\n", std::nullopt},
        LocationCase{"HTTP/1.1 200 OK\r\nST: urn:x\r\n\r\n", std::nullopt}, LocationCase{"", std::nullopt},
        // Only a CR directly before the LF goes; one inside the value stays.
        LocationCase{"LOCATION: http://a/\rx\r\n", "http://a/\rx"},
        LocationCase{"LOCATION: http://a/\r\r\n", "http://a/"}));

// The fixtures hold several answers one after another, separated by a blank
// line; each answer is one datagram.
std::vector<std::string> split_answers(const std::string& text) {
    // Collects lines in current until a blank line closes the answer. Line ends are kept as
    // recorded, because whether a reply uses CR LF or a bare LF is part of what extract_location
    // is tested on.
    std::vector<std::string> answers;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        // The + 1 takes the LF into the line. For "A\nB" the first round gives "A\n" and moves pos
        // to 2; the second finds no LF, takes "B" to the end and sets pos to the size, which ends
        // the loop.
        std::string line = text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos + 1);
        pos = lf == std::string::npos ? text.size() : lf + 1;
        // A blank line closes an answer only when something has been collected. With current empty
        // it is added to current instead and becomes the start of the next answer.
        if ((line == "\r\n" || line == "\n") && !current.empty()) {
            answers.push_back(current + line);
            current.clear();
        } else {
            current += line;
        }
    }
    // A recording may stop without a closing blank line; its last answer is still returned.
    if (!current.empty()) answers.push_back(current);
    return answers;
}

std::vector<std::optional<std::string>> locations_of(const std::string& fixture) {
    // Keeps one entry per answer, in recorded order, with nullopt for an answer that has no
    // location. A missing location therefore shows up in the comparison rather than shortening the
    // list.
    std::vector<std::optional<std::string>> found;
    for (const auto& answer : split_answers(fixture_file(fixture))) found.push_back(extract_location(answer));
    return found;
}

TEST(ExtractLocationFixtures, TwoPlayersWithCrLf) {
    // Comparing whole vectors checks the count and the order as well, so a wrongly split recording
    // fails here too.
    EXPECT_EQ(locations_of("ssdp_msearch_2players_ZPS1_fw40.5__duncan3dc-sonos.http"),
              (std::vector<std::optional<std::string>>{"http://192.168.7.105:1400/xml/device_description.xml",
                                                       "http://192.168.7.103:1400/xml/device_description.xml"}));
}

TEST(ExtractLocationFixtures, BareLfAnswersOfOtherDevicesStillYieldTheirLocation) {
    auto found = locations_of("ssdp_msearch_mixed-network_Belkin-LF-lines__duncan3dc-sonos.http");
    // Has to be fatal: front(), found[1] and back() below need the elements to exist.
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found.front(), "http://192.168.11.5:1400/xml/device_description.xml");
    EXPECT_EQ(found[1], "http://192.168.11.42:9500/db111907-d568-49d8-8218-7e26ecfbe2b5/setup.xml");
    EXPECT_EQ(found.back(), "http://192.168.11.77:1400/xml/device_description.xml");
    for (const auto& location : found) {
        // The value must be there before location->find is called. The search for a CR then shows
        // that no line end has leaked into a URL, whichever line ending the answer used.
        ASSERT_TRUE(location.has_value());
        EXPECT_EQ(location->find('\r'), std::string::npos);
    }
}

TEST(ExtractLocationFixtures, DuplicateAnswersStillEachCarryALocation) {
    // extract_location looks at one datagram and remembers nothing, so repeated devices are not
    // its concern. Dropping repeats is tested on SsdpAnswerSet, which compares locations.
    EXPECT_EQ(locations_of("ssdp_msearch_duplicate-USN_edited__duncan3dc-sonos.http"),
              (std::vector<std::optional<std::string>>{"http://192.168.7.105:1400/xml/device_description.xml",
                                                       "http://192.168.7.103:1400/xml/device_description.xml",
                                                       "http://192.168.7.104:1400/xml/device_description.xml"}));
}

TEST(ExtractLocationFixtures, SingleAnswersWithBareLf) {
    EXPECT_EQ(extract_location(fixture_file("ssdp_msearch_ZP90_fw34.16_edited-ids__ioBroker-discovery-comment.txt")),
              "http://192.168.1.55:1400/xml/device_description.xml");
    // The host in this recording is masked with asterisks and still comes back unchanged: the
    // function cuts out text and does not judge whether it is a usable address.
    EXPECT_EQ(extract_location(fixture_file("ssdp_msearch_ZPS3_fw26.1_redacted__SoCo-source-comment.txt")),
              "http://***.***.***.***:1400/xml/device_description.xml");
}

TEST(ExtractLocationFixtures, ConcatenatedAnswersGiveTheFirstLocation) {
    // Uses the same recording as TwoPlayersWithCrLf, but unsplit. The blank line between the
    // answers does not matter here; the first location line wins, so the result ends in .105 and
    // not .103.
    EXPECT_EQ(extract_location(fixture_file("ssdp_msearch_2players_ZPS1_fw40.5__duncan3dc-sonos.http")),
              "http://192.168.7.105:1400/xml/device_description.xml");
}

struct DescriptionCase {
    std::string fixture;
    // Filled by position: friendly name, room name, UDN, model name, model number. The tables
    // leave serviceTypes empty.
    DeviceInfo info;
};

class DescriptionFixture : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionFixture, ReadsTheRootDeviceFields) {
    auto info = parse_device_description(fixture_file(GetParam().fixture));
    // Fatal, because the fields are read through info-> afterwards. The streamed message is
    // evaluated only when the check fails, which is the one case where error() may be asked.
    ASSERT_TRUE(info.has_value()) << info.error().message;
    const DeviceInfo& want = GetParam().info;
    // Fields are compared one by one rather than as whole structs: the expected entry lists no
    // services, while the parsed fixtures do have some.
    EXPECT_EQ(info->friendlyName, want.friendlyName);
    EXPECT_EQ(info->roomName, want.roomName);
    EXPECT_EQ(info->UDN, want.UDN);
    EXPECT_EQ(info->modelName, want.modelName);
    EXPECT_EQ(info->modelNumber, want.modelNumber);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DescriptionFixture,
                         ::testing::Values(
                             // Nested MediaServer/MediaRenderer devices carry their own names and UDNs.
                             DescriptionCase{"ddesc_PLAY3-S3_fw28.1__duncan3dc-sonos.xml",
                                             {"192.168.0.32 - Sonos PLAY:3", "Chambre coline",
                                              "uuid:RINCON_000E5871262E01400", "Sonos PLAY:3", "S3"}},
                             DescriptionCase{"ddesc_BRIDGE-ZB100_fw28.1_empty-deviceList__duncan3dc-sonos.xml",
                                             {"192.168.0.40 - Sonos BRIDGE", "BRIDGE", "uuid:RINCON_000E584E928401400",
                                              "Sonos BRIDGE", "ZB100"}},
                             DescriptionCase{"ddesc_CONNECT-ZP90_fw28.1__duncan3dc-sonos.xml",
                                             {"192.168.0.38 - Sonos CONNECT", "Cuisine ete",
                                              "uuid:RINCON_000E58A3D36601400", "Sonos CONNECT", "ZP90"}},
                             DescriptionCase{"ddesc_CONNECTAMP-ZP120_fw28.1__duncan3dc-sonos.xml",
                                             {"192.168.0.60 - Sonos CONNECT:AMP", "Piscine",
                                              "uuid:RINCON_000E58300F2001400", "Sonos CONNECT:AMP", "ZP120"}},
                             // Bare placeholder text between elements does not disturb the reader.
                             DescriptionCase{"ddesc_Playbar-S9_fw57.4_placeholders__node-sonos-ts.xml",
                                             {"192.168.10.11 - Sonos Playbar", "TV", "uuid:RINCON_949F0000A901400",
                                              "Sonos Playbar", "S9"}}));

TEST(ParseDeviceDescription, DecodesEntitiesAndAcceptsAnyRootName) {
    // The root is called "anything" to show that only the device element below it is looked for by
    // name. Both named entities and the numeric &#39; are decoded, and the UDN that is not there
    // reads as an empty text, not as an error.
    auto info = parse_device_description(
        "<anything><device><roomName>Kids &amp; Guests</roomName>"
        "<friendlyName>Michael&#39;s &lt;Room&gt;</friendlyName></device></anything>");
    ASSERT_TRUE(info.has_value()) << info.error().message;
    EXPECT_EQ(info->roomName, "Kids & Guests");
    EXPECT_EQ(info->friendlyName, "Michael's <Room>");
    EXPECT_EQ(info->UDN, "");
}

TEST(ParseDeviceDescription, FieldsAreExactDirectChildrenOfTheFirstDevice) {
    // Four near misses for roomName: other letter case, a namespace prefix, a device nested in
    // deviceList, and a second device beside the first. None may fill the field. The root's UDN
    // stands after the nested list, so the reader has to find its way back to the outer device
    // once the inner one has closed.
    auto info = parse_device_description(
        "<root><device><RoomName>wrong case</RoomName><x:roomName>prefixed</x:roomName>"
        "<deviceList><device><roomName>nested</roomName><UDN>uuid:nested</UDN></device></deviceList>"
        "<UDN>uuid:root</UDN></device>"
        "<device><roomName>second device</roomName></device></root>");
    ASSERT_TRUE(info.has_value()) << info.error().message;
    EXPECT_EQ(info->roomName, "");
    EXPECT_EQ(info->UDN, "uuid:root");
}

TEST(ParseDeviceDescription, AllFieldsAbsentGiveEmptyTexts) {
    // A self-closing device still counts as a device. Absent fields are no error; a missing device
    // element is, as the table in Errors shows.
    auto info = parse_device_description("<root><device/></root>");
    ASSERT_TRUE(info.has_value()) << info.error().message;
    EXPECT_EQ(info->friendlyName, "");
    EXPECT_EQ(info->modelNumber, "");
}

TEST(ParseDeviceDescription, Errors) {
    // Broken XML and well-formed XML of the wrong shape end in the same error kind. The device
    // must sit directly under the root: being the root itself or one level deeper is refused. A
    // repeated field is refused even when the second one is empty, as with <roomName/>, so a
    // repeat cannot be recognised by the field already holding text.
    for (const char* bad : {
             "",                                                                  // nothing
             "<root><device><roomName>A</roomName></device>",                     // unclosed
             "<root><device><roomName>A</room></device></root>",                  // mismatched
             "<root><specVersion/></root>",                                       // no device
             "<root><x><device><roomName>A</roomName></device></x></root>",       // device too deep
             "<device><roomName>A</roomName></device>",                           // device is the root
             "<root><device><UDN>uuid:a</UDN><UDN>uuid:b</UDN></device></root>",  // field twice
             "<root><device><roomName>A</roomName><roomName/></device></root>",
             "<root><device><roomName>&nbsp;</roomName></device></root>",  // unknown entity
         }) {
        auto info = parse_device_description(bad);
        // Fatal, since error() below may only be asked when there is no value. The input is
        // printed because the loop gives no other hint of which document was accepted.
        ASSERT_FALSE(info.has_value()) << bad;
        EXPECT_EQ(info.error().kind, ErrorKind::parse) << bad;
    }
}

TEST(ParseDeviceDescription, MalformedDocumentCarriesTheReadersMessage) {
    auto info = parse_device_description("<root><device></root>");
    ASSERT_FALSE(info.has_value());
    // Searches for a part of the message only, so extra text around the reader's wording does not
    // break the test.
    EXPECT_NE(info.error().message.find("mismatched tag"), std::string::npos) << info.error().message;
}

struct NameCase {
    std::string room;
    std::string friendly;
    std::string expected;
};

class MakeDeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(MakeDeviceName, PrefersTheRoomName) {
    // Every other field stays empty, so the name can come from nothing but these two.
    DeviceInfo info;
    info.roomName = GetParam().room;
    info.friendlyName = GetParam().friendly;
    EXPECT_EQ(make_device(info, "http://10.0.0.7:1400/x").name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeDeviceName,
                         ::testing::Values(NameCase{"Kitchen", "10.0.0.7 - Player", "Kitchen"},
                                           NameCase{"", "10.0.0.7 - Player", "Player"},
                                           NameCase{"", "10.0.0.7 - Sonos - Player", "Sonos - Player"},
                                           NameCase{"", "Just a name", "Just a name"},
                                           NameCase{"", "10.0.0.7 -Player", "10.0.0.7 -Player"},
                                           NameCase{"", " - ", ""}, NameCase{"", "", ""}));

TEST(MakeDevice, UuidIpAndModel) {
    // The model name is left empty on purpose: the device then shows the model number, "X1". Once
    // modelName is set below, it takes precedence.
    DeviceInfo info{"10.0.0.7 - Sonos One", "Den", "uuid:RINCON_1", "", "X1"};
    SonosDevice device = make_device(info, "http://10.0.0.7:1400/xml/device_description.xml");
    EXPECT_EQ(device, (SonosDevice{"Den", "RINCON_1", "10.0.0.7", "X1"}));
    info.modelName = "Sonos One";
    EXPECT_EQ(make_device(info, "not a url").model, "Sonos One");
    // A URL that cannot be read costs the device its address only; the line above shows that the
    // model is still filled in.
    EXPECT_EQ(make_device(info, "not a url").ip, "");
}

TEST(MakeDevice, FromAFixture) {
    auto info = parse_device_description(fixture_file("ddesc_Playbar-S9_fw57.4_placeholders__node-sonos-ts.xml"));
    ASSERT_TRUE(info.has_value());
    // Joins both halves on real data: the UDN loses its "uuid:", the address comes from the URL,
    // and the model name "Sonos Playbar" wins over the number "S9".
    EXPECT_EQ(make_device(*info, "http://192.168.10.11:1400/xml/device_description.xml"),
              (SonosDevice{"TV", "RINCON_949F0000A901400", "192.168.10.11", "Sonos Playbar", "", true}));
}

// The root device's own services only: the nested MediaRenderer lists
// RenderingControl, AVTransport and the rest.
TEST(DescriptionServices, OnlyTheSoundbarListsHtControl) {
    struct Case {
        std::string fixture;
        std::size_t root_services;
        bool ht_control;
    };
    // The Playbar and the CONNECT:AMP both list 8 services, so the number of services alone cannot
    // tell the soundbar apart; the HTControl entry has to decide.
    for (const Case& c : {Case{"ddesc_Playbar-S9_fw57.4_placeholders__node-sonos-ts.xml", 8, true},
                          Case{"ddesc_PLAY3-S3_fw28.1__duncan3dc-sonos.xml", 7, false},
                          Case{"ddesc_BRIDGE-ZB100_fw28.1_empty-deviceList__duncan3dc-sonos.xml", 4, false},
                          Case{"ddesc_CONNECTAMP-ZP120_fw28.1__duncan3dc-sonos.xml", 8, false}}) {
        SCOPED_TRACE(c.fixture);
        auto info = parse_device_description(fixture_file(c.fixture));
        ASSERT_TRUE(info.has_value()) << info.error().message;
        EXPECT_EQ(info->serviceTypes.size(), c.root_services);
        // A count of zero proves that the nested renderer's list was not mixed in, which a
        // matching total alone would not show.
        EXPECT_EQ(std::ranges::count(info->serviceTypes, "urn:schemas-upnp-org:service:RenderingControl:1"), 0);
        EXPECT_EQ(make_device(*info, "http://10.0.0.7:1400/").has_ht_control, c.ht_control);
    }
}

TEST(DescriptionServices, TheServiceIsNamedByItsTypesNamePart) {
    struct Case {
        const char* type;
        bool listed;
    };
    // A type is read as parts between colons: the one before the name must be "service", and a
    // version must follow. The domain and the version number are free, and white space around the
    // text is ignored. "NotHTControl" shows that the whole part is compared, not its ending.
    for (const Case& c :
         {Case{"urn:schemas-upnp-org:service:HTControl:1", true},
          Case{"urn:schemas-sonos-com:service:HTControl:2", true},
          Case{" urn:schemas-upnp-org:service:HTControl:1\n", true},
          Case{"urn:schemas-upnp-org:service:NotHTControl:1", false},
          Case{"urn:schemas-upnp-org:device:HTControl:1", false}, Case{"urn:schemas-upnp-org:service:HTControl", false},
          Case{"HTControl", false}, Case{"", false}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(lists_service({c.type}, "HTControl"), c.listed);
    }
}

TEST(DescriptionServices, AServiceTypeOutsideTheRootServiceListIsNotTheRoots) {
    // Only A and B sit where a root service belongs: device, serviceList, service, serviceType.
    // Outside comes before the device, Deeper is wrapped in an extra element, Loose has no service
    // around it, and HTControl belongs to a nested device. The expected list also fixes document
    // order.
    auto info = parse_device_description(
        "<root><serviceList><service><serviceType>urn:x:service:Outside:1</serviceType></service></serviceList>"
        "<device><serviceList><service><serviceType>urn:x:service:A:1</serviceType><x>"
        "<serviceType>urn:x:service:Deeper:1</serviceType></x></service>"
        "<serviceType>urn:x:service:Loose:1</serviceType>"
        "<service><serviceType>urn:x:service:B:1</serviceType></service></serviceList>"
        "<deviceList><device><serviceList><service><serviceType>urn:x:service:HTControl:1</serviceType>"
        "</service></serviceList></device></deviceList></device></root>");
    ASSERT_TRUE(info.has_value()) << info.error().message;
    EXPECT_EQ(info->serviceTypes, (std::vector<std::string>{"urn:x:service:A:1", "urn:x:service:B:1"}));
    EXPECT_FALSE(make_device(*info, "http://10.0.0.7:1400/").has_ht_control);
}

TEST(MakeDevice, TheUuidPrefixComesOffOnce) {
    // The prefix is matched in any letter case and only with its colon, so "uuid" stays as it is
    // while "uuid:" leaves nothing. "uuid:uuid:P1" becomes "uuid:P1": stripping in a loop would
    // fail here.
    for (auto [udn, uuid] : {std::pair{"uuid:P1", "P1"}, std::pair{"UUID:P1", "P1"}, std::pair{"uuid:", ""},
                             std::pair{"uuid", "uuid"}, std::pair{"P1", "P1"}, std::pair{"uuid:uuid:P1", "uuid:P1"}}) {
        SCOPED_TRACE(udn);
        EXPECT_EQ(make_device(DeviceInfo{"", "Den", udn, "", ""}, "http://10.0.0.7:1400/").uuid, uuid);
    }
}

struct HostCase {
    std::string url;
    std::string host;
};

class UrlHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(UrlHost, TakesTheHostOnly) { EXPECT_EQ(url_host(GetParam().url), GetParam().host); }

INSTANTIATE_TEST_SUITE_P(Cases, UrlHost,
                         ::testing::Values(HostCase{"http://10.0.0.7:1400/xml/device_description.xml", "10.0.0.7"},
                                           HostCase{"http://10.0.0.7/", "10.0.0.7"},
                                           HostCase{"http://10.0.0.7", "10.0.0.7"},
                                           HostCase{"http://player.local:1400/x", "player.local"},
                                           HostCase{"http://[fe80::1]:1400/x", "fe80::1"},
                                           HostCase{"http://user@10.0.0.7:1400/x", "10.0.0.7"},
                                           HostCase{"HTTP://10.0.0.7:1400/x", "10.0.0.7"}, HostCase{"http:///path", ""},
                                           HostCase{"mailto:someone@example.org", ""}, HostCase{"10.0.0.7:1400", ""},
                                           HostCase{"/xml/device_description.xml", ""}, HostCase{"not a url", ""},
                                           HostCase{"http://***.***.***.***:1400/x", "***.***.***.***"},
                                           HostCase{"", ""},
                                           // found by fuzzing: Boost.URL 1.81 asserts on these
                                           HostCase{std::string("http:\0", 6), ""}, HostCase{"http:#", ""},
                                           HostCase{"http:?", ""}, HostCase{"http://10.0.0.7:1400/\x01", ""}));

// The first answer of a recorded search: household, boot sequence and USN.
TEST(SsdpAnswer, ReadsARecordedReply) {
    std::string recorded = fixture_file("ssdp_msearch_mixed-network_Belkin-LF-lines__duncan3dc-sonos.http");
    auto end = recorded.find("\r\n\r\n");
    // Cuts at a CR LF blank line if there is one, else at a bare LF one. Should neither be found,
    // end is npos and substr takes the whole text. The cut also removes the last header's line
    // end, so the parser has to accept a final line without one.
    if (end == std::string::npos) end = recorded.find("\n\n");
    auto answer = parse_ssdp_answer(recorded.substr(0, end));
    ASSERT_TRUE(answer);
    // The fields are kind, location, uuid, household and boot sequence; the last stays text, "31",
    // and is not turned into a number.
    EXPECT_EQ(*answer,
              (SsdpAnswer{SsdpAnswer::Kind::search_reply, "http://192.168.11.5:1400/xml/device_description.xml",
                          "RINCON_5CAAFD4E6CC401400", "Sonos_fw1Z6kcBa9ygugIWniiG8lF7Sy", "31"}));
}

struct AnswerCase {
    std::string datagram;
    std::optional<SsdpAnswer::Kind> kind;  // nothing: not an answer
    std::string uuid;
    std::string household;
};

class SsdpAnswerKinds : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SsdpAnswerKinds, TellsRepliesAndAnnouncementsApart) {
    auto answer = parse_ssdp_answer(GetParam().datagram);
    // Fatal, so that past this line both sides have a value or neither has. After the early
    // return, *GetParam().kind can therefore be read.
    ASSERT_EQ(answer.has_value(), GetParam().kind.has_value());
    if (!answer) return;
    EXPECT_EQ(answer->kind, *GetParam().kind);
    EXPECT_EQ(answer->uuid, GetParam().uuid);
    EXPECT_EQ(answer->household, GetParam().household);
}

// The start line decides first: another host's M-SEARCH and a 404 are no answers at all. For a
// NOTIFY, NTS picks the kind, and an unfamiliar one gives other rather than nothing. From
// "uuid:RINCON_A::urn:..." just "RINCON_A" is kept; a USN without "uuid:" leaves the uuid empty
// but the answer stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, SsdpAnswerKinds,
    ::testing::Values(AnswerCase{"NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNTS: ssdp:alive\r\n"
                                 "LOCATION: http://198.18.0.9:1400/xml/device_description.xml\r\n"
                                 "USN: uuid:RINCON_A::urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
                                 "X-RINCON-HOUSEHOLD: Sonos_H\r\nX-RINCON-BOOTSEQ: 7\r\n\r\n",
                                 SsdpAnswer::Kind::alive, "RINCON_A", "Sonos_H"},
                      AnswerCase{"NOTIFY * HTTP/1.1\nnts:ssdp:byebye\nusn: uuid:RINCON_B\n", SsdpAnswer::Kind::byebye,
                                 "RINCON_B", ""},
                      AnswerCase{"NOTIFY * HTTP/1.1\r\nNTS: ssdp:update\r\n\r\n", SsdpAnswer::Kind::other, "", ""},
                      AnswerCase{"HTTP/1.1 200 OK\r\nUSN: RINCON_C\r\n\r\n", SsdpAnswer::Kind::search_reply, "", ""},
                      AnswerCase{"M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n\r\n", std::nullopt, "", ""},
                      AnswerCase{"HTTP/1.1 404 Not Found\r\n\r\n", std::nullopt, "", ""},
                      AnswerCase{"", std::nullopt, "", ""}));

TEST(SsdpAnswerSet, TenThousandAnswersAreEachCountedOnceAndAtMost256Kept) {
    SsdpAnswerSet set;
    for (int i = 0; i < 10000; ++i) {
        // The running number makes each location different, so it is the limit that turns answers
        // away here, not the check for repeats.
        set.add("HTTP/1.1 200 OK\r\nLOCATION: http://198.51.100.1:1400/" + std::to_string(i) + "\r\n\r\n");
    }
    EXPECT_EQ(set.datagrams(), 10000u);
    EXPECT_EQ(set.answers().size(), kMaxSearchLocations);
    // With 256 kept, 9744 are dropped. The first and last locations, /0 and /255, show that the
    // earliest answers stay and later ones do not push them out.
    EXPECT_EQ(set.dropped(), 10000u - kMaxSearchLocations);
    EXPECT_EQ(set.answers().front().location, "http://198.51.100.1:1400/0");
    EXPECT_EQ(set.answers().back().location, "http://198.51.100.1:1400/255");
}

TEST(SsdpAnswerSet, ALocationIsKeptOnceWhateverElseDiffers) {
    SsdpAnswerSet set;
    EXPECT_TRUE(set.add("HTTP/1.1 200 OK\r\nLOCATION: http://a/\r\nX-RINCON-HOUSEHOLD: H1\r\n"));
    // Same location after trimming, so it is refused although the header's spelling and the
    // household differ. The stored answer is not updated either: the household is still H1 at the
    // end.
    EXPECT_FALSE(set.add("HTTP/1.1 200 OK\r\nLocation:   http://a/\r\nX-RINCON-HOUSEHOLD: H2\r\n"));
    EXPECT_TRUE(set.add("HTTP/1.1 200 OK\r\nLOCATION: http://A/\r\n"));  // letter case differs
    EXPECT_FALSE(set.add("HTTP/1.1 200 OK\r\nSERVER: no location\r\n"));
    ASSERT_EQ(set.answers().size(), 2u);
    EXPECT_EQ(set.answers()[0].household, "H1");
    // Each datagram handed in is counted, including the repeat and the one without a location;
    // only two of the four were kept.
    EXPECT_EQ(set.datagrams(), 4u);
}

}  // namespace
}  // namespace trellin::sonos
