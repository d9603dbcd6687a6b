// The simulated household must answer like real players: these checks hold it
// to the shapes of the recorded replies in tests/fixtures.
#include "sim/household.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <expat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace trellin::sim {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kAVT = "urn:schemas-upnp-org:service:AVTransport:1";
constexpr const char* kAVTPath = "/MediaRenderer/AVTransport/Control";

struct Reply {
    unsigned status = 0;
    std::string head;
    std::string body;
    bool complete = false;
};

// Writes one request, reads until the player closes the connection.
Reply round_trip(const std::string& ip, const std::string& request, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address(ip), 1400));
    asio::write(socket, asio::buffer(request));
    std::string data;
    std::array<char, 8192> buf;
    bool done = false;
    std::function<void()> read_more = [&] {
        socket.async_read_some(asio::buffer(buf), [&](boost::system::error_code ec, std::size_t n) {
            data.append(buf.data(), n);
            if (ec) done = true;
            else read_more();
        });
    };
    read_more();
    io.run_for(limit);
    Reply r;
    r.complete = done;
    auto split = data.find("\r\n\r\n");
    r.head = data.substr(0, split);
    if (split != std::string::npos) r.body = data.substr(split + 4);
    if (data.size() > 12) r.status = unsigned(std::atoi(data.substr(9, 3).c_str()));
    return r;
}

std::string envelope(const std::string& service, const std::string& action, const std::string& args) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" + action + " xmlns:u=\"" +
           service + "\">" + args + "</u:" + action + "></s:Body></s:Envelope>";
}

Reply soap(const std::string& ip, const std::string& path, const std::string& service, const std::string& action,
           const std::string& args) {
    std::string body = envelope(service, action, args);
    std::string req = "POST " + path + " HTTP/1.1\r\nHost: " + ip + ":1400\r\n" +
                      "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" + service + "#" + action +
                      "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return round_trip(ip, req);
}

Reply get(const std::string& ip, const std::string& path) {
    return round_trip(ip, "GET " + path + " HTTP/1.1\r\nHost: " + ip + ":1400\r\nConnection: close\r\n\r\n");
}

// Text of the first <name>...</name>, as it stands.
std::string element_text(const std::string& xml, const std::string& name) {
    auto open = xml.find("<" + name + ">");
    if (open == std::string::npos) return {};
    open += name.size() + 2;
    return xml.substr(open, xml.find("</" + name + ">", open) - open);
}

// One level of XML unescaping, through a real parser.
std::string unescape_once(const std::string& text) {
    std::string doc = "<x>" + text + "</x>", out;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &out);
    XML_SetCharacterDataHandler(p, [](void* d, const XML_Char* s, int n) { static_cast<std::string*>(d)->append(s, n); });
    auto ok = XML_Parse(p, doc.data(), int(doc.size()), 1);
    XML_ParserFree(p);
    EXPECT_EQ(ok, XML_STATUS_OK) << text.substr(0, 200);
    return out;
}

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    int depth;
};

std::vector<Element> elements(const std::string& doc) {
    struct Ctx { std::vector<Element> out; int depth = 0; } ctx;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &ctx);
    XML_SetElementHandler(
        p,
        [](void* d, const XML_Char* name, const XML_Char** atts) {
            auto& c = *static_cast<Ctx*>(d);
            Element e{name, {}, ++c.depth};
            for (int i = 0; atts[i]; i += 2) e.attributes[atts[i]] = atts[i + 1];
            c.out.push_back(std::move(e));
        },
        [](void* d, const XML_Char*) { --static_cast<Ctx*>(d)->depth; });
    auto ok = XML_Parse(p, doc.data(), int(doc.size()), 1);
    XML_ParserFree(p);
    EXPECT_EQ(ok, XML_STATUS_OK);
    return ctx.out;
}

