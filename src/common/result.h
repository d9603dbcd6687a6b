#pragma once
// Fallible operations return their value or an error. An error carries the
// message the log shows and, where the caller may need to react, what kind of
// failure it was and its number (an HTTP status or a UPnP error code).
#include <expected>
#include <string>
#include <utility>

namespace trellin {

enum class ErrorKind {
    other,        // anything without a more precise kind
    transport,    // connecting, sending or receiving failed (refused, reset, unreachable)
    timeout,      // the request's time limit ran out
    too_large,    // the peer sent more than the read limit allows
    http_status,  // an HTTP reply outside 2xx that is not a SOAP fault; code = status
    upnp_fault,   // a SOAP fault; code = the UPnP errorCode, 0 when the fault has none
    parse,        // the reply arrived but could not be understood
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::other;
    int code = 0;

    bool is_upnp_fault(int upnp_code) const { return kind == ErrorKind::upnp_fault && code == upnp_code; }
    // The peer could not be reached or did not answer in time.
    bool is_unreachable() const { return kind == ErrorKind::transport || kind == ErrorKind::timeout; }
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

inline std::unexpected<Error> fail(ErrorKind kind, std::string message, int code = 0) {
    return std::unexpected(Error{std::move(message), kind, code});
}

}  // namespace trellin
