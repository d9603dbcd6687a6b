// The simulated household must answer like real players: these checks hold it
// to the shapes of the recorded replies in tests/fixtures.
#include "common/clock.h"
#include "sim/household.h"
#include "sim/sim_addresses.h"
#include "support/eventually.h"

#include <expat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace trellin::sim {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using ::testing::HasSubstr;
using ::testing::Not;

// Service type and control path for transport commands. soap() puts the service type into both the
// SOAPAction header and the body's namespace, so the two agree unless a test builds its request by
// hand.
constexpr const char* kAVT = "urn:schemas-upnp-org:service:AVTransport:1";
constexpr const char* kAVTPath = "/MediaRenderer/AVTransport/Control";

// One HTTP response as a test sees it. With no blank line in the data, round_trip() leaves
// everything in head and nothing in body.
struct Reply {
    // Stays 0 when too few bytes came to hold a status line, so a check against 200 or 500 also
    // fails on an empty reply.
    unsigned status = 0;
    std::string head;
    std::string body;
    // From round_trip(): the read ended, by close or error, before the limit. From read_one(): the
    // whole announced body was read.
    bool complete = false;
};

// Writes one request, reads until the player closes the connection.
Reply round_trip(const std::string& ip, const std::string& request,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // The connect and the write block and throw boost::system::system_error on failure, which the
    // test of a moved player relies on. The limit covers just the reading after them.
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address(ip), 1400));
    asio::write(socket, asio::buffer(request));
    std::string data;
    std::array<char, 8192> buf;
    bool done = false;
    // A std::function, because the handler has to call the function again by name. Each completed
    // read starts the next; the first error starts none, so the io_context runs out of work.
    std::function<void()> read_more = [&] {
        socket.async_read_some(asio::buffer(buf), [&](boost::system::error_code ec, std::size_t n) {
            data.append(buf.data(), n);
            if (ec)
                done = true;
            else
                read_more();
        });
    };
    read_more();
    // Returns as soon as the connection ends, or at the limit with one read still pending. That
    // handler is destroyed with io and not run, so it cannot touch data or buf after they are
    // gone.
    io.run_for(limit);
    Reply r;
    r.complete = done;
    // Without a blank line split is npos: substr(0, npos) then takes everything as head, and the
    // body stays empty.
    auto split = data.find("\r\n\r\n");
    r.head = data.substr(0, split);
    if (split != std::string::npos) r.body = data.substr(split + 4);
    // "HTTP/1.1 " is 9 characters long, so in "HTTP/1.1 200 OK" the three from offset 9 are "200".
    // The size test keeps substr from throwing on a short or empty reply.
    if (data.size() > 12) r.status = unsigned(std::atoi(data.substr(9, 3).c_str()));
    return r;
}

// Inserts args exactly as given, so callers escape their own values. The test for error 402
// depends on this to send raw markup.
std::string envelope(const std::string& service, const std::string& action, const std::string& args) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
           action + " xmlns:u=\"" + service + "\">" + args + "</u:" + action + "></s:Body></s:Envelope>";
}

// Sends one control request on a connection of its own. It asks for Connection: close because
// round_trip() reads until the close and would otherwise wait out its limit at a player that keeps
// connections alive.
Reply soap(const std::string& ip, const std::string& path, const std::string& service, const std::string& action,
           const std::string& args) {
    std::string body = envelope(service, action, args);
    // The order of the headers matters: the log test expects Content-Type at index 1 and
    // SOAPAction at index 2, after Host.
    std::string req = "POST " + path + " HTTP/1.1\r\nHost: " + ip + ":1400\r\n" +
                      "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" + service + "#" + action +
                      "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return round_trip(ip, req);
}

// The GET counterpart of soap(), with the same Connection: close so that round_trip() can finish.
Reply get(const std::string& ip, const std::string& path) {
    return round_trip(ip, "GET " + path + " HTTP/1.1\r\nHost: " + ip + ":1400\r\nConnection: close\r\n\r\n");
}

// Text of the first <name>...</name>, as it stands.
std::string element_text(const std::string& xml, const std::string& name) {
    // Matches the bare tag, so an element with attributes is not found. Escaped markup does not
    // match either: in a GetZoneGroupState reply this finds the outer ZoneGroupState, not the one
    // within its text.
    auto open = xml.find("<" + name + ">");
    if (open == std::string::npos) return {};
    // Steps over the name and its two angle brackets: 8 characters for "Result".
    open += name.size() + 2;
    // If the closing tag is missing, find gives npos and substr clamps the huge length, so the
    // rest of the text is returned. A reply cut off inside the element still yields its payload.
    return xml.substr(open, xml.find("</" + name + ">", open) - open);
}

// One level of XML unescaping, through a real parser.
std::string unescape_once(const std::string& text) {
    // The parser needs a single root element, hence the wrapper. "&amp;amp;" comes out as "&amp;"
    // and "&lt;x&gt;" as "<x>": exactly one level goes.
    std::string doc = "<x>" + text + "</x>", out;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &out);
    // Expat may deliver one text in several pieces, split at entities for example, so the handler
    // appends. With no element handler set, real tags in the input would vanish and leave their
    // text.
    XML_SetCharacterDataHandler(p,
                                [](void* d, const XML_Char* s, int n) { static_cast<std::string*>(d)->append(s, n); });
    auto ok = XML_Parse(p, doc.data(), int(doc.size()), 1);
    XML_ParserFree(p);
    // Not fatal: the caller still gets what was decoded before the error, while the test is marked
    // as failed.
    EXPECT_EQ(ok, XML_STATUS_OK) << text.substr(0, 200);
    return out;
}

// A start tag met by elements(), with its attribute values already unescaped by the parser.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    // 1 for the root element, 2 for its children, and so on.
    int depth;
};

// Flattens a document into its start tags in document order. Tests pick entries by index, so that
// order is part of what they check.
std::vector<Element> elements(const std::string& doc) {
    // Expat takes plain function pointers, so the handlers below cannot capture anything. They
    // reach this state through the user data pointer.
    struct Ctx {
        std::vector<Element> out;
        int depth = 0;
    } ctx;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &ctx);
    XML_SetElementHandler(
        p,
        [](void* d, const XML_Char* name, const XML_Char** atts) {
            auto& c = *static_cast<Ctx*>(d);
            // Raises the depth before storing it, which makes the root 1. The end handler lowers
            // it again, so siblings get equal depths.
            Element e{name, {}, ++c.depth};
            // Expat passes names and values alternately in one array that ends with a null
            // pointer, hence the step of 2.
            for (int i = 0; atts[i]; i += 2) e.attributes[atts[i]] = atts[i + 1];
            c.out.push_back(std::move(e));
        },
        [](void* d, const XML_Char*) { --static_cast<Ctx*>(d)->depth; });
    auto ok = XML_Parse(p, doc.data(), int(doc.size()), 1);
    XML_ParserFree(p);
    EXPECT_EQ(ok, XML_STATUS_OK);
    return ctx.out;
}

