/*
 * Builds the XML that a simulated player serves by appending text to one string, with no document
 * tree behind it. element() and attribute() write single name and value pairs, while the service
 * lists are spliced in as ready markup. device_description() works from one PlayerSetup,
 * zone_group_state() walks group views and nests satellites in their members, and the favorites
 * functions write DIDL-Lite in which each item's metadata is DIDL-Lite again, held as text.
 * Nothing is kept between calls, so equal arguments give equal text. The group state and favorites
 * still need one more level of escaping before they go into a SOAP body.
 */
#include "sim/documents.h"

#include "sim/xml_text.h"

namespace trellin::sim {
namespace {

std::string location_of(const PlayerSetup& p) { return "http://" + p.ip + ":1400/xml/device_description.xml"; }

// Serial numbers look like MAC addresses; take them from the uuid's hex part.
std::string serial_of(const PlayerSetup& p) {
    // Skips the 7 characters of "RINCON_" and takes 12 hex digits, hence the minimum of 19. A
    // shorter uuid falls back to zeros, so substr never starts past the end.
    std::string hex = p.uuid.size() >= 19 ? p.uuid.substr(7, 12) : std::string(12, '0');
    std::string out;
    // Steps by two because hex holds exactly 12 characters: "000E58A1B2C3" becomes
    // "00-0E-58-A1-B2-C3", and the suffix below makes it "00-0E-58-A1-B2-C3:1".
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i) out += '-';
        out += hex.substr(i, 2);
    }
    return out + ":1";
}

// Left out for zone bridges. Like the next two lists it holds bare service entries, because
// device_description() joins several of them inside a single serviceList element.
constexpr std::string_view kRootServices = R"(      <service>
        <serviceType>urn:schemas-upnp-org:service:AlarmClock:1</serviceType>
        <serviceId>urn:upnp-org:serviceId:AlarmClock</serviceId>
        <controlURL>/AlarmClock/Control</controlURL>
        <eventSubURL>/AlarmClock/Event</eventSubURL>
        <SCPDURL>/xml/AlarmClock1.xml</SCPDURL>
      </service>
      <service>
        <serviceType>urn:schemas-upnp-org:service:MusicServices:1</serviceType>
        <serviceId>urn:upnp-org:serviceId:MusicServices</serviceId>
        <controlURL>/MusicServices/Control</controlURL>
        <eventSubURL>/MusicServices/Event</eventSubURL>
        <SCPDURL>/xml/MusicServices1.xml</SCPDURL>
      </service>
)";

// Listed for every player, bridges included.
constexpr std::string_view kCommonServices = R"(      <service>
        <serviceType>urn:schemas-upnp-org:service:DeviceProperties:1</serviceType>
        <serviceId>urn:upnp-org:serviceId:DeviceProperties</serviceId>
        <controlURL>/DeviceProperties/Control</controlURL>
        <eventSubURL>/DeviceProperties/Event</eventSubURL>
        <SCPDURL>/xml/DeviceProperties1.xml</SCPDURL>
      </service>
      <service>
        <serviceType>urn:schemas-upnp-org:service:SystemProperties:1</serviceType>
        <serviceId>urn:upnp-org:serviceId:SystemProperties</serviceId>
        <controlURL>/SystemProperties/Control</controlURL>
        <eventSubURL>/SystemProperties/Event</eventSubURL>
        <SCPDURL>/xml/SystemProperties1.xml</SCPDURL>
      </service>
      <service>
        <serviceType>urn:schemas-upnp-org:service:ZoneGroupTopology:1</serviceType>
        <serviceId>urn:upnp-org:serviceId:ZoneGroupTopology</serviceId>
        <controlURL>/ZoneGroupTopology/Control</controlURL>
        <eventSubURL>/ZoneGroupTopology/Event</eventSubURL>
        <SCPDURL>/xml/ZoneGroupTopology1.xml</SCPDURL>
      </service>
      <service>
        <serviceType>urn:schemas-upnp-org:service:GroupManagement:1</serviceType>
        <serviceId>urn:upnp-org:serviceId:GroupManagement</serviceId>
        <controlURL>/GroupManagement/Control</controlURL>
        <eventSubURL>/GroupManagement/Event</eventSubURL>
        <SCPDURL>/xml/GroupManagement1.xml</SCPDURL>
      </service>
)";