HouseholdSpec small_household() {
    HouseholdSpec spec;
    auto player = [&](std::string uuid, std::string room) {
        PlayerSpec p;
        p.uuid = std::move(uuid);
        p.room = std::move(room);
        spec.players.push_back(p);
        return &spec.players.back();
    };
    player("RINCON_A00000000001400", "Kids & Guests");
    player("RINCON_B00000000001400", "Office");
    player("RINCON_C00000000001400", "Office")->invisible = true;
    player("RINCON_D00000000001400", "Den");
    player("RINCON_E00000000001400", "BRIDGE")->zone_bridge = true;
    spec.players.back().invisible = true;
    spec.players.back().model = "Sonos BRIDGE";
    spec.players.back().model_number = "ZB100";
    player("RINCON_F00000000001400", "TV Room")->satellites = {"RINCON_G00000000001400"};
    player("RINCON_G00000000001400", "Sub")->model = "Sonos Sub";
    spec.groups = {{"RINCON_B00000000001400", {"RINCON_C00000000001400", "RINCON_B00000000001400", "RINCON_D00000000001400"}}};
    spec.favorites = {
        {"FV:2/1", "Rock & Roll", "x-rincon-cpcontainer:abc?sid=9&flags=8300",
         "<DIDL-Lite><item id=\"x\"><dc:title>Rock &amp; Roll</dc:title></item></DIDL-Lite>"},
        {"FV:2/2", "Morning Show", "", "<DIDL-Lite></DIDL-Lite>", "shortcut"},
    };
    return spec;
}

class HouseholdTest : public ::testing::Test {
protected:
    void SetUp() override { home.start(); }
    Household home{small_household()};
};

TEST_F(HouseholdTest, EveryOnlinePlayerAnswersSsdpFromItsOwnAddress) {
    home.set_offline("Den", true);
    asio::io_context io;
    udp::socket s(io, udp::endpoint(udp::v4(), 0));
    const std::string search =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
        "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
    s.send_to(asio::buffer(search), udp::endpoint(asio::ip::make_address("239.255.255.250"), 1900));
    std::map<std::string, std::string> answers;  // sender -> datagram
    std::array<char, 4096> buf;
    udp::endpoint from;
    std::function<void()> receive = [&] {
        s.async_receive_from(asio::buffer(buf), from, [&](boost::system::error_code ec, std::size_t n) {
            if (ec) return;
            answers[from.address().to_string()] = std::string(buf.data(), n);
            receive();
        });
    };
    receive();
    io.run_for(std::chrono::milliseconds(800));

    EXPECT_EQ(home.ssdp_searches(), 1u);
    ASSERT_EQ(answers.size(), 6u);  // 7 players, one offline; invisible ones answer too
    EXPECT_FALSE(answers.contains(home.ip_of("Den")));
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
    EXPECT_THAT(r.body, HasSubstr("<friendlyName>" + home.ip_of("Kids & Guests") + " - Sonos One</friendlyName>"));
    EXPECT_THAT(r.body, HasSubstr("<roomName>Kids &amp; Guests</roomName>"));
    EXPECT_THAT(r.body, HasSubstr("<UDN>uuid:RINCON_A00000000001400</UDN>"));
    EXPECT_THAT(r.body, HasSubstr("<UDN>uuid:RINCON_A00000000001400_MR</UDN>"));
    EXPECT_THAT(r.body, HasSubstr("<controlURL>/MediaRenderer/AVTransport/Control</controlURL>"));

    auto bridge = get(home.ip_of("BRIDGE"), "/xml/device_description.xml");
    EXPECT_THAT(bridge.body, HasSubstr("<modelNumber>ZB100</modelNumber>"));
    EXPECT_THAT(bridge.body, Not(HasSubstr("MediaRenderer")));
}

