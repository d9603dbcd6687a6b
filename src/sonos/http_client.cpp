// The one client-side Boost.Beast translation unit (Beast is slow to compile:
// keep it here).
#include "sonos/http_client.h"

#include "common/utf8.h"
#include "sonos/http_exchange.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>

#include <fmt/format.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace trellin::sonos {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr auto use_tuple = net::as_tuple(net::use_awaitable);
using http_exchange::ReplyLimits;

// A server may keep a connection open for long; one idle for this long is
// dropped rather than trusted.
constexpr auto kMaxIdleTime = std::chrono::seconds(30);
// What one request needs from its URL, split by use: host and port to connect, host_header and
// path for the request itself, pool_key for the idle connections and the slots.
struct Target {
    std::string host;         // address or name, without brackets
    std::string port;         // decimal
    std::string host_header;  // as written in the URL ("127.0.0.2:1400", "[::1]:80")
    std::string path;         // origin-form request target
    std::string pool_key;
};

Result<Target> parse_target(const std::string& url) {
    if (!url_safe_to_parse(url)) return fail(fmt::format("invalid URL \"{}\": not http://host/...", url));
    auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) return fail(fmt::format("invalid URL \"{}\": {}", url, parsed.error().message()));
    const auto& u = *parsed;
    if (u.scheme_id() != boost::urls::scheme::http) {
        return fail(fmt::format("invalid URL \"{}\": only http is supported", url));
    }
    Target t;
    t.host = u.host_type() == boost::urls::host_type::name ? std::string(u.host()) : std::string(u.host_address());
    if (t.host.empty()) return fail(fmt::format("invalid URL \"{}\": no host", url));
    if (u.has_port()) {
        if (u.port_number() == 0) return fail(fmt::format("invalid URL \"{}\": bad port", url));
        t.port = std::to_string(u.port_number());
    } else {
        t.port = "80";
    }
    t.host_header = std::string(u.encoded_host_and_port());
    t.path = std::string(u.encoded_target());
    if (t.path.empty() || t.path.front() != '/') t.path.insert(0, "/");
    t.pool_key = t.host + "|" + t.port;
    return t;
}

// Beast writes header text as given: a CR or LF in it would end the header
// early and start another (header injection).
std::optional<std::string> refused_header(const HttpHeaders& headers) {
    // The explicit length 3 keeps the NUL in the search set; a view made from the literal alone
    // would stop before it.
    const auto breaks_line = [](const std::string& text) {
        return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
    };
    for (const auto& [name, value] : headers) {
        // An empty name is returned as an empty string inside the optional, so callers must test
        // the optional and not the text.
        if (name.empty() || breaks_line(name) || breaks_line(value)) return name;
    }
    return std::nullopt;
}

// Throws on a refused header, and Beast may throw as well; exchange() turns both into a failed
// result. The whole list is checked before the first insert, so a refused list leaves the request
// as it was.
void insert_headers(http::request<http::string_body>& req, const HttpHeaders& headers) {
    if (auto name = refused_header(headers)) {
        throw std::invalid_argument(fmt::format("header \"{}\" holds a line break or is empty", utf8_lossy(*name)));
    }
    for (const auto& [name, value] : headers) req.insert(name, value);
}