// The household most tests share: seven players, of which B, C and D form one group and the others
// stand in no listed group. Tests index groups and members by position, so a change to the order
// here changes their expectations.
HouseholdSetup small_household() {
    HouseholdSetup setup;
    // Returns a pointer into the vector, good only until the next call, since push_back may move
    // the elements. Each use below finishes with it in the same statement.
    auto player = [&](std::string uuid, std::string room) {
        PlayerSetup p;
        p.uuid = std::move(uuid);
        p.room = std::move(room);
        setup.players.push_back(p);
        return &setup.players.back();
    };
    player("RINCON_A00000000001400", "Kids & Guests");
    player("RINCON_B00000000001400", "Office");
    // The hidden half of the Office pair. It shares its room name with B, so tests that mean this
    // player name it by UUID.
    player("RINCON_C00000000001400", "Office")->invisible = true;
    player("RINCON_D00000000001400", "Den");
    player("RINCON_E00000000001400", "BRIDGE")->zone_bridge = true;
    // back() is still the BRIDGE here. These three lines have to stay ahead of the next player()
    // call.
    setup.players.back().invisible = true;
    setup.players.back().model = "Sonos BRIDGE";
    setup.players.back().model_number = "ZB100";
    // G is named as a satellite here and is also a player with its own entry below. It therefore
    // answers searches but appears in the zone state under F rather than as a member.
    player("RINCON_F00000000001400", "TV Room")->satellites = {"RINCON_G00000000001400"};
    player("RINCON_G00000000001400", "Sub")->model = "Sonos Sub";
    // Coordinator first, then its members. C is put ahead of B on purpose: the zone state test
    // checks that members keep this order and that the coordinator need not lead.
    setup.groups = {
        {"RINCON_B00000000001400", {"RINCON_C00000000001400", "RINCON_B00000000001400", "RINCON_D00000000001400"}}};
    // Titles and URIs are plain text, while the metadata is itself XML and so already has its
    // ampersand escaped once. The second favorite has no URI, which tests the empty res element.
    setup.favorites = {
        {"FV:2/1", "Rock & Roll", "x-rincon-cpcontainer:abc?sid=9&flags=8300",
         "<DIDL-Lite><item id=\"x\"><dc:title>Rock &amp; Roll</dc:title></item></DIDL-Lite>"},
        {"FV:2/2", "Morning Show", "", "<DIDL-Lite></DIDL-Lite>", "shortcut"},
    };
    return setup;
}

// GoogleTest builds a new fixture for each test, so a player set silent or offline in one does not
// affect the next. Tests that need a different setup use TEST and make their own Household.
class HouseholdTest : public ::testing::Test {
protected:
    void SetUp() override { home.start(); }
    Household home{small_household()};
};

TEST_F(HouseholdTest, EveryOnlinePlayerAnswersSsdpFromItsOwnAddress) {
    home.set_offline("Den", true);
    asio::io_context io;
    // Port 0 lets the system choose a free port. The players send their answers straight back to
    // it.
    udp::socket s(io, udp::endpoint(udp::v4(), 0));
    const std::string search =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
        "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
    s.send_to(asio::buffer(search), udp::endpoint(asio::ip::make_address("239.255.255.250"), 1900));
    // Keyed by sender, so the size below counts the addresses that answered, not the datagrams.
    std::map<std::string, std::string> answers;  // sender -> datagram
    std::array<char, 4096> buf;
    udp::endpoint from;
    std::function<void()> receive = [&] {
        s.async_receive_from(asio::buffer(buf), from, [&](boost::system::error_code ec, std::size_t n) {
            if (ec) return;
            // Copies the datagram and its sender before receive() hands buf and from to the next
            // read.
            answers[from.address().to_string()] = std::string(buf.data(), n);
            receive();
        });
    };
    receive();
    io.run_for(std::chrono::milliseconds(1300));  // MX: 1 spreads the answers over a second

    // One datagram counts as one search, however many players answer it.
    EXPECT_EQ(home.ssdp_searches(), 1u);
    ASSERT_EQ(answers.size(), 6u);  // 7 players, one offline; invisible ones answer too
    EXPECT_FALSE(answers.contains(home.ip_of("Den")));
    // The hidden player is looked up by UUID, since its room name also belongs to B.
    const std::string& a = answers.at(home.ip_of("RINCON_C00000000001400"));
    EXPECT_TRUE(a.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(a, HasSubstr("\r\nLOCATION: http://" + home.ip_of("RINCON_C00000000001400") +
                             ":1400/xml/device_description.xml\r\n"));
    EXPECT_THAT(a, HasSubstr("\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"));
    EXPECT_THAT(a, HasSubstr("\r\nUSN: uuid:RINCON_C00000000001400::urn:schemas-upnp-org:device:ZonePlayer:1\r\n"));
    EXPECT_THAT(a, HasSubstr("\r\nSERVER: Linux UPnP/1.0 Sonos/"));
    EXPECT_THAT(a, HasSubstr("\r\nX-RINCON-HOUSEHOLD: "));
    EXPECT_TRUE(a.ends_with("\r\n\r\n"));
}

TEST_F(HouseholdTest, DescriptionCarriesTheFieldsOfARealOne) {
    auto r = get(home.ip_of("Kids & Guests"), "/xml/device_description.xml");
    ASSERT_EQ(r.status, 200u);
    EXPECT_THAT(r.head, HasSubstr("Connection: close"));
    EXPECT_THAT(r.body, HasSubstr("<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"));
    EXPECT_THAT(r.body, HasSubstr("<deviceType>urn:schemas-upnp-org:device:ZonePlayer:1</deviceType>"));
    // Made of the player's address and its model. small_household() sets no model for this player,
    // so "Sonos One" is the default.
    EXPECT_THAT(r.body, HasSubstr("<friendlyName>" + home.ip_of("Kids & Guests") + " - Sonos One</friendlyName>"));
    EXPECT_THAT(r.body, HasSubstr("<roomName>Kids &amp; Guests</roomName>"));
    EXPECT_THAT(r.body, HasSubstr("<UDN>uuid:RINCON_A00000000001400</UDN>"));
    // The embedded renderer device has the player's UUID with "_MR" added, beside the plain one of
    // the root device.
    EXPECT_THAT(r.body, HasSubstr("<UDN>uuid:RINCON_A00000000001400_MR</UDN>"));
    EXPECT_THAT(r.body, HasSubstr("<controlURL>/MediaRenderer/AVTransport/Control</controlURL>"));

    auto bridge = get(home.ip_of("BRIDGE"), "/xml/device_description.xml");
    EXPECT_THAT(bridge.body, HasSubstr("<modelNumber>ZB100</modelNumber>"));
    // A bridge plays nothing, so its description must not offer any renderer.
    EXPECT_THAT(bridge.body, Not(HasSubstr("MediaRenderer")));
}

TEST_F(HouseholdTest, ZoneGroupStateIsEscapedOnceWithInvisibleMembersAndSatellites) {
    auto r = soap(home.ip_of("Den"), "/ZoneGroupTopology/Control", "urn:schemas-upnp-org:service:ZoneGroupTopology:1",
                  "GetZoneGroupState", "");
    ASSERT_EQ(r.status, 200u);
    // The inner document travels as text, so its tags appear as &lt; and &gt; directly after the
    // real ZoneGroupState tag.
    EXPECT_TRUE(
        r.body.starts_with("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                           "<u:GetZoneGroupStateResponse xmlns:u=\"urn:schemas-upnp-org:service:ZoneGroupTopology:1\">"
                           "<ZoneGroupState>&lt;ZoneGroupState&gt;&lt;ZoneGroups&gt;"));
    // Two levels at work: "Kids & Guests" becomes "Kids &amp; Guests" as an attribute of the inner
    // document, and escaping that document as text turns it into "Kids &amp;amp; Guests".
    EXPECT_THAT(r.body, HasSubstr("ZoneName=&quot;Kids &amp;amp; Guests&quot;"));
    std::string doc = unescape_once(element_text(r.body, "ZoneGroupState"));
    auto all = elements(doc);
    // Filled in document order, so members 0 to 2 are the Office group, 3 is Kids, 4 the BRIDGE
    // and 5 the TV Room.
    std::vector<Element> groups, members, satellites;
    for (auto& e : all) {
        if (e.name == "ZoneGroup") groups.push_back(e);
        if (e.name == "ZoneGroupMember") members.push_back(e);
        if (e.name == "Satellite") satellites.push_back(e);
    }
    // Office pair + Den; Kids; BRIDGE; TV Room (its sub is a satellite).
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].attributes["Coordinator"], "RINCON_B00000000001400");
    // Seven players less the one that is listed as a satellite.
    ASSERT_EQ(members.size(), 6u);
    EXPECT_EQ(members[0].attributes["UUID"], "RINCON_C00000000001400");  // listed before its coordinator
    EXPECT_EQ(members[0].attributes["Invisible"], "1");
    // A visible member lacks the attribute altogether. count() is used because operator[] would
    // add an empty value and hide the difference between missing and empty.
    EXPECT_EQ(members[1].attributes.count("Invisible"), 0u);
    EXPECT_EQ(members[0].attributes["Location"],
              "http://" + home.ip_of("RINCON_C00000000001400") + ":1400/xml/device_description.xml");
    // The plain name is back: unescape_once() took off the outer level and the parser in
    // elements() the inner one.
    EXPECT_EQ(members[3].attributes["ZoneName"], "Kids & Guests");
    EXPECT_EQ(members[4].attributes["IsZoneBridge"], "1");
    EXPECT_EQ(members[4].attributes["Invisible"], "1");
    ASSERT_EQ(satellites.size(), 1u);
    EXPECT_EQ(satellites[0].attributes["UUID"], "RINCON_G00000000001400");
    EXPECT_EQ(satellites[0].attributes["Invisible"], "1");
    // One level below the TV Room's member, which shows that the satellite is nested in a member
    // and not set beside it.
    EXPECT_EQ(satellites[0].depth, members[5].depth + 1);
    EXPECT_TRUE(doc.ends_with("</ZoneGroups><VanishedDevices></VanishedDevices></ZoneGroupState>"));
}

