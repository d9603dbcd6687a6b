#pragma once
// Finding the players: SSDP search, then each answer's device description.
#include "common/result.h"
#include "sonos/ssdp_search.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::sonos {

std::optional<std::string> extract_location(std::string_view datagram);

struct DeviceInfo {
    std::string friendlyName;
    std::string roomName;
    std::string UDN;
    std::string modelName;
    std::string modelNumber;
    // The serviceType of each service in the root device's own serviceList,
    // in document order (the nested MediaRenderer's services are not here).
    std::vector<std::string> serviceTypes;
};

// Whether one of these service types is `name` ("HTControl"), whatever the
// domain and version: "urn:schemas-upnp-org:service:HTControl:1".
bool lists_service(const std::vector<std::string>& service_types, std::string_view name);

struct SonosDevice {
    std::string name;
    std::string uuid;  // the UDN without its "uuid:" (RINCON_...)
    std::string ip;
    std::string model;
    std::string household;  // X-RINCON-HOUSEHOLD of its SSDP answer, "" when unknown
    // The description lists the home-theatre service: a soundbar or home
    // cinema amplifier, whose TV sound settings (night sound, speech
    // enhancement) can be read and set.
    bool has_ht_control = false;
    bool operator==(const SonosDevice&) const = default;
};

// Pure: the fields of a description document; error for malformed XML, no
// device element, or a field that occurs twice.
Result<DeviceInfo> parse_device_description(std::string_view xml);
// Pure: builds the record (name, uuid, ip from the location's host, model,
// has_ht_control).
SonosDevice make_device(const DeviceInfo& info, std::string_view location);
// "uuid:RINCON_X" -> "RINCON_X" (any case of the prefix); other text as it is.
// The one place the program takes the prefix off: beyond discovery, players
// are known by the bare id.
std::string_view without_uuid_prefix(std::string_view udn);
// Host of a URL ("" when it is not a URL with a host). IPv6 hosts come
// without brackets.
std::string url_host(std::string_view url);

struct DescriptionOutcome {
    enum class Kind { device, refused, other_status };
    Kind kind = Kind::device;
    SonosDevice device;   // for Kind::device
    unsigned status = 0;  // for the others
};
// GET of the location with its own client and a 3 s limit. HTTP 403 is
// reported as refused (a player with UPnP control turned off); any other
// non-success status as other_status; transport and parse failures as errors.
boost::asio::awaitable<Result<DescriptionOutcome>> fetch_device_description(std::string location);

struct Discovery {
    std::vector<SonosDevice> devices;  // unique by uuid, sorted by name (bytes, stable)
    std::size_t refusing_players = 0;  // descriptions answered with 403
};
boost::asio::awaitable<Result<Discovery>> discover_devices(std::chrono::milliseconds window);
boost::asio::awaitable<Result<Discovery>> discover_devices(SsdpSearchOptions options);

// The descriptions at these answers' locations, all fetched at once; each
// device takes its answer's household. Never fails.
boost::asio::awaitable<Discovery> describe_answers(std::vector<SsdpAnswer> answers);

}  // namespace trellin::sonos
