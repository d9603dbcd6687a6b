#pragma once
// GENA, the UPnP eventing client side: SUBSCRIBE, renewal and UNSUBSCRIBE at
// a player's event URLs (port 1400).
#include "common/result.h"
#include "sonos/http_client.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trellin::sonos {

struct GenaSubscription {
    std::string sid;               // "uuid:RINCON_..._sub0000000123"
    std::chrono::seconds timeout;  // granted by the player
    std::string local_address;     // our end of the connection that reached the player
};

// Event URLs of the services the program follows.
inline constexpr const char* kAvTransportEvents = "/MediaRenderer/AVTransport/Event";
inline constexpr const char* kRenderingControlEvents = "/MediaRenderer/RenderingControl/Event";
inline constexpr const char* kGroupRenderingControlEvents = "/MediaRenderer/GroupRenderingControl/Event";
inline constexpr const char* kZoneGroupTopologyEvents = "/ZoneGroupTopology/Event";

// Each request goes through `client`, with its bounds on the reply, and
// `time_limit` in place of the client's own.

// New subscription. The CALLBACK is http://{local address}:{callback_port}{callback_path},
// where the local address is that of the connection that reaches the player
// (the address the player can reach us at), learned once connected.
boost::asio::awaitable<Result<GenaSubscription>> gena_subscribe(HttpClient& client, std::string ip,
                                                                std::string event_path, unsigned short callback_port,
                                                                std::string callback_path,
                                                                std::chrono::seconds requested,
                                                                std::chrono::milliseconds time_limit);

// Renewal; a player that no longer knows the SID answers 412 (an
// http_status error with code 412).
boost::asio::awaitable<Result<GenaSubscription>> gena_renew(HttpClient& client, std::string ip, std::string event_path,
                                                            std::string sid, std::chrono::seconds requested,
                                                            std::chrono::milliseconds time_limit);

boost::asio::awaitable<Result<>> gena_unsubscribe(HttpClient& client, std::string ip, std::string event_path,
                                                  std::string sid, std::chrono::milliseconds time_limit);

// "Second-300" -> 300 s; "infinite" or anything else -> nothing.
std::optional<std::chrono::seconds> parse_gena_timeout(std::string_view text);

}  // namespace trellin::sonos