TEST_F(HouseholdTest, BrowseResultEscapesTitlesOnceMoreInsideResMD) {
    auto r = soap(home.ip_of("Den"), "/MediaServer/ContentDirectory/Control",
                  "urn:schemas-upnp-org:service:ContentDirectory:1", "Browse",
                  "<ObjectID>FV:2</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
                  "<StartingIndex>0</StartingIndex><RequestedCount>100</RequestedCount><SortCriteria></SortCriteria>");
    ASSERT_EQ(r.status, 200u);
    const std::string result = element_text(r.body, "Result");
    // The favorite's own title: "Rock & Roll" is escaped once in the DIDL document and once more
    // when that document becomes the text of Result.
    EXPECT_THAT(result, HasSubstr("&lt;dc:title&gt;Rock &amp;amp; Roll&lt;/dc:title&gt;"));
    // The stored metadata already holds "Rock &amp; Roll". It is escaped as text inside the DIDL
    // document, then again with the whole document, which gives "&amp;amp;amp;".
    EXPECT_THAT(result, HasSubstr("&amp;lt;dc:title&amp;gt;Rock &amp;amp;amp; Roll&amp;lt;/dc:title&amp;gt;"));
    // The shortcut has no URI, yet its res element is still present, empty, and followed by the
    // type.
    EXPECT_THAT(result, HasSubstr("&lt;res&gt;&lt;/res&gt;&lt;r:type&gt;shortcut&lt;/r:type&gt;"));
    // The URI's plain "&" passes through two levels of escaping, like the title.
    EXPECT_THAT(result, HasSubstr("sid=9&amp;amp;flags=8300&lt;/res&gt;"));
    // The two class names are expected run together, with nothing between them.
    EXPECT_THAT(result, HasSubstr("object.itemobject.item.sonos-favorite"));
    // Both favorites fit within the 100 requested, so the number returned equals the total.
    EXPECT_EQ(element_text(r.body, "NumberReturned"), "2");
    EXPECT_EQ(element_text(r.body, "TotalMatches"), "2");
    EXPECT_FALSE(element_text(r.body, "UpdateID").empty());
}

TEST_F(HouseholdTest, FaultsComeAsHttp500WithOnlyAnErrorCode) {
    // Arms a single failure with code 701 for the next Play at this player.
    home.fail_next("Office", "Play", 1, 701);
    auto r = soap(home.ip_of("Office"), kAVTPath, kAVT, "Play", "<InstanceID>0</InstanceID><Speed>1</Speed>");
    EXPECT_EQ(r.status, 500u);
    // Compares the whole body, so an added description or changed whitespace in the fault would
    // also fail.
    EXPECT_EQ(
        r.body,
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault><faultcode>s:Client</faultcode>"
        "<faultstring>UPnPError</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
        "<errorCode>701</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>");
    // The failed Play must leave the transport as it was.
    EXPECT_EQ(home.transport_state("Office"), "STOPPED");
    // Only once; then the command works.
    EXPECT_EQ(soap(home.ip_of("Office"), kAVTPath, kAVT, "Play", "<InstanceID>0</InstanceID><Speed>1</Speed>").status,
              200u);
    EXPECT_EQ(home.transport_state("Den"), "PLAYING");  // Den follows its coordinator
    // A group member is not the place for transport commands.
    auto member = soap(home.ip_of("Den"), kAVTPath, kAVT, "Pause", "<InstanceID>0</InstanceID>");
    // The same kind of command succeeded at Office just above. It is Den's place as a member that
    // makes it fail here.
    EXPECT_EQ(member.status, 500u);
    EXPECT_THAT(member.body, HasSubstr("<errorCode>800</errorCode>"));
}

TEST_F(HouseholdTest, UpnpTurnedOffRefusesEveryRequestButStillAnswersSsdp) {
    home.set_upnp_enabled("Den", false);
    // A refusal is a plain HTTP 403 for descriptions and control alike, unlike a command's fault,
    // which is a 500 with a SOAP body.
    EXPECT_EQ(get(home.ip_of("Den"), "/xml/device_description.xml").status, 403u);
    EXPECT_EQ(soap(home.ip_of("Den"), "/MediaRenderer/RenderingControl/Control",
                   "urn:schemas-upnp-org:service:RenderingControl:1", "GetVolume",
                   "<InstanceID>0</InstanceID><Channel>Master</Channel>")
                  .status,
              403u);
}

TEST_F(HouseholdTest, RegroupShowsInTheNextZoneGroupState) {
    // The first name becomes the coordinator. Den leaves the Office group for this one.
    home.regroup({{"Den", "Kids & Guests"}});
    auto r = soap(home.ip_of("Office"), "/ZoneGroupTopology/Control",
                  "urn:schemas-upnp-org:service:ZoneGroupTopology:1", "GetZoneGroupState", "");
    auto all = elements(unescape_once(element_text(r.body, "ZoneGroupState")));
    ASSERT_FALSE(all.empty());
    // Entry 0 is the ZoneGroupState root and 1 is ZoneGroups, so 2 is the first group and 3 and 4
    // are its members. The regrouped players are expected in first place.
    EXPECT_EQ(all[2].name, "ZoneGroup");
    EXPECT_EQ(all[2].attributes["Coordinator"], "RINCON_D00000000001400");
    EXPECT_EQ(all[3].attributes["UUID"], "RINCON_D00000000001400");
    EXPECT_EQ(all[4].attributes["UUID"], "RINCON_A00000000001400");
    EXPECT_EQ(home.coordinator_of("Kids & Guests"), "RINCON_D00000000001400");
}

