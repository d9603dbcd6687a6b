#pragma once
// Replies no well-behaved player sends, written straight to the socket: the
// shapes a hostile or broken device on the network can take. Each one either
// never ends (until the client gives up and closes) or breaks HTTP framing.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <optional>
#include <string_view>

namespace trellin::sim {

enum class HttpFault {
    none,
    silent,                    // reads the request, never answers, keeps the connection
    slow_body,                 // a valid header, then one body byte every 50 ms
    endless_chunked_body,      // chunk after chunk, never the last one
    endless_chunk_extension,   // a chunk line whose extension never ends
    endless_trailer,           // the last chunk, then trailer fields without end
    reset_mid_body,            // half the announced body, then a TCP reset
    huge_body,                 // a 100 MB body announced by Content-Length
    garbage_status_line,       // bytes that are not HTTP
    duplicate_content_length,  // two Content-Length fields that disagree
    endless_interim_replies,   // "100 Continue" after "100 Continue", never the final reply
};

// The names the control interface uses ("endless_trailer"); nullopt for an unknown one.
std::optional<HttpFault> http_fault_from_name(std::string_view name);
std::string_view http_fault_name(HttpFault fault);

// Writes the fault's reply. Returns when the client has gone or the reply is
// complete; the caller then closes the connection.
boost::asio::awaitable<void> write_http_fault(boost::asio::ip::tcp::socket& socket, HttpFault fault);

}  // namespace trellin::sim