// True when nothing has arrived on the connection and the peer has not closed
// it: then a request can go out on it. Data waiting now would be a stray reply.
bool still_open(int fd) {
    char byte;
    // Peeking leaves the data in place and does not block. A result of 0 means the peer has
    // closed, and 1 means that bytes are waiting; just "would block" says the line is open and
    // quiet.
    ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

// Idle connections are kept as bare file descriptors, so they belong to no
// io_context: a later request adopts one on its own executor.
struct HttpClient::Pool {
    // A parked descriptor belongs to the pool until take_open hands it out or the pool closes it.
    // The address family is kept because a socket needs it to adopt a bare descriptor.
    struct Parked {
        int fd;
        bool v6;
        std::chrono::steady_clock::time_point since;
    };

    std::mutex mutex;
    std::unordered_map<std::string, std::vector<Parked>> idle;

    ~Pool() { close_all(); }

    // Hands over an idle connection that still looks usable, and the caller then owns its
    // descriptor. Stale ones met on the way are closed, and the loop goes on until one passes or
    // the list is empty. The lock covers just the list, not the system calls.
    std::optional<Parked> take_open(const std::string& key) {
        for (;;) {
            std::optional<Parked> candidate;
            {
                std::lock_guard lock(mutex);
                auto it = idle.find(key);
                if (it == idle.end() || it->second.empty()) return std::nullopt;
                // The one parked last is tried first, as it has been idle for the shortest time.
                candidate = it->second.back();
                it->second.pop_back();
            }
            const bool fresh = std::chrono::steady_clock::now() - candidate->since < kMaxIdleTime;
            if (fresh && still_open(candidate->fd)) return candidate;
            ::close(candidate->fd);
        }
    }

    // At most `limit` per host: as many as may be in use at once.
    void park(const std::string& key, int fd, bool v6, std::size_t limit) {
        {
            std::lock_guard lock(mutex);
            auto& list = idle[key];
            // The pool takes over the descriptor whichever way this goes: listed while there is
            // room, otherwise closed below. The caller must not touch it afterwards.
            if (list.size() < limit) {
                list.push_back({fd, v6, std::chrono::steady_clock::now()});
                return;
            }
        }
        ::close(fd);
    }

    // Swaps the map out under the lock and closes the descriptors after it. Connections in use are
    // not in the map, so a running request goes on and may still park its connection later.
    void close_all() {
        std::unordered_map<std::string, std::vector<Parked>> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(idle);
        }
        for (auto& [key, list] : taken) {
            for (auto& parked : list) ::close(parked.fd);
        }
    }
};

HttpClient::HttpClient(Options options)
    : options_(options), pool_(std::make_unique<Pool>()), slots_(options.max_connections_per_host) {}

// Defined here, where Pool is a complete type, as the unique_ptr needs for deleting it.
HttpClient::~HttpClient() = default;

void HttpClient::close_idle() { pool_->close_all(); }

