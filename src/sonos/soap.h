#pragma once
// The one doorway to the speakers: a UPnP action as SOAP 1.1 over HTTP POST to
// port 1400.
#include "common/result.h"
#include "sonos/http_client.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellin::sonos {

using SoapArgs = std::vector<std::pair<std::string, std::string>>;

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;"; quotes stay.
std::string xml_escape(std::string_view text);

std::string build_envelope(std::string_view service_type, std::string_view action, const SoapArgs& args);

// The client every request to the speakers goes through: 5 s total limit,
// keep-alive where the speaker allows it. The running program owns one and
// hands it to each request.
inline constexpr HttpClient::Options kSoapClientOptions{.total_timeout = std::chrono::milliseconds(5000),
                                                        .keep_alive = true};

// POSTs the action to http://{ip}:1400{control_path} through `client`. A
// status outside 2xx gives "SOAP {action} failed ({status} {reason}): {body}".
boost::asio::awaitable<Result<std::string>> soap_request(HttpClient& client, std::string ip, std::string control_path,
                                                         std::string service_type, std::string action, SoapArgs args);

// The body of a SOAP reply as the caller receives it: invalid UTF-8 replaced,
// a status outside 2xx turned into the "SOAP {action} failed" error.
Result<std::string> soap_reply_to_result(std::string_view action, HttpResponse reply);

// A SOAP fault body: its UPnP errorCode, 0 when the fault carries none.
struct SoapFault {
    int code = 0;
};
// Finds <Fault> and, inside it, <UPnPError><errorCode>; any namespace prefix.
// Not a fault: nullopt.
std::optional<SoapFault> parse_soap_fault(std::string_view body);

// Plain text search for <name>…</ or :name>…</ ; no unescaping, no trimming.
std::optional<std::string> parse_soap_value(std::string_view reply, std::string_view element);

}  // namespace trellin::sonos
