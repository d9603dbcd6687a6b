#include "sonos/topology.h"

#include "log/log.h"
#include "sonos/soap.h"
#include "sonos/xml_reader.h"
#include "sonos/xml_text.h"

#include <utility>

namespace trellin::sonos {
namespace {

bool flagged(const xml::Attributes& attributes, std::string_view name) {
    const char* value = attributes.find(name);
    return value && std::string_view(value) == "1";
}

std::string attribute(const xml::Attributes& attributes, std::string_view name) {
    const char* value = attributes.find(name);
    return value ? std::string(value) : std::string();
}

// Streams through the document, building a group at each </ZoneGroup>. Only
// direct children of a ZoneGroup are members, so Satellite (or anything else)
// nested inside a member never is, and VanishedDevices holds no groups.
class TopologyReader : public xml::Events {
public:
    void start(std::string_view name, const xml::Attributes& attributes) override {
        ++depth_;
        if (name == "ZoneGroup") {
            coordinator_ = attribute(attributes, "Coordinator");
            members_.clear();
            group_depth_ = depth_;
        } else if (name == "ZoneGroupMember" && group_depth_ != 0 && depth_ == group_depth_ + 1) {
            // The hidden half of a stereo pair, a bonded sub and a zone bridge
            // are not speakers of their own.
            if (flagged(attributes, "Invisible") || flagged(attributes, "IsZoneBridge")) return;
            members_.push_back(ZoneGroupMember{attribute(attributes, "UUID"), attribute(attributes, "ZoneName"),
                                               url_host(attribute(attributes, "Location"))});
        }
    }

    void end(std::string_view name, bool empty_element) override {
        if (name == "ZoneGroup" && group_depth_ == depth_) {
            // <ZoneGroup/> has no closing tag and makes no group.
            if (!empty_element && !members_.empty()) finish_group();
            group_depth_ = 0;
        }
        --depth_;
    }

    void text(std::string_view, bool) override {}

    Topology take() && { return std::move(groups_); }

private:
    void finish_group() {
        const ZoneGroupMember* leader = &members_.front();
        for (const auto& member : members_) {
            if (member.uuid == coordinator_) {
                leader = &member;
                break;
            }
        }
        groups_.push_back(ZoneGroup{coordinator_, *leader, members_});
    }

    Topology groups_;
    std::string coordinator_;
    std::vector<ZoneGroupMember> members_;
    int depth_ = 0;
    int group_depth_ = 0;  // depth of the open ZoneGroup, 0 outside any group
};

}  // namespace

Result<Topology> parse_topology(std::string_view document) {
    TopologyReader reader;
    if (auto parsed = xml::read(document, reader); !parsed) return std::unexpected(parsed.error());
    return std::move(reader).take();
}

boost::asio::awaitable<Result<std::optional<Topology>>> fetch_topology_from_ip(HttpClient& client, std::string ip) {
    SoapArgs no_args;
    auto reply = co_await soap_request(client, std::move(ip), "/ZoneGroupTopology/Control",
                                       "urn:schemas-upnp-org:service:ZoneGroupTopology:1", "GetZoneGroupState",
                                       std::move(no_args));
    if (!reply) co_return std::unexpected(reply.error());
    auto state = parse_soap_value(*reply, "ZoneGroupState");
    if (!state) co_return std::optional<Topology>{};
    // The document arrives escaped once inside the SOAP reply.
    auto topology = parse_topology(html_unescape(*state));
    if (!topology) co_return std::unexpected(topology.error());
    co_return std::optional<Topology>(std::move(*topology));
}

boost::asio::awaitable<std::optional<Topology>> find_topology(HttpClient& client, std::vector<SonosDevice> devices) {
    for (const auto& device : devices) {
        auto fetched = co_await fetch_topology_from_ip(client, device.ip);
        if (!fetched) {
            log::get("trellin.sonos.topology")
                ->warn("Topology fetch error from {}: {}", device.ip, fetched.error().message);
            continue;
        }
        if (*fetched) co_return std::move(**fetched);
    }
    co_return std::nullopt;
}

}  // namespace trellin::sonos