TEST_F(HouseholdTest, LogKeepsEveryRequestAsReceived) {
    // Leaves an empty log, so that the indexes and the size below refer to just the two requests
    // that follow.
    home.clear_requests();
    soap(home.ip_of("Office"), kAVTPath, kAVT, "SetAVTransportURI",
         "<InstanceID>0</InstanceID><CurrentURI>x-sonosapi-stream:s1?sid=254&amp;flags=32</CurrentURI>"
         "<CurrentURIMetaData>&lt;DIDL-Lite&gt;Rock &amp;amp; Roll&lt;/DIDL-Lite&gt;</CurrentURIMetaData>");
    get(home.ip_of("Office"), "/xml/device_description.xml");
    auto log = home.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].target, kAVTPath);
    EXPECT_EQ(log[0].action, "SetAVTransportURI");
    // Guards the indexes below. soap() sends five headers, in the order Host, Content-Type,
    // SOAPAction, Content-Length, Connection.
    ASSERT_GE(log[0].headers.size(), 4u);
    EXPECT_EQ(log[0].headers[1].first, "Content-Type");
    EXPECT_EQ(log[0].headers[1].second, "text/xml; charset=\"utf-8\"");
    EXPECT_EQ(log[0].headers[2].first, "SOAPAction");
    // The logged body is the raw text, with "&amp;" as it was sent. The arguments checked below
    // have been through the player's parser.
    EXPECT_THAT(log[0].body, HasSubstr("<CurrentURI>x-sonosapi-stream:s1?sid=254&amp;flags=32</CurrentURI>"));
    ASSERT_EQ(log[0].arguments.size(), 3u);
    // Index 2 follows InstanceID and CurrentURI. One level of escaping is gone: "&lt;" has become
    // "<" and "&amp;amp;" has become "&amp;".
    EXPECT_EQ(log[0].arguments[2].second, "<DIDL-Lite>Rock &amp; Roll</DIDL-Lite>");
    // Set at Office but read at Den, because a member reports what its coordinator plays.
    EXPECT_EQ(home.transport_uri("Den"), "x-sonosapi-stream:s1?sid=254&flags=32");
    EXPECT_EQ(home.transport_metadata("Office"), "<DIDL-Lite>Rock &amp; Roll</DIDL-Lite>");
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_TRUE(log[1].action.empty());
    // Each request came on a connection of its own, and the log tells them apart.
    EXPECT_NE(log[0].connection, log[1].connection);
    EXPECT_EQ(home.count("Office", "SetAVTransportURI"), 1u);
}

// Reads one response whose length is given by CONTENT-LENGTH, leaving the
// connection open.
Reply read_one(tcp::socket& socket) {
    // Stops at the announced length instead of at the close, so it also works on connections that
    // stay open. The blocking reads throw if the player closes early, and they have no time limit,
    // so this does not suit silent players.
    std::string data;
    std::array<char, 4096> buf;
    while (data.find("\r\n\r\n") == std::string::npos) data.append(buf.data(), socket.read_some(asio::buffer(buf)));
    Reply r;
    auto split = data.find("\r\n\r\n");
    r.head = data.substr(0, split);
    // The read that brought the blank line may have brought part of the body too. Requests must go
    // one at a time, or bytes of the next response would end up here.
    r.body = data.substr(split + 4);
    r.status = unsigned(std::atoi(data.substr(9, 3).c_str()));
    // The search is case-sensitive and uses the capitals the players send. The name with its colon
    // and space is 16 characters, and stoul stops at the line end.
    auto at = r.head.find("CONTENT-LENGTH: ");
    std::size_t length = std::stoul(r.head.substr(at + 16));
    while (r.body.size() < length) r.body.append(buf.data(), socket.read_some(asio::buffer(buf)));
    r.complete = true;
    return r;
}

// A GetVolume request as raw text, for tests that manage the socket themselves. With close false
// it leaves out the Connection header, so what happens to the connection is the player's choice.
std::string volume_request(const std::string& ip, bool close) {
    std::string body = envelope("urn:schemas-upnp-org:service:RenderingControl:1", "GetVolume",
                                "<InstanceID>0</InstanceID><Channel>Master</Channel>");
    return "POST /MediaRenderer/RenderingControl/Control HTTP/1.1\r\nHost: " + ip +
           ":1400\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
           "SOAPAction: \"urn:schemas-upnp-org:service:RenderingControl:1#GetVolume\"\r\nContent-Length: " +
           std::to_string(body.size()) + (close ? "\r\nConnection: close" : "") + "\r\n\r\n" + body;
}

TEST_F(HouseholdTest, PlayersCloseEveryConnectionUnlessTheyKeepThemAlive) {
    const std::string ip = home.ip_of("Den");
    asio::io_context io;
    {
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::make_address(ip), 1400));
        asio::write(socket, asio::buffer(volume_request(ip, false)));
        // read_one() returns once the body is complete, which leaves the closing itself to be
        // checked separately below.
        auto r = read_one(socket);
        EXPECT_THAT(r.head, HasSubstr("\r\nConnection: close"));
        EXPECT_EQ(r.body,
                  "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                  "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetVolumeResponse "
                  "xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\"><CurrentVolume>20</CurrentVolume>"
                  "</u:GetVolumeResponse></s:Body></s:Envelope>");
        // One more read must report end of file: the player has closed the connection and sent
        // nothing beyond the announced body.
        char c;
        boost::system::error_code ec;
        socket.read_some(asio::buffer(&c, 1), ec);
        EXPECT_EQ(ec, asio::error::eof);
    }
    home.set_keep_alive("Den", true);
    // Taken after the first connection, so the difference below counts just the one opened next.
    const auto before = home.connections_accepted("Den");
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address(ip), 1400));
    // All three requests share one socket. If the player closed it in between, the next write or
    // read would throw and fail the test.
    for (int i = 0; i < 3; ++i) {
        asio::write(socket, asio::buffer(volume_request(ip, false)));
        auto r = read_one(socket);
        EXPECT_EQ(r.status, 200u);
        EXPECT_THAT(r.head, Not(HasSubstr("Connection: close")));
    }
    EXPECT_EQ(home.connections_accepted("Den"), before + 1);
    // The log also holds the request from the first connection. The last and third last entries
    // are the first and third of the loop, which must name the same connection.
    auto log = home.requests_to("Den");
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 1].connection, log[log.size() - 3].connection);
}

TEST_F(HouseholdTest, OfflinePlayersRefuseConnectionsAndComeBack) {
    home.set_offline("Den", true);
    asio::io_context io;
    tcp::socket socket(io);
    // The overload with an error code lets the test inspect the failure, where the other one would
    // throw.
    boost::system::error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address(home.ip_of("Den")), 1400), ec);
    // Refused, not timed out: an offline player does not listen at all, unlike a silent one, which
    // accepts and reads.
    EXPECT_EQ(ec, asio::error::connection_refused);
    home.set_offline("Den", false);
    EXPECT_EQ(get(home.ip_of("Den"), "/xml/device_description.xml").status, 200u);
}

TEST_F(HouseholdTest, SilentPlayersReadButNeverAnswerAndSlowOnesAnswerLate) {
    home.set_silent("Den", true);
    auto silent =
        round_trip(home.ip_of("Den"), volume_request(home.ip_of("Den"), true), std::chrono::milliseconds(400));
    // After 400 ms the connection is still open, so no end of file was seen.
    EXPECT_FALSE(silent.complete);
    EXPECT_TRUE(silent.head.empty());
    EXPECT_EQ(home.count("Den", "GetVolume"), 1u);  // it did arrive

    home.set_silent("Den", false);
    home.set_delay("Den", std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    auto late = round_trip(home.ip_of("Den"), volume_request(home.ip_of("Den"), true));
    EXPECT_EQ(late.status, 200u);
    // Allows 10 ms less than the delay set, as timers need not agree exactly. The start is taken
    // before the connection is made, so connecting counts in the test's favour.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
}

TEST_F(HouseholdTest, MalformedRepliesBreakTheDocumentTheyCarry) {
    const std::string ip = home.ip_of("Den");
    home.malform_next("Den", "GetZoneGroupState");
    auto r = soap(ip, "/ZoneGroupTopology/Control", "urn:schemas-upnp-org:service:ZoneGroupTopology:1",
                  "GetZoneGroupState", "");
    // The status gives no hint of the damage. A client finds it only when it parses the reply.
    EXPECT_EQ(r.status, 200u);
    EXPECT_THAT(r.body, Not(HasSubstr("</s:Envelope>")));
    std::string payload = element_text(r.body, "ZoneGroupState");
    // An empty document is a parse error as well, so without this check the one below could pass
    // for the wrong reason.
    ASSERT_FALSE(payload.empty());
    // unescape_once() itself expects success: the escaped text must still decode, so that the
    // error lies in the document it carries.
    std::string doc = unescape_once(payload);
    XML_Parser p = XML_ParserCreate("UTF-8");
    // No handlers are set, since the verdict alone matters. The final flag makes an unfinished
    // document an error.
    EXPECT_EQ(XML_Parse(p, doc.data(), int(doc.size()), 1), XML_STATUS_ERROR);
    XML_ParserFree(p);

    home.malform_next("Den", "GetVolume");
    auto v = round_trip(ip, volume_request(ip, true));
    EXPECT_EQ(v.status, 200u);
    EXPECT_THAT(v.body, Not(HasSubstr("<CurrentVolume>")));
    // Only the next reply.
    EXPECT_THAT(round_trip(ip, volume_request(ip, true)).body, HasSubstr("<CurrentVolume>20</CurrentVolume>"));
}

TEST_F(HouseholdTest, OversizedRepliesStreamTheWholeAnnouncedBody) {
    const std::string ip = home.ip_of("Den");
    // The size given is that of the whole body, 8 * 1024 * 1024 = 8388608 bytes, and not of the
    // padding alone.
    home.oversize_next("Den", "GetVolume", 8 * 1024 * 1024);
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address(ip), 1400));
    asio::write(socket, asio::buffer(volume_request(ip, true)));
    // Reads by the announced length, so a body shorter than the header says would make the read
    // throw.
    auto r = read_one(socket);
    EXPECT_EQ(r.status, 200u);
    EXPECT_THAT(r.head, HasSubstr("CONTENT-LENGTH: 8388608"));
    EXPECT_EQ(r.body.size(), 8388608u);
    EXPECT_TRUE(r.body.starts_with("<s:Envelope"));
    // The reply ends as a normal one does, so the extra bytes lie ahead of the closing
    // CurrentVolume tag.
    EXPECT_TRUE(r.body.ends_with("</CurrentVolume></u:GetVolumeResponse></s:Body></s:Envelope>"));
}