// After the common services, as a Playbar lists it (tests/fixtures).
constexpr std::string_view kHtControlService = R"(      <service>
        <serviceType>urn:schemas-upnp-org:service:HTControl:1</serviceType>
        <serviceId>urn:upnp-org:serviceId:HTControl</serviceId>
        <controlURL>/HTControl/Control</controlURL>
        <eventSubURL>/HTControl/Event</eventSubURL>
        <SCPDURL>/xml/HTControl1.xml</SCPDURL>
      </service>
)";

// Unlike the root lists, this one and the renderer's carry their own serviceList element, since
// each is the whole list of its embedded device.
constexpr std::string_view kMediaServerServices = R"(          <serviceList>
            <service>
              <serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>
              <serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId>
              <controlURL>/MediaServer/ContentDirectory/Control</controlURL>
              <eventSubURL>/MediaServer/ContentDirectory/Event</eventSubURL>
              <SCPDURL>/xml/ContentDirectory1.xml</SCPDURL>
            </service>
            <service>
              <serviceType>urn:schemas-upnp-org:service:ConnectionManager:1</serviceType>
              <serviceId>urn:upnp-org:serviceId:ConnectionManager</serviceId>
              <controlURL>/MediaServer/ConnectionManager/Control</controlURL>
              <eventSubURL>/MediaServer/ConnectionManager/Event</eventSubURL>
              <SCPDURL>/xml/ConnectionManager1.xml</SCPDURL>
            </service>
          </serviceList>
)";

// Two services here do not follow the common pattern: Queue has a different URN domain, and
// ConnectionManager also appears under the media server, told apart only by its URL prefix.
constexpr std::string_view kMediaRendererServices = R"(          <serviceList>
            <service>
              <serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>
              <serviceId>urn:upnp-org:serviceId:RenderingControl</serviceId>
              <controlURL>/MediaRenderer/RenderingControl/Control</controlURL>
              <eventSubURL>/MediaRenderer/RenderingControl/Event</eventSubURL>
              <SCPDURL>/xml/RenderingControl1.xml</SCPDURL>
            </service>
            <service>
              <serviceType>urn:schemas-upnp-org:service:ConnectionManager:1</serviceType>
              <serviceId>urn:upnp-org:serviceId:ConnectionManager</serviceId>
              <controlURL>/MediaRenderer/ConnectionManager/Control</controlURL>
              <eventSubURL>/MediaRenderer/ConnectionManager/Event</eventSubURL>
              <SCPDURL>/xml/ConnectionManager1.xml</SCPDURL>
            </service>
            <service>
              <serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>
              <serviceId>urn:upnp-org:serviceId:AVTransport</serviceId>
              <controlURL>/MediaRenderer/AVTransport/Control</controlURL>
              <eventSubURL>/MediaRenderer/AVTransport/Event</eventSubURL>
              <SCPDURL>/xml/AVTransport1.xml</SCPDURL>
            </service>
            <service>
              <serviceType>urn:schemas-sonos-com:service:Queue:1</serviceType>
              <serviceId>urn:sonos-com:serviceId:Queue</serviceId>
              <controlURL>/MediaRenderer/Queue/Control</controlURL>
              <eventSubURL>/MediaRenderer/Queue/Event</eventSubURL>
              <SCPDURL>/xml/Queue1.xml</SCPDURL>
            </service>
            <service>
              <serviceType>urn:schemas-upnp-org:service:GroupRenderingControl:1</serviceType>
              <serviceId>urn:upnp-org:serviceId:GroupRenderingControl</serviceId>
              <controlURL>/MediaRenderer/GroupRenderingControl/Control</controlURL>
              <eventSubURL>/MediaRenderer/GroupRenderingControl/Event</eventSubURL>
              <SCPDURL>/xml/GroupRenderingControl1.xml</SCPDURL>
            </service>
          </serviceList>
)";

// Writes one element on a line of its own. The indent only affects layout and is copied as given.
void element(std::string& out, std::string_view indent, std::string_view name, std::string_view value) {
    out += indent;
    append_element(out, name, value);
    out += '\n';
}

// Starts with a space, so calls can follow "<Name" or one another directly; the caller closes the
// tag. The value is escaped but the name is not, so names must be plain literals.
void attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_xml_escaped(out, value);
    out += '"';
}