TEST_F(HouseholdTest, ZoneGroupStateIsEscapedOnceWithInvisibleMembersAndSatellites) {
    auto r = soap(home.ip_of("Den"), "/ZoneGroupTopology/Control", "urn:schemas-upnp-org:service:ZoneGroupTopology:1",
                  "GetZoneGroupState", "");
    ASSERT_EQ(r.status, 200u);
    EXPECT_TRUE(r.body.starts_with("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                   "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                                   "<u:GetZoneGroupStateResponse xmlns:u=\"urn:schemas-upnp-org:service:ZoneGroupTopology:1\">"
                                   "<ZoneGroupState>&lt;ZoneGroupState&gt;&lt;ZoneGroups&gt;"));
    EXPECT_THAT(r.body, HasSubstr("ZoneName=&quot;Kids &amp;amp; Guests&quot;"));
    std::string doc = unescape_once(element_text(r.body, "ZoneGroupState"));
    auto all = elements(doc);
    std::vector<Element> groups, members, satellites;
    for (auto& e : all) {
        if (e.name == "ZoneGroup") groups.push_back(e);
        if (e.name == "ZoneGroupMember") members.push_back(e);
        if (e.name == "Satellite") satellites.push_back(e);
    }
    // Office pair + Den; Kids; BRIDGE; TV Room (its sub is a satellite).
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].attributes["Coordinator"], "RINCON_B00000000001400");
    ASSERT_EQ(members.size(), 6u);
    EXPECT_EQ(members[0].attributes["UUID"], "RINCON_C00000000001400");  // listed before its coordinator
    EXPECT_EQ(members[0].attributes["Invisible"], "1");
    EXPECT_EQ(members[1].attributes.count("Invisible"), 0u);
    EXPECT_EQ(members[0].attributes["Location"], "http://" + home.ip_of("RINCON_C00000000001400") + ":1400/xml/device_description.xml");
    EXPECT_EQ(members[3].attributes["ZoneName"], "Kids & Guests");
    EXPECT_EQ(members[4].attributes["IsZoneBridge"], "1");
    EXPECT_EQ(members[4].attributes["Invisible"], "1");
    ASSERT_EQ(satellites.size(), 1u);
    EXPECT_EQ(satellites[0].attributes["UUID"], "RINCON_G00000000001400");
    EXPECT_EQ(satellites[0].attributes["Invisible"], "1");
    EXPECT_EQ(satellites[0].depth, members[5].depth + 1);
    EXPECT_TRUE(doc.ends_with("</ZoneGroups><VanishedDevices></VanishedDevices></ZoneGroupState>"));
}

TEST_F(HouseholdTest, BrowseResultEscapesTitlesOnceMoreInsideResMD) {
    auto r = soap(home.ip_of("Den"), "/MediaServer/ContentDirectory/Control", "urn:schemas-upnp-org:service:ContentDirectory:1",
                  "Browse",
                  "<ObjectID>FV:2</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
                  "<StartingIndex>0</StartingIndex><RequestedCount>100</RequestedCount><SortCriteria></SortCriteria>");
    ASSERT_EQ(r.status, 200u);
    const std::string result = element_text(r.body, "Result");
    EXPECT_THAT(result, HasSubstr("&lt;dc:title&gt;Rock &amp;amp; Roll&lt;/dc:title&gt;"));
    EXPECT_THAT(result, HasSubstr("&amp;lt;dc:title&amp;gt;Rock &amp;amp;amp; Roll&amp;lt;/dc:title&amp;gt;"));
    EXPECT_THAT(result, HasSubstr("&lt;res&gt;&lt;/res&gt;&lt;r:type&gt;shortcut&lt;/r:type&gt;"));
    EXPECT_THAT(result, HasSubstr("sid=9&amp;amp;flags=8300&lt;/res&gt;"));
    EXPECT_THAT(result, HasSubstr("object.itemobject.item.sonos-favorite"));
    EXPECT_EQ(element_text(r.body, "NumberReturned"), "2");
    EXPECT_EQ(element_text(r.body, "TotalMatches"), "2");
    EXPECT_FALSE(element_text(r.body, "UpdateID").empty());
}