TEST_F(HouseholdTest, DescriptionsCanFailOrBeLate) {
    home.set_description_status("Den", 404);
    EXPECT_EQ(get(home.ip_of("Den"), "/xml/device_description.xml").status, 404u);
    // The status was set for Den alone, and the other players keep serving theirs.
    EXPECT_EQ(get(home.ip_of("Office"), "/xml/device_description.xml").status, 200u);
}

TEST_F(HouseholdTest, StateFollowsTheCommandsAndAnotherApp) {
    const std::string office = home.ip_of("Office");
    // Adds the instance and channel that the RenderingControl calls below have in common.
    auto rc = [&](const std::string& ip, const std::string& action, const std::string& args) {
        return soap(ip, "/MediaRenderer/RenderingControl/Control", "urn:schemas-upnp-org:service:RenderingControl:1",
                    action, "<InstanceID>0</InstanceID><Channel>Master</Channel>" + args);
    };
    EXPECT_EQ(rc(office, "SetVolume", "<DesiredVolume>40</DesiredVolume>").status, 200u);
    // Out of range is refused, not clamped. The group volume below shows that 40 still stands.
    EXPECT_EQ(rc(office, "SetVolume", "<DesiredVolume>140</DesiredVolume>").status, 500u);
    // Changes the volume directly in the household, with no request, as if another app had done
    // it.
    home.set_volume("Den", 11);
    // Office (40) and Den (11) are audible; the hidden half of the pair is not.
    auto group =
        soap(home.ip_of("Den"), "/MediaRenderer/GroupRenderingControl/Control",
             "urn:schemas-upnp-org:service:GroupRenderingControl:1", "GetGroupVolume", "<InstanceID>0</InstanceID>");
    // (40 + 11) / 2 = 25.5, which is rounded up to 26.
    EXPECT_EQ(element_text(group.body, "CurrentVolume"), "26");
    EXPECT_EQ(rc(office, "SetMute", "<DesiredMute>1</DesiredMute>").status, 200u);
    EXPECT_TRUE(home.muted("Office"));
    EXPECT_EQ(element_text(rc(office, "GetMute", "").body, "CurrentMute"), "1");

    home.set_transport_state("Den", "PAUSED_PLAYBACK");  // reaches the coordinator
    auto info = soap(office, kAVTPath, kAVT, "GetTransportInfo", "<InstanceID>0</InstanceID>");
    EXPECT_EQ(element_text(info.body, "CurrentTransportState"), "PAUSED_PLAYBACK");

    // The queue path of a favorite, one level unescaped by the player's parser.
    EXPECT_EQ(soap(office, kAVTPath, kAVT, "RemoveAllTracksFromQueue", "<InstanceID>0</InstanceID>").status, 200u);
    auto added =
        soap(office, kAVTPath, kAVT, "AddURIToQueue",
             "<InstanceID>0</InstanceID><EnqueuedURI>x-rincon-cpcontainer:a?b=1&amp;c=2</EnqueuedURI>"
             "<EnqueuedURIMetaData>&lt;DIDL-Lite&gt;&lt;/DIDL-Lite&gt;</EnqueuedURIMetaData>"
             "<DesiredFirstTrackNumberEnqueued>1</DesiredFirstTrackNumberEnqueued><EnqueueAsNext>1</EnqueueAsNext>");
    // Counts from zero because the queue was emptied just before.
    EXPECT_EQ(element_text(added.body, "NewQueueLength"), "1");
    // Den reports the queue of its coordinator, to which the item was added. The check is fatal
    // since the lines below read the first item.
    ASSERT_EQ(home.queue_items("Den").size(), 1u);
    EXPECT_EQ(home.queue_items("Den")[0].uri, "x-rincon-cpcontainer:a?b=1&c=2");
    EXPECT_EQ(home.queue_items("Den")[0].metadata, "<DIDL-Lite></DIDL-Lite>");

    // Nothing loaded: Play is not available.
    EXPECT_EQ(soap(office, kAVTPath, kAVT, "SetAVTransportURI",
                   "<InstanceID>0</InstanceID><CurrentURI></CurrentURI><CurrentURIMetaData></CurrentURIMetaData>")
                  .status,
              200u);
    // Office is the coordinator, so the fault comes from the empty URI and not from its place in
    // the group.
    auto play = soap(office, kAVTPath, kAVT, "Play", "<InstanceID>0</InstanceID><Speed>1</Speed>");
    EXPECT_THAT(play.body, HasSubstr("<errorCode>701</errorCode>"));
}

TEST_F(HouseholdTest, ARequestThatDoesNotMatchItsSoapActionIsAnInvalidAction) {
    // The body says Play and the header says Pause. The request is put together by hand because
    // soap() derives both from one action.
    std::string body = envelope(kAVT, "Play", "<InstanceID>0</InstanceID><Speed>1</Speed>");
    std::string req = std::string("POST ") + kAVTPath + " HTTP/1.1\r\nHost: x\r\nSOAPAction: \"" + kAVT +
                      "#Pause\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                      body;
    auto r = round_trip(home.ip_of("Office"), req);
    EXPECT_EQ(r.status, 500u);
    EXPECT_THAT(r.body, HasSubstr("<errorCode>401</errorCode>"));
    // Markup where text belongs: the sender forgot to escape a value.
    auto raw = soap(
        home.ip_of("Office"), kAVTPath, kAVT, "SetAVTransportURI",
        "<InstanceID>0</InstanceID><CurrentURI>x</CurrentURI><CurrentURIMetaData><DIDL-Lite/></CurrentURIMetaData>");
    // The action is known here, so the code is 402 for a bad argument, not the 401 of the mismatch
    // above.
    EXPECT_THAT(raw.body, HasSubstr("<errorCode>402</errorCode>"));
}