// Returns the part before the first colon, or an empty view if there is none. The result points
// into the argument, so that string must outlive it. Case is kept, which makes the comparisons by
// callers case-sensitive.
std::string_view uri_scheme(std::string_view uri) {
    auto colon = uri.find(':');
    return colon == std::string_view::npos ? std::string_view{} : uri.substr(0, colon);
}

// Channel of each satellite in a home-theatre set: the sub takes SW, the
// others alternate between the rear left and right.
std::string satellite_channel(const PlayerSetup& sat, std::size_t& rears) {
    // A sub returns before rears is advanced, so it does not disturb the alternation: rear, sub,
    // rear gives LR, SW, RR. The caller must keep one counter for the whole set and start it at
    // zero.
    if (sat.model.find("Sub") != std::string::npos) return "SW";
    return (rears++ % 2 == 0) ? "LR" : "RR";
}

// Leading attributes shared by ZoneGroupMember and Satellite. The zone name is passed apart from
// the player because a satellite without a room shows its parent's. Channel maps are written
// between these and member_tail_attributes().
void member_attributes(std::string& out, const PlayerSetup& p, std::string_view zone_name) {
    attribute(out, "UUID", p.uuid);
    attribute(out, "Location", location_of(p));
    attribute(out, "ZoneName", zone_name);
    attribute(out, "Icon", p.zone_bridge ? "x-rincon-roomicon:bridge" : "x-rincon-roomicon:living");
    attribute(out, "Configuration", "1");
    // Both flags are written only when true; an ordinary visible player has neither attribute
    // rather than a "0".
    if (p.invisible) attribute(out, "Invisible", "1");
    if (p.zone_bridge) attribute(out, "IsZoneBridge", "1");
    attribute(out, "SoftwareVersion", kSoftwareVersion);
    attribute(out, "SWGen", "2");
    attribute(out, "MinCompatibleVersion", "78.0-00000");
    attribute(out, "LegacyCompatibleVersion", "58.0-00000");
}

// Trailing attributes, the same for each player apart from the boot sequence.
void member_tail_attributes(std::string& out, unsigned bootseq) {
    attribute(out, "BootSeq", std::to_string(bootseq));
    attribute(out, "TVConfigurationError", "0");
    attribute(out, "HdmiCecAvailable", "0");
    attribute(out, "WirelessMode", "0");
    attribute(out, "WirelessLeafOnly", "0");
    attribute(out, "ChannelFreq", "2437");
    attribute(out, "BehindWifiExtender", "0");
    attribute(out, "WifiEnabled", "1");
    attribute(out, "EthLink", "1");
    attribute(out, "Orientation", "0");
    attribute(out, "RoomCalibrationState", "4");
    attribute(out, "SecureRegState", "3");
    attribute(out, "VoiceConfigState", "0");
    attribute(out, "MicEnabled", "0");
    attribute(out, "AirPlayEnabled", "1");
    attribute(out, "IdleState", "1");
    attribute(out, "MoreInfo", "");
    attribute(out, "SSLPort", "1443");
    attribute(out, "HHSSLPort", "1843");
}

}  // namespace

std::string server_string(const PlayerSetup& p) {
    // The prefix tests are exclusive and case-sensitive, and a number that matches neither, such
    // as "ZP90", passes through unchanged.
    std::string code = p.model_number;
    if (code.starts_with("S"))
        code = "ZP" + code;  // S13 -> ZPS13
    else if (code.starts_with("ZB"))
        code = "BR" + code.substr(2);  // ZB100 -> BR100
    return "Linux UPnP/1.0 Sonos/" + std::string(kSoftwareVersion) + " (" + code + ")";
}