namespace {

// One count for the whole process, shared by all clients; atomic because requests may run on
// different threads.
std::atomic<std::int64_t> g_requests_in_flight{0};

// Counts a request until its caller resumes (on the caller's executor).
struct InFlight {
    InFlight() { ++g_requests_in_flight; }
    ~InFlight() { --g_requests_in_flight; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

}  // namespace

std::int64_t HttpClient::requests_in_flight() { return g_requests_in_flight.load(); }

// The counter lives in this coroutine's frame rather than in exchange(), so it covers the hop to
// the strand and back, and drops even if the coroutine is destroyed while suspended.
net::awaitable<Result<HttpResponse>> HttpClient::send(HttpRequest request) {
    const InFlight counted;
    // A Beast stream's timer and socket handlers must not run at the same time
    // (the timeout would read as a plain cancellation): the exchange runs on a
    // strand of the caller's executor.
    auto ex = co_await net::this_coro::executor;
    co_return co_await net::co_spawn(net::make_strand(ex), exchange(std::move(request)), net::use_awaitable);
}

// One request from URL to reply, on the strand set up by send(). The order is: check the input,
// wait for a slot, adopt or open a connection, add the headers that need the local address,
// exchange, then park the connection if it can serve again. Bad input fails before a slot or a
// socket is taken.
net::awaitable<Result<HttpResponse>> HttpClient::exchange(HttpRequest request) {
    auto ex = co_await net::this_coro::executor;

    auto target = parse_target(request.url);
    if (!target) co_return std::unexpected(target.error());
    // The match is case-sensitive: "SUBSCRIBE" is known, "subscribe" is not.
    const auto verb = http::string_to_verb(request.method);
    if (verb == http::verb::unknown) co_return fail(fmt::format("unknown HTTP method \"{}\"", request.method));

    // A value set on the request wins over the client's option; the header limit comes from the
    // options alone.
    const ReplyLimits limits{
        .max_header_bytes = options_.max_header_bytes,
        .max_body_bytes = request.max_body_bytes.value_or(options_.max_body_bytes),
        .skip_body_on_error_status = request.skip_body_on_error_status.value_or(options_.skip_body_on_error_status),
        .total_timeout = request.total_timeout.value_or(options_.total_timeout),
    };
    // Fixed before the wait for a slot, so that wait uses up the same time: with a limit of 5000
    // ms, 3000 ms in line leave 2000 ms for connecting and the exchange.
    const auto deadline = std::chrono::steady_clock::now() + limits.total_timeout;
    const std::string where = target->host_header;
    auto failed = [&](std::string_view step, const beast::error_code& ec) {
        return std::unexpected(http_exchange::describe_failure(step, where, ec, limits));
    };

    http::request<http::string_body> req{verb, target->path, 11};
    try {
        req.set(http::field::host, target->host_header);
        insert_headers(req, request.headers);
    } catch (const std::exception& e) {  // a header Beast refuses (bad characters)
        co_return fail(fmt::format("bad request header for {}: {}", where, e.what()));
    }
    // A POST or PUT with an empty body still announces "Content-Length: 0"; other methods without
    // a body send no length.
    if (!request.body.empty() || verb == http::verb::post || verb == http::verb::put) {
        req.body() = std::move(request.body);
        req.content_length(req.body().size());
    }

    // Released when this exchange ends, whichever way it ends.
    auto slot = co_await slots_.acquire(target->pool_key, deadline);
    // An empty slot means the deadline passed in line, so it is reported as a timeout like those
    // of the later steps.
    if (!slot) co_return failed("wait for a connection to", beast::error::timeout);

    // Declared after the slot and so destroyed before it: the connection is closed or parked by
    // the time the next waiter gets its turn, which keeps the number per host within the limit.
    beast::tcp_stream stream(ex);
    bool adopted = false;
    if (options_.keep_alive) {
        if (auto parked = pool_->take_open(target->pool_key)) {
            beast::error_code ec;
            stream.socket().assign(parked->v6 ? tcp::v6() : tcp::v4(), parked->fd, ec);
            // The socket did not take the descriptor, so it is closed by hand and the request goes
            // on with a new connection.
            if (ec) {
                ::close(parked->fd);
            } else {
                adopted = true;
            }
        }
    }

    if (!adopted) {
        std::vector<tcp::endpoint> endpoints;
        beast::error_code ec;
        // An address in numbers connects directly; just a text that is not an address goes through
        // the resolver.
        auto address = net::ip::make_address(target->host, ec);
        if (!ec) {
            endpoints.emplace_back(address, static_cast<unsigned short>(std::stoul(target->port)));
        } else {
            tcp::resolver resolver(ex);
            auto [rec, results] = co_await resolver.async_resolve(target->host, target->port, use_tuple);
            if (rec) co_return failed("resolve", rec);
            for (const auto& entry : results) endpoints.push_back(entry.endpoint());
            // A name lookup cannot be interrupted; its time still counts.
            if (std::chrono::steady_clock::now() >= deadline) co_return failed("resolve", beast::error::timeout);
        }
        // One limit for the whole request: set once, never renewed.
        stream.expires_at(deadline);
        auto [cec, endpoint] = co_await stream.async_connect(endpoints, use_tuple);
        if (cec) co_return failed("connect to", cec);
        connections_opened_.fetch_add(1);
    } else {
        // An adopted connection carries no deadline of its own yet; without this the exchange on
        // it would have no time limit.
        stream.expires_at(deadline);
    }

    beast::error_code lec;
    const auto local = stream.socket().local_endpoint(lec);
    if (lec) co_return failed("connect to", lec);
    const std::string local_address = local.address().to_string();
    // These headers can be made only now, because the local address is not known until there is a
    // connection. GENA's CALLBACK is built this way.
    if (request.local_headers) {
        try {
            insert_headers(req, request.local_headers(local_address));
        } catch (const std::exception& e) {
            co_return fail(fmt::format("bad request header for {}: {}", where, e.what()));
        }
    }

    auto done = co_await http_exchange::exchange_on(stream, req, where, limits, bytes_received_);
    if (!done.reply) co_return std::move(done.reply);
    // Copied into the reply so that the caller learns which of our addresses reached the host.
    done.reply->local_address = local_address;
    // Parked only when nothing follows the reply: bytes after its end, read
    // or still waiting on the socket, would be taken as the next request's
    // answer.
    if (options_.keep_alive && done.reusable && still_open(stream.socket().native_handle())) {
        beast::error_code ec;
        // Releasing detaches the descriptor from the stream, whose destructor would otherwise
        // close it. From here it must be parked, or it would leak.
        int fd = stream.socket().release(ec);
        if (!ec && fd >= 0)
            pool_->park(target->pool_key, fd, local.protocol() == tcp::v6(), options_.max_connections_per_host);
    }
    co_return std::move(done.reply);
}

// Names compare without regard to case, and the first match wins. The view points into this
// response and must not outlive it; a missing header and an empty value look the same.
std::string_view HttpResponse::header(std::string_view name) const {
    const auto same = [&](const std::string& candidate) {
        return candidate.size() == name.size() &&
               std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    for (const auto& [field, value] : headers) {
        if (same(field)) return value;
    }
    return {};
}

Error http_exchange::describe_failure(std::string_view step, std::string_view where, const beast::error_code& ec,
                                      const ReplyLimits& limits) {
    std::string text;
    ErrorKind kind = ErrorKind::transport;
    if (ec == beast::error::timeout) {
        text = fmt::format("timed out after {} ms", limits.total_timeout.count());
        kind = ErrorKind::timeout;
    } else if (ec == http::error::body_limit) {
        text = fmt::format("reply body exceeds {} bytes", limits.max_body_bytes);
        kind = ErrorKind::too_large;
    } else if (ec == http::error::header_limit) {
        text = fmt::format("reply header exceeds {} bytes", limits.max_header_bytes);
        kind = ErrorKind::too_large;
    } else if (ec == http::error::buffer_overflow) {
        text = fmt::format("reply has a header, chunk line or trailer longer than {} bytes", limits.max_header_bytes);
        kind = ErrorKind::too_large;
    } else if (ec == net::error::message_size) {
        text = fmt::format("reply exceeds {} bytes in all", limits.reply_bytes());
        kind = ErrorKind::too_large;
    } else if (ec == http::error::end_of_stream) {
        text = "connection closed before a reply";
    } else if (ec == http::error::partial_message) {
        text = "connection closed in the middle of the reply";
    } else if (ec.category() == http::make_error_code(http::error::bad_version).category()) {
        // every other HTTP error here is the parser refusing the reply
        text = fmt::format("malformed HTTP reply ({})", ec.message());
        kind = ErrorKind::parse;
    } else {
        text = ec.message();
    }
    return Error{fmt::format("{} {}: {}", step, where, text), kind};
}

// Accepts text without control characters that has a scheme followed by "://", and leaves the rest
// to the URL parser. Which scheme it is does not matter here.
bool url_safe_to_parse(std::string_view text) {
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (control) return false;
    const auto colon = text.find(':');
    // No colon, or nothing before it, means there is no scheme.
    if (colon == 0 || colon == std::string_view::npos) return false;
    const auto scheme_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    };
    if (!std::all_of(text.begin(), text.begin() + colon, scheme_char)) return false;
    return text.substr(colon + 1).starts_with("//");
}

// The standard text for a status, such as "Precondition Failed" for 412. A status Beast does not
// know, such as 299, gives an empty view, so messages must read well without it.
std::string_view reason_phrase(unsigned status) {
    auto known = http::int_to_status(status);
    if (known == http::status::unknown) return {};
    return http::obsolete_reason(known);
}

}  // namespace trellin::sonos