TEST_F(HouseholdTest, FaultsComeAsHttp500WithOnlyAnErrorCode) {
    home.fail_next("Office", "Play", 1, 701);
    auto r = soap(home.ip_of("Office"), kAVTPath, kAVT, "Play", "<InstanceID>0</InstanceID><Speed>1</Speed>");
    EXPECT_EQ(r.status, 500u);
    EXPECT_EQ(r.body,
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault><faultcode>s:Client</faultcode>"
              "<faultstring>UPnPError</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
              "<errorCode>701</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>");
    EXPECT_EQ(home.transport_state("Office"), "STOPPED");
    // Only once; then the command works.
    EXPECT_EQ(soap(home.ip_of("Office"), kAVTPath, kAVT, "Play", "<InstanceID>0</InstanceID><Speed>1</Speed>").status, 200u);
    EXPECT_EQ(home.transport_state("Den"), "PLAYING");  // Den follows its coordinator
    // A group member is not the place for transport commands.
    auto member = soap(home.ip_of("Den"), kAVTPath, kAVT, "Pause", "<InstanceID>0</InstanceID>");
    EXPECT_EQ(member.status, 500u);
    EXPECT_THAT(member.body, HasSubstr("<errorCode>800</errorCode>"));
}

TEST_F(HouseholdTest, UpnpTurnedOffRefusesEveryRequestButStillAnswersSsdp) {
    home.set_upnp_enabled("Den", false);
    EXPECT_EQ(get(home.ip_of("Den"), "/xml/device_description.xml").status, 403u);
    EXPECT_EQ(soap(home.ip_of("Den"), "/MediaRenderer/RenderingControl/Control",
                   "urn:schemas-upnp-org:service:RenderingControl:1", "GetVolume",
                   "<InstanceID>0</InstanceID><Channel>Master</Channel>").status,
              403u);
}

TEST_F(HouseholdTest, RegroupShowsInTheNextZoneGroupState) {
    home.regroup({{"Den", "Kids & Guests"}});
    auto r = soap(home.ip_of("Office"), "/ZoneGroupTopology/Control", "urn:schemas-upnp-org:service:ZoneGroupTopology:1",
                  "GetZoneGroupState", "");
    auto all = elements(unescape_once(element_text(r.body, "ZoneGroupState")));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[2].name, "ZoneGroup");
    EXPECT_EQ(all[2].attributes["Coordinator"], "RINCON_D00000000001400");
    EXPECT_EQ(all[3].attributes["UUID"], "RINCON_D00000000001400");
    EXPECT_EQ(all[4].attributes["UUID"], "RINCON_A00000000001400");
    EXPECT_EQ(home.coordinator_of("Kids & Guests"), "RINCON_D00000000001400");
}

TEST_F(HouseholdTest, LogKeepsEveryRequestAsReceived) {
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
    ASSERT_GE(log[0].headers.size(), 4u);
    EXPECT_EQ(log[0].headers[1].first, "Content-Type");
    EXPECT_EQ(log[0].headers[1].second, "text/xml; charset=\"utf-8\"");
    EXPECT_EQ(log[0].headers[2].first, "SOAPAction");
    EXPECT_THAT(log[0].body, HasSubstr("<CurrentURI>x-sonosapi-stream:s1?sid=254&amp;flags=32</CurrentURI>"));
    ASSERT_EQ(log[0].arguments.size(), 3u);
    EXPECT_EQ(log[0].arguments[2].second, "<DIDL-Lite>Rock &amp; Roll</DIDL-Lite>");
    EXPECT_EQ(home.transport_uri("Den"), "x-sonosapi-stream:s1?sid=254&flags=32");
    EXPECT_EQ(home.transport_metadata("Office"), "<DIDL-Lite>Rock &amp; Roll</DIDL-Lite>");
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_TRUE(log[1].action.empty());
    EXPECT_NE(log[0].connection, log[1].connection);
    EXPECT_EQ(home.count("Office", "SetAVTransportURI"), 1u);
}

}  // namespace
}  // namespace trellin::sim