// Writes the root device first, then the media server and renderer nested in its deviceList. The
// three share model data and differ in device type, friendly name, UDN and services.
std::string device_description(const PlayerSetup& p) {
    const std::string model_full = p.model;
    std::string out;
    // Only a size hint to avoid repeated reallocation; longer output still grows the string.
    out.reserve(9000);
    out +=
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
        "  <specVersion>\n    <major>1</major>\n    <minor>0</minor>\n  </specVersion>\n"
        "  <device>\n";
    // The indent for children of the root device; the embedded devices use a deeper one further
    // down.
    const std::string_view in = "    ";
    element(out, in, "deviceType", "urn:schemas-upnp-org:device:ZonePlayer:1");
    element(out, in, "friendlyName", p.ip + " - " + model_full);
    element(out, in, "manufacturer", "Sonos, Inc.");
    element(out, in, "manufacturerURL", "http://www.sonos.com");
    element(out, in, "modelNumber", p.model_number);
    element(out, in, "modelDescription", model_full);
    element(out, in, "modelName", model_full);
    element(out, in, "modelURL", "http://www.sonos.com/products/zoneplayers/" + p.model_number);
    element(out, in, "softwareVersion", kSoftwareVersion);
    element(out, in, "swGen", "2");
    element(out, in, "hardwareVersion", "1.20.1.6-2.1");
    element(out, in, "serialNum", serial_of(p));
    // The bare uuid identifies the root device. The embedded devices add "_MS" and "_MR", which
    // keeps the three UDNs distinct.
    element(out, in, "UDN", "uuid:" + p.uuid);
    // This fragment is literal markup that bypasses element(), so the model number has to be
    // escaped by hand here.
    out +=
        "    <iconList>\n      <icon>\n        <id>0</id>\n        <mimetype>image/png</mimetype>\n"
        "        <width>48</width>\n        <height>48</height>\n        <depth>24</depth>\n"
        "        <url>/img/icon-" +
        xml_escape(p.model_number) + ".png</url>\n      </icon>\n    </iconList>\n";
    element(out, in, "minCompatibleVersion", "78.0-00000");
    element(out, in, "legacyCompatibleVersion", "58.0-00000");
    element(out, in, "apiVersion", "1.40.1");
    element(out, in, "minApiVersion", "1.1.0");
    element(out, in, "displayVersion", "16.3");
    element(out, in, "extraVersion", "");
    element(out, in, "roomName", p.room);
    // Drops the six characters of "Sonos " when the model starts with them, so "Sonos One" is
    // displayed as "One"; other names are kept whole.
    element(out, in, "displayName", model_full.starts_with("Sonos ") ? model_full.substr(6) : model_full);
    element(out, in, "zoneType", p.zone_bridge ? "4" : "11");
    element(out, in, "feature1", "0x00000000");
    element(out, in, "feature2", "0x00403332");
    element(out, in, "feature3", "0x0001302e");
    element(out, in, "variant", "0");
    element(out, in, "internalSpeakerSize", p.zone_bridge ? "-1" : "3");
    element(out, in, "memory", "1024");
    element(out, in, "flash", "512");
    out += "    <serviceList>\n";
    // A bridge gets the common services alone, and further down an empty deviceList, because it
    // has neither server nor renderer.
    if (!p.zone_bridge) out += kRootServices;
    out += kCommonServices;
    // A bridge never lists this service, even if its setup has ht_control on.
    if (p.ht_control && !p.zone_bridge) out += kHtControlService;
    out += "    </serviceList>\n    <deviceList>\n";
    if (!p.zone_bridge) {
        const std::string_view din = "          ";
        out += "      <device>\n";
        element(out, din, "deviceType", "urn:schemas-upnp-org:device:MediaServer:1");
        element(out, din, "friendlyName", p.ip + " - " + model_full + " Media Server");
        element(out, din, "manufacturer", "Sonos, Inc.");
        element(out, din, "manufacturerURL", "http://www.sonos.com");
        element(out, din, "modelNumber", p.model_number);
        element(out, din, "modelDescription", model_full + " Media Server");
        element(out, din, "modelName", model_full);
        element(out, din, "modelURL", "http://www.sonos.com/products/zoneplayers/" + p.model_number);
        element(out, din, "UDN", "uuid:" + p.uuid + "_MS");
        out += kMediaServerServices;
        out += "      </device>\n      <device>\n";
        element(out, din, "deviceType", "urn:schemas-upnp-org:device:MediaRenderer:1");
        // The renderer is named after its room, whereas the root and media server names start with
        // the IP address.
        element(out, din, "friendlyName", p.room + " - " + model_full + " Media Renderer");
        element(out, din, "manufacturer", "Sonos, Inc.");
        element(out, din, "manufacturerURL", "http://www.sonos.com");
        element(out, din, "modelNumber", p.model_number);
        element(out, din, "modelDescription", model_full + " Media Renderer");
        element(out, din, "modelName", model_full);
        element(out, din, "modelURL", "http://www.sonos.com/products/zoneplayers/" + p.model_number);
        element(out, din, "UDN", "uuid:" + p.uuid + "_MR");
        out += kMediaRendererServices;
        out += "      </device>\n";
    }
    out += "    </deviceList>\n  </device>\n</root>\n";
    return out;
}

