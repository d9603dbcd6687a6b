#pragma once
// SOAP as the players speak it: reading an action request and writing the
// single-line replies and faults real players send.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellin::sim {

inline constexpr std::string_view kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kSoapEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";

struct SoapCall {
    std::string service;                                         // namespace of the action element
    std::string action;                                          // its local name
    std::vector<std::pair<std::string, std::string>> arguments;  // unescaped one level
};

struct SoapError {
    int code = 401;  // UPnP: 401 invalid action, 402 invalid arguments
    std::string text;
};

// Reads an action request. Fails on anything that is not a well-formed
// envelope with one action inside its body (401), and on an argument holding
// markup instead of text, a value the sender did not escape (402).
std::optional<SoapCall> parse_soap_call(std::string_view body, SoapError& error);

// Value of the first argument named `name`, or nullptr.
const std::string* find_argument(const SoapCall& call, std::string_view name);

// The whole reply envelope around the given out-argument elements.
std::string soap_response(std::string_view service, std::string_view action, std::string_view out_args);
// The UPnP fault players send with HTTP 500: errorCode only, no description.
std::string soap_fault(int code);

}  // namespace trellin::sim