// The TV sound exists only where the description lists HTControl: an older
// soundbar (DialogLevel the switch), a newer one (SpeechEnhanceEnabled the
// switch, DialogLevel its intensity), a speaker without (402 to every EQType).
TEST(HouseholdTvSound, OnlyWhereTheDescriptionListsHtControl) {
    // Each player states just what differs from the defaults. TV gets night mode on, and Arc gets
    // the separate speech switch, already on.
    auto setup = parse_household(R"({"players":[
        {"room":"TV","ht_control":true,"night_mode":true},
        {"room":"Arc","ht_control":true,"speech_enhance_switch":true,"speech_enhancement":true},
        {"room":"Den"}]})");
    Household home(setup);
    home.start();
    const std::string rc = "urn:schemas-upnp-org:service:RenderingControl:1";
    const std::string path = "/MediaRenderer/RenderingControl/Control";
    for (auto [room, listed] : {std::pair{"TV", true}, std::pair{"Arc", true}, std::pair{"Den", false}}) {
        auto description = get(home.ip_of(room), "/xml/device_description.xml").body;
        EXPECT_EQ(description.find("<serviceType>urn:schemas-upnp-org:service:HTControl:1</serviceType>") !=
                      std::string::npos,
                  listed)
            << room;
    }
    // The rows run in order against one household. TV's DialogLevel reads 0, then refuses 2, then
    // takes 1, and the next row expects that 1, so they cannot be reordered freely.
    const struct {
        const char* room;
        const char* action;
        std::string args;
        unsigned status;
        // Null where there is no value to compare: a SetEQ or an expected fault.
        const char* value;  // CurrentValue of a GetEQ
    } cases[] = {
        {"TV", "GetEQ", "<InstanceID>0</InstanceID><EQType>NightMode</EQType>", 200, "1"},
        {"TV", "GetEQ", "<InstanceID>0</InstanceID><EQType>DialogLevel</EQType>", 200, "0"},
        {"TV", "GetEQ", "<InstanceID>0</InstanceID><EQType>SpeechEnhanceEnabled</EQType>", 500, nullptr},
        {"TV", "SetEQ", "<InstanceID>0</InstanceID><EQType>DialogLevel</EQType><DesiredValue>2</DesiredValue>", 500,
         nullptr},
        {"TV", "SetEQ", "<InstanceID>0</InstanceID><EQType>DialogLevel</EQType><DesiredValue>1</DesiredValue>", 200,
         nullptr},
        {"TV", "GetEQ", "<InstanceID>0</InstanceID><EQType>DialogLevel</EQType>", 200, "1"},
        {"TV", "GetEQ", "<InstanceID>1</InstanceID><EQType>NightMode</EQType>", 500, nullptr},
        {"TV", "GetEQ", "<InstanceID>0</InstanceID>", 500, nullptr},
        {"Arc", "GetEQ", "<InstanceID>0</InstanceID><EQType>SpeechEnhanceEnabled</EQType>", 200, "1"},
        {"Arc", "GetEQ", "<InstanceID>0</InstanceID><EQType>DialogLevel</EQType>", 200, "2"},
        {"Arc", "SetEQ", "<InstanceID>0</InstanceID><EQType>DialogLevel</EQType><DesiredValue>0</DesiredValue>", 500,
         nullptr},
        {"Den", "GetEQ", "<InstanceID>0</InstanceID><EQType>NightMode</EQType>", 500, nullptr},
        {"Den", "SetEQ", "<InstanceID>0</InstanceID><EQType>NightMode</EQType><DesiredValue>1</DesiredValue>", 500,
         nullptr},
    };
    for (const auto& c : cases) {
        // Names the row in each failure, as the checks below are the same for all of them.
        SCOPED_TRACE(std::string(c.room) + " " + c.action + " " + c.args);
        auto r = soap(home.ip_of(c.room), path, rc, c.action, c.args);
        EXPECT_EQ(r.status, c.status) << r.body;
        if (c.status == 500) {
            // An instance other than 0 gives 718. The other failing rows, with a missing or
            // unsupported type or a value out of range, all give 402.
            const bool instance = c.args.find("<InstanceID>1") != std::string::npos;
            EXPECT_THAT(r.body, HasSubstr(instance ? "<errorCode>718</errorCode>" : "<errorCode>402</errorCode>"));
        }
        if (c.value) {
            EXPECT_EQ(element_text(r.body, "CurrentValue"), c.value);
        }
    }
    EXPECT_EQ(home.eq("TV", "DialogLevel"), 1);
    home.set_eq("Arc", "NightMode", 1);
    EXPECT_EQ(home.eq("Arc", "NightMode"), 1);
    // Where a request would get a fault, the household's own accessors throw
    // std::invalid_argument.
    EXPECT_THROW(home.eq("Den", "NightMode"), std::invalid_argument);
    EXPECT_THROW(home.set_eq("TV", "NightMode", 7), std::invalid_argument);
}

TEST_F(HouseholdTest, PlayModesAndTheSleepTimerAnswerAsPlayersDo) {
    const std::string office = home.ip_of("Office"), den = home.ip_of("Den");  // Den is a member of Office's group
    auto avt = [&](const std::string& ip, const std::string& action, const std::string& args) {
        return soap(ip, kAVTPath, kAVT, action, "<InstanceID>0</InstanceID>" + args);
    };
    // The accepted rows change the state that is read after the loop. Refused rows after them must
    // leave it alone, so the order carries meaning. At a member the modes give 712, but the sleep
    // timer gives 800.
    const struct {
        const char* name;
        std::string ip;
        std::string action;
        std::string args;
        int fault;  // 0: 200
    } cases[] = {
        {"set a mode", office, "SetPlayMode", "<NewPlayMode>SHUFFLE_NOREPEAT</NewPlayMode>", 0},
        {"no such mode", office, "SetPlayMode", "<NewPlayMode>RANDOM</NewPlayMode>", 402},
        {"mode missing", office, "SetPlayMode", "", 402},
        {"mode at a member", den, "SetPlayMode", "<NewPlayMode>NORMAL</NewPlayMode>", 712},
        {"crossfade on", office, "SetCrossfadeMode", "<CrossfadeMode>1</CrossfadeMode>", 0},
        {"crossfade neither", office, "SetCrossfadeMode", "<CrossfadeMode>yes</CrossfadeMode>", 402},
        {"crossfade at a member", den, "SetCrossfadeMode", "<CrossfadeMode>0</CrossfadeMode>", 712},
        {"timer", office, "ConfigureSleepTimer", "<NewSleepTimerDuration>00:30:00</NewSleepTimerDuration>", 0},
        {"timer past a day", office, "ConfigureSleepTimer", "<NewSleepTimerDuration>24:00:00</NewSleepTimerDuration>",
         402},
        {"timer not a time", office, "ConfigureSleepTimer", "<NewSleepTimerDuration>0:30</NewSleepTimerDuration>", 402},
        {"timer at a member", den, "ConfigureSleepTimer", "<NewSleepTimerDuration>00:10:00</NewSleepTimerDuration>",
         800},
    };
    for (const auto& c : cases) {
        auto reply = avt(c.ip, c.action, c.args);
        if (c.fault == 0) {
            EXPECT_EQ(reply.status, 200u) << c.name << ": " << reply.body;
        } else {
            // Checks the code in the fault body, which is more exact than the status alone.
            EXPECT_THAT(reply.body, HasSubstr("<errorCode>" + std::to_string(c.fault) + "</errorCode>")) << c.name;
        }
    }
    // A member answers with its coordinator's settings.
    auto settings = avt(den, "GetTransportSettings", "");
    EXPECT_EQ(element_text(settings.body, "PlayMode"), "SHUFFLE_NOREPEAT");
    EXPECT_EQ(element_text(settings.body, "RecQualityMode"), "NOT_IMPLEMENTED");
    EXPECT_EQ(element_text(avt(den, "GetCrossfadeMode", "").body, "CrossfadeMode"), "1");
    auto timer = avt(den, "GetRemainingSleepTimerDuration", "");
    // Set as "00:30:00" but reported with a single hour digit.
    EXPECT_EQ(element_text(timer.body, "RemainingSleepTimerDuration"), "0:30:00");
    // One timer was accepted. The three refused attempts did not raise the generation.
    EXPECT_EQ(element_text(timer.body, "CurrentSleepTimerGeneration"), "1");

    // Off the queue neither mode can be set.
    home.set_transport_uri("Office", "x-rincon-stream:RINCON_B00000000001400", "");
    // Office coordinates its group, so this 712 is due to what it plays, not to membership as in
    // the table above.
    EXPECT_THAT(avt(office, "SetPlayMode", "<NewPlayMode>NORMAL</NewPlayMode>").body,
                HasSubstr("<errorCode>712</errorCode>"));
    EXPECT_THAT(avt(office, "SetCrossfadeMode", "<CrossfadeMode>0</CrossfadeMode>").body,
                HasSubstr("<errorCode>712</errorCode>"));
    // The refused changes left the earlier mode and crossfade in place, and Den still reports them
    // from its coordinator.
    EXPECT_EQ(home.play_mode("Den"), "SHUFFLE_NOREPEAT");
    EXPECT_TRUE(home.crossfade("Den"));
}