// Writes each group with its members in the order given. Member and satellite pointers are
// dereferenced unchecked and must not be null; only the coordinator may be. The old form lacks the
// outer ZoneGroupState element and the VanishedDevices entry.
std::string zone_group_state(const std::vector<ZoneGroupView>& groups, bool old_form) {
    std::string out;
    // A guess of 1400 characters for each of four members per group, plus the wrapper: two groups
    // reserve 11328. Larger groups simply grow the string.
    out.reserve(1400 * 4 * groups.size() + 128);
    out += old_form ? "<ZoneGroups>" : "<ZoneGroupState><ZoneGroups>";
    // Counts up across members and satellites in document order and restarts with every call.
    // Repeated calls with the same groups therefore match, but inserting a player shifts the
    // numbers of those after it.
    unsigned bootseq = 40;
    for (const auto& g : groups) {
        out += "<ZoneGroup";
        // A group without a coordinator still gets the attribute, with an empty value.
        attribute(out, "Coordinator", g.coordinator ? g.coordinator->uuid : std::string());
        attribute(out, "ID", g.id);
        out += '>';
        // A stereo pair: an invisible (non-bridge) member sharing its room with
        // a visible one; both carry the channel map.
        for (std::size_t i = 0; i < g.members.size(); ++i) {
            const PlayerSetup& m = *g.members[i];
            std::string channel_map;
            for (const PlayerSetup* other : g.members) {
                // A partner must be another player in the same room, and neither side may be a
                // bridge, since a bridge can be invisible without being half of a pair.
                if (other == &m || other->room != m.room || other->zone_bridge || m.zone_bridge) continue;
                // Exactly one of the two must be invisible; two visible players that share a room
                // are not a pair.
                if (other->invisible == m.invisible) continue;
                // The visible player is always the left one, whichever side is being written. With
                // visible A and invisible B, both members carry "A:LF,LF;B:RF,RF".
                const PlayerSetup& left = m.invisible ? *other : m;
                const PlayerSetup& right = m.invisible ? m : *other;
                channel_map = left.uuid + ":LF,LF;" + right.uuid + ":RF,RF";
                // The first match wins, so a map never names more than two players.
                break;
            }
            // The satellites list may be shorter than members; a missing entry counts as no
            // satellites. The conditional yields a temporary, and binding it to a const reference
            // keeps it alive for this iteration.
            const auto& sats = i < g.satellites.size() ? g.satellites[i] : std::vector<const PlayerSetup*>{};
            std::string ht_map;
            std::vector<std::string> sat_channels;
            if (!sats.empty()) {
                std::size_t rears = 0;
                // The member takes both front channels and each satellite adds one entry. Member M
                // with a sub S and rears A and B gives "M:LF,RF;S:SW;A:LR;B:RR".
                ht_map = m.uuid + ":LF,RF";
                for (const PlayerSetup* s : sats) {
                    // Channels are stored because the satellites are written later. Calling
                    // satellite_channel() again there would advance the counter and swap the
                    // rears.
                    sat_channels.push_back(satellite_channel(*s, rears));
                    ht_map += ";" + s->uuid + ":" + sat_channels.back();
                }
            }
            out += "<ZoneGroupMember";
            member_attributes(out, m, m.room);
            if (!channel_map.empty()) attribute(out, "ChannelMapSet", channel_map);
            if (!ht_map.empty()) attribute(out, "HTSatChanMapSet", ht_map);
            member_tail_attributes(out, bootseq++);
            // Without satellites the element closes itself; otherwise it stays open to hold the
            // Satellite elements and needs the end tag after the loop.
            if (sats.empty()) {
                out += "/>";
                continue;
            }
            out += '>';
            for (std::size_t k = 0; k < sats.size(); ++k) {
                const PlayerSetup& s = *sats[k];
                // Works on a copy because the setup is shared and const.
                PlayerSetup hidden = s;  // satellites are always invisible
                hidden.invisible = true;
                out += "<Satellite";
                // Uses the parent's room when the satellite has none of its own.
                member_attributes(out, hidden, s.room.empty() ? m.room : s.room);
                // A satellite lists just its parent and itself, such as "M:LF,RF;A:LR", not the
                // full map on the parent.
                attribute(out, "HTSatChanMapSet", m.uuid + ":LF,RF;" + s.uuid + ":" + sat_channels[k]);
                member_tail_attributes(out, bootseq++);
                out += "/>";
            }
            out += "</ZoneGroupMember>";
        }
        out += "</ZoneGroup>";
    }
    out += old_form ? "</ZoneGroups>" : "</ZoneGroups><VanishedDevices></VanishedDevices></ZoneGroupState>";
    return out;
}