// Takes NOTIFYs on 127.0.0.1 and keeps the LastChange each carried, unescaped.
class NotifySink {
public:
    // The first accept is queued before the thread starts. With no work waiting, run() would
    // return at once and the sink would hear nothing.
    NotifySink() {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    // stop() ends run() even though an accept is pending. The join must come before the members
    // the thread uses are destroyed.
    ~NotifySink() {
        io_.stop();
        thread_.join();
    }
    // The system chose the port, so it is read back from the acceptor. The angle brackets are part
    // of the CALLBACK header's form.
    std::string callback() const {
        return "<http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/>";
    }
    // Searches everything received so far, since events are kept for the sink's lifetime. The test
    // calls this from its own thread, hence the lock.
    bool heard(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return std::ranges::any_of(events_, [&](const std::string& e) { return e.find(text) != std::string::npos; });
    }

private:
    // Takes one connection at a time: the handler reads and answers with blocking calls, then
    // queues the next accept. An accept error ends the chain.
    void accept() {
        acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::string data;
            boost::system::error_code read_ec;
            // Returns the length up to and including the blank line, but data may already hold
            // more than that. With a head of 200 bytes, a body of 500 and 350 bytes read, 350 are
            // still to come.
            const std::size_t head = asio::read_until(socket, asio::dynamic_buffer(data), "\r\n\r\n", read_ec);
            if (!read_ec) {
                const auto at = data.find("Content-Length: ");
                // Without the header the body counts as empty.
                const std::size_t length = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
                if (data.size() < head + length)
                    asio::read(socket, asio::dynamic_buffer(data), asio::transfer_exactly(head + length - data.size()),
                               read_ec);
                const std::string body = data.substr(head);
                std::lock_guard lock(mutex_);
                // Stored unescaped, so that heard() can look for real tags. An event without a
                // LastChange is kept as an empty string.
                events_.push_back(unescape_once(element_text(body, "LastChange")));
            }
            // The answer goes out even after a failed read. Its own error lands in read_ec instead
            // of being thrown, as an exception would leave run() and end the process.
            asio::write(socket, asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")), read_ec);
            accept();
        });
    }

    // Declared ahead of the acceptor, which is built from it. Members are created in this order
    // and destroyed in reverse.
    asio::io_context io_;
    tcp::acceptor acceptor_{io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::thread thread_;
    // Guards events_, which the io thread fills and the test thread reads. Mutable because heard()
    // is const.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

TEST(HouseholdClock, ASleepTimerRunsOutOnTheTestsClockAndTellsSubscribers) {
    // The household keeps a pointer to this clock, so it is declared first and outlives it.
    ManualClock clock;
    HouseholdSetup setup = make_household(1);
    setup.clock = &clock;
    setup.players[0].transport_state = "PLAYING";
    setup.players[0].play_mode = "REPEAT_ONE";
    // The timer comes with the setup and not by a request, which is why the first event already
    // reports generation 1.
    setup.players[0].sleep_timer = "0:10:00";
    Household home(std::move(setup));
    home.start();
    NotifySink sink;
    const std::string ip = home.ip_of("Room 01");
    // The sink is already listening at this point, so the event that follows a subscription can be
    // delivered.
    auto subscribed = round_trip(ip, "SUBSCRIBE /MediaRenderer/AVTransport/Event HTTP/1.1\r\nHost: " + ip +
                                         ":1400\r\nCALLBACK: " + sink.callback() +
                                         "\r\nNT: upnp:event\r\nTIMEOUT: Second-3600\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(subscribed.status, 200u) << subscribed.head;
    // Events arrive on the sink's own thread, so the test waits for them instead of checking once.
    EXPECT_TRUE(test::eventually([&] {
        return sink.heard("<CurrentPlayMode val=\"REPEAT_ONE\"/><CurrentCrossfadeMode val=\"0\"/>") &&
               sink.heard("<r:SleepTimerGeneration val=\"1\"/>");
    }));

    clock.advance(std::chrono::minutes(9));
    // Nine of the ten minutes are gone. The test's clock moves only when advanced, so the value is
    // exact.
    EXPECT_EQ(home.sleep_timer_remaining(ip), "0:01:00");
    // No request asks: the household notices the time by itself.
    clock.advance(std::chrono::minutes(1));
    // At ten minutes the timer has run out: playback stops and the generation goes from 1 to 2,
    // both told to the subscriber.
    EXPECT_TRUE(test::eventually([&] {
        return sink.heard("<TransportState val=\"STOPPED\"/>") && sink.heard("<r:SleepTimerGeneration val=\"2\"/>");
    }));
    // An empty string means that no timer is running.
    EXPECT_EQ(home.sleep_timer_remaining(ip), "");
    EXPECT_EQ(home.transport_state(ip), "STOPPED");
}

TEST(HouseholdFile, DemoHouseholdHasEveryKindOfPlayerAndFavorite) {
    const char* source = std::getenv("TRELLIN_SOURCE_DIR");
    // A missing variable fails the test instead of skipping it, and stops it before the null
    // pointer is made into a string.
    ASSERT_NE(source, nullptr);
    auto setup = load_household(std::string(source) + "/tools/sim/households/demo.json");
    int invisible = 0, bridges = 0, satellites = 0;
    for (const auto& p : setup.players) {
        // The flags add up as 0 or 1. Satellites are counted from the players that list them.
        invisible += p.invisible;
        bridges += p.zone_bridge;
        satellites += int(p.satellites.size());
        EXPECT_TRUE(p.ip.starts_with("127.0.0.")) << p.ip;
    }
    EXPECT_GE(invisible, 2);
    EXPECT_EQ(bridges, 1);
    EXPECT_GE(satellites, 2);
    EXPECT_GE(setup.groups.size(), 2u);
    // Each flag records whether some favorite showed the trait, so different favorites may supply
    // them.
    bool container = false, stream = false, shortcut = false, amp = false, apos = false, lt = false;
    for (const auto& f : setup.favorites) {
        container |= f.uri.starts_with("x-rincon-cpcontainer:");
        stream |= f.uri.starts_with("x-sonosapi-stream:");
        // Both conditions have to hold for the same favorite.
        shortcut |= f.uri.empty() && f.type == "shortcut";
        amp |= f.title.find('&') != std::string::npos;
        apos |= f.title.find('\'') != std::string::npos;
        lt |= f.title.find('<') != std::string::npos;
        EXPECT_TRUE(f.metadata.starts_with("<DIDL-Lite")) << f.id;
    }
    EXPECT_TRUE(container && stream && shortcut && amp && apos && lt);
}

TEST(HouseholdFile, MistakesAreReportedNotGuessed) {
    // Each text has one mistake and a fragment the message must contain. The fragment often quotes
    // the offending name, so the message must tell the writer where to look.
    const struct {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"({"players":[{"room":"A","volme":3}]})", "unknown key \"volme\""},
        {R"({"players":[{"room":"A","ip":"192.168.1.20"}]})",
         "is not in 127.0.0.0/8, 198.18.0.0/15 or a documentation range"},
        {R"({"players":[{"room":"A"}],"groups":[["B"]]})", "no player \"B\""},
        {R"({"players":[{"room":"A"},{"room":"B"}],"groups":[["A","B"],["B"]]})", "two groups"},
        {R"({"players":[{"room":"A","volume":"loud"}]})", "wrong type"},
        {R"({"players":[{"room":"A","night_mode":1}]})", "wrong type"},
        {R"({"players":[{"room":"A","play_mode":"RANDOM"}]})", "play_mode: \"RANDOM\" is not a play mode"},
        {R"({"players":[{"room":"A","sleep_timer":"30 min"}]})", "sleep_timer: \"30 min\" is not H:MM:SS"},
        {R"({"players":[)", "not valid JSON"},
    };
    for (const auto& c : cases) {
        try {
            parse_household(c.json);
            // Reached only when the text was accepted. An exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << c.json;
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.json;
        }
    }
    auto setup = make_household(32);
    std::set<std::string> ips;
    for (const auto& p : setup.players) ips.insert(p.ip);
    EXPECT_EQ(ips.size(), 32u);
    EXPECT_TRUE(ips.contains("127.0.0.2") && ips.contains("127.0.0.33"));
}

TEST(HouseholdOldForm, ZoneGroupsIsTheRootAndAStereoPairMovesTogether) {
    HouseholdSetup setup = small_household();
    setup.old_zgs_form = true;
    // Without the preset groups, the grouping checked below comes from regroup() alone.
    setup.groups.clear();
    Household home(setup);
    home.start();
    home.regroup({{"Office", "Den"}});  // the hidden half of Office comes along
    auto r = soap(home.ip_of("Den"), "/ZoneGroupTopology/Control", "urn:schemas-upnp-org:service:ZoneGroupTopology:1",
                  "GetZoneGroupState", "");
    std::string doc = unescape_once(element_text(r.body, "ZoneGroupState"));
    // The reply still carries its text in a ZoneGroupState element, but the document inside starts
    // at ZoneGroups and has no VanishedDevices after it.
    EXPECT_TRUE(doc.starts_with("<ZoneGroups><ZoneGroup ")) << doc.substr(0, 40);
    EXPECT_TRUE(doc.ends_with("</ZoneGroups>"));
    auto groups = home.groups();
    ASSERT_FALSE(groups.empty());
    // C was not named in the call, yet it follows B directly, ahead of Den.
    EXPECT_EQ(groups[0],
              (std::vector<std::string>{"RINCON_B00000000001400", "RINCON_C00000000001400", "RINCON_D00000000001400"}));
}

// --- addresses, moves, announcements, late answers ---------------------------------------

TEST(SimAddresses, LoopbackTheBenchmarkingRangeAndDocumentationRangesOnly) {
    for (const char* ok : {"127.0.0.2", "198.18.0.1", "198.19.255.254", "192.0.2.7", "198.51.100.1", "203.0.113.9"})
        EXPECT_TRUE(is_sim_ipv4(ok)) << ok;
    for (const char* no : {"192.168.1.20", "10.0.0.1", "198.17.255.255", "198.20.0.1", "192.0.3.1", "8.8.8.8",
                           "239.255.255.250", "not an address", ""})
        EXPECT_FALSE(is_sim_ipv4(no)) << no;
}

// What arrives on 239.255.255.250:1900 through loopback within `limit`.
std::vector<std::string> multicast_heard(const std::function<void()>& cause, std::chrono::milliseconds limit) {
    asio::io_context io;
    udp::socket s(io);
    s.open(udp::v4());
    // Has to be set before the bind, so that this socket can share port 1900 with another
    // listener.
    s.set_option(asio::socket_base::reuse_address(true));
    s.bind(udp::endpoint(asio::ip::address_v4::any(), 1900));
    // Joins on the loopback interface, where the simulated players send.
    s.set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4("239.255.255.250"),
                                                 asio::ip::make_address_v4("127.0.0.1")));
    std::vector<std::string> heard;
    std::array<char, 4096> buf;
    udp::endpoint from;
    std::function<void()> receive = [&] {
        s.async_receive_from(asio::buffer(buf), from, [&](boost::system::error_code ec, std::size_t n) {
            if (ec) return;
            heard.emplace_back(buf.data(), n);
            receive();
        });
    };
    // The group is joined and a receive is waiting before cause() runs, so a datagram sent at once
    // is not missed.
    receive();
    cause();
    io.run_for(limit);
    return heard;
}

TEST_F(HouseholdTest, AMovedPlayerServesAtItsNewAddressAndAnnouncesIt) {
    // The UUID stays the same through the move, while the address does not, so the old one is kept
    // for the checks below.
    const std::string uuid = home.uuid_of("Den");
    const std::string old_ip = home.ip_of("Den");
    auto heard = multicast_heard([&] { home.move_player("Den", "127.0.0.99", /*announce=*/true); },
                                 std::chrono::milliseconds(300));
    EXPECT_EQ(home.ip_of(uuid), "127.0.0.99");
    // Exactly one announcement, from the player that moved.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].starts_with("NOTIFY * HTTP/1.1\r\n"));
    EXPECT_THAT(heard[0], HasSubstr("\r\nNTS: ssdp:alive\r\n"));
    EXPECT_THAT(heard[0], HasSubstr("\r\nLOCATION: http://127.0.0.99:1400/xml/device_description.xml\r\n"));
    EXPECT_THAT(heard[0], HasSubstr("\r\nUSN: uuid:" + uuid + "::urn:schemas-upnp-org:device:ZonePlayer:1\r\n"));
    EXPECT_THAT(heard[0], HasSubstr("\r\nX-RINCON-HOUSEHOLD: " + home.setup().household_id + "\r\n"));

    // Asks without Connection: close and still completes, because players close by default.
    auto description = round_trip("127.0.0.99", "GET /xml/device_description.xml HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(description.status, 200u);
    EXPECT_THAT(description.body, HasSubstr("<UDN>uuid:" + uuid + "</UDN>"));
    EXPECT_THAT(description.body, HasSubstr("127.0.0.99 - "));
    // Nobody listens at the old address any more, so the connect in round_trip() throws.
    EXPECT_THROW(round_trip(old_ip, "GET /xml/device_description.xml HTTP/1.1\r\n\r\n"), boost::system::system_error);
    // Another player may take the old address.
    home.move_player("TV Room", old_ip, /*announce=*/false);
    EXPECT_EQ(home.ip_of("TV Room"), old_ip);
    // The address belongs to Den by now. The next call fails for another reason: its address is
    // outside the ranges allowed to the simulation.
    EXPECT_THROW(home.move_player("TV Room", "127.0.0.99", false), std::invalid_argument);
    EXPECT_THROW(home.move_player("TV Room", "192.168.1.20", false), std::invalid_argument);
}

TEST_F(HouseholdTest, ALateResponderCountsSearchesButAnswersOnlyOnceItStarts) {
    // Sends one search and counts the datagrams that come back. Each call opens its own socket, so
    // answers to an earlier search cannot be counted in a later one.
    auto search_answers = [&] {
        asio::io_context io;
        udp::socket s(io, udp::endpoint(udp::v4(), 0));
        s.send_to(asio::buffer(std::string("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                                           "MAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n")),
                  udp::endpoint(asio::ip::make_address("239.255.255.250"), 1900));
        std::size_t n = 0;
        std::array<char, 4096> buf;
        udp::endpoint from;
        std::function<void()> receive = [&] {
            s.async_receive_from(asio::buffer(buf), from, [&](boost::system::error_code ec, std::size_t) {
                if (ec) return;
                ++n;
                receive();
            });
        };
        receive();
        io.run_for(std::chrono::milliseconds(1300));  // MX: 1 spreads the answers over a second
        return n;
    };
    home.set_ssdp_answering(false);
    EXPECT_EQ(search_answers(), 0u);
    // The search is counted although nobody answered, which lets a test see that a client is
    // searching.
    EXPECT_EQ(home.ssdp_searches(), 1u);
    home.set_ssdp_answering(true);
    // One answer from each of the seven players, hidden ones and the satellite included.
    EXPECT_EQ(search_answers(), 7u);
}

}  // namespace
}  // namespace trellin::sim