// Writes one page of favorites. A start past the end, or a count of zero, gives a DIDL-Lite
// element with no items.
std::string favorites_didl(const std::vector<FavoriteSetup>& favorites, std::size_t first, std::size_t count) {
    std::string out;
    // Capped by the number of favorites, so a huge requested count does not reserve a huge buffer.
    out.reserve(200 + std::min(count, favorites.size()) * 1500);
    out +=
        "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
        "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\" "
        "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">";
    // Compares i - first with count because first + count could wrap for a very large count. With
    // five favorites, first 2 and count 2 give indexes 2 and 3.
    for (std::size_t i = first; i < favorites.size() && i - first < count; ++i) {
        const FavoriteSetup& f = favorites[i];
        out += "<item";
        attribute(out, "id", f.id);
        attribute(out, "parentID", "FV:2");
        attribute(out, "restricted", "false");
        out += "><dc:title>";
        append_xml_escaped(out, f.title);
        out += "</dc:title><upnp:class>object.itemobject.item.sonos-favorite</upnp:class><r:ordinal>";
        // The ordinal is the position in the whole list, not in the page, so it stays the same
        // however the client pages.
        out += std::to_string(i);
        out += "</r:ordinal>";
        // A favorite without a URI has no scheme to build protocolInfo from, so it gets a bare
        // empty res.
        if (f.uri.empty()) {
            out += "<res></res>";
        } else {
            out += "<res protocolInfo=\"";
            // The scheme alone fills the protocol field: a URI starting "x-rincon-playlist:" gives
            // "x-rincon-playlist:*:*:*".
            append_xml_escaped(out, uri_scheme(f.uri));
            out += ":*:*:*\">";
            append_xml_escaped(out, f.uri);
            out += "</res>";
        }
        out += "<r:type>";
        append_xml_escaped(out, f.type);
        out += "</r:type>";
        if (!f.description.empty()) {
            out += "<r:description>";
            append_xml_escaped(out, f.description);
            out += "</r:description>";
        }
        // resMD carries markup as text: one more level of escaping.
        out += "<r:resMD>";
        append_xml_escaped(out, f.metadata);
        out += "</r:resMD></item>";
    }
    out += "</DIDL-Lite>";
    return out;
}

// Builds a complete DIDL-Lite document with one item, its values escaped once. favorites_didl()
// adds the second level when it writes metadata as text.
std::string default_favorite_metadata(const FavoriteSetup& f) {
    std::string_view cls = "object.item.audioItem.musicTrack";
    std::string_view scheme = uri_scheme(f.uri);
    // Containers are tested first, so the type "shortcut" wins over a radio scheme. A URI that
    // matches no branch, an empty one included, stays a music track.
    if (scheme == "x-rincon-cpcontainer" || scheme == "x-rincon-playlist" || f.type == "shortcut")
        cls = "object.container.playlistContainer";
    else if (scheme.starts_with("x-sonosapi-") || scheme == "x-rincon-mp3radio" || scheme == "pndrradio")
        cls = "object.item.audioItem.audioBroadcast";
    std::string out =
        "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
        "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\" "
        "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"><item";
    // Puts the length of the favorite's id in front of it: "FV:2/7" has six characters and becomes
    // "106simFV:2/7".
    attribute(out, "id", "10" + std::to_string(f.id.size()) + "sim" + f.id);
    attribute(out, "parentID", "10fe2064sim");
    attribute(out, "restricted", "true");
    out += "><dc:title>";
    append_xml_escaped(out, f.title);
    out += "</dc:title><upnp:class>";
    out += cls;
    out +=
        "</upnp:class><desc id=\"cdudn\" nameSpace=\"urn:schemas-rinconnetworks-com:metadata-1-0/\">"
        "SA_RINCON65031_</desc></item></DIDL-Lite>";
    return out;
}

}  // namespace trellin::sim
