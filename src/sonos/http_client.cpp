// The one client-side Boost.Beast translation unit (Beast is slow to compile:
// keep it here).
#include "sonos/http_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ip/tcp.hpp>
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
#include <unordered_map>

namespace trellin::sonos {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr auto use_tuple = net::as_tuple(net::use_awaitable);

// A server may keep a connection open for long; one idle for this long is
// dropped rather than trusted.
constexpr auto kMaxIdleTime = std::chrono::seconds(30);
// The most one socket read asks for.
constexpr std::size_t kReadChunk = 64 * 1024;

using ReplyParser = http::response_parser<http::string_body>;

// Feeds the parser from the stream until `done()` holds. Unlike Beast's own
// read (whose limits leave chunk extensions and trailers uncounted), every
// byte received is taken from `budget`, and the buffer holding what the parser
// has not consumed yet is capped by its max_size(): a line that never ends
// fills it and stops the read instead of growing it. Running out of budget is
// net::error::message_size, a full buffer http::error::buffer_overflow.
template <class Done>
net::awaitable<beast::error_code> read_bounded(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                               ReplyParser& parser, std::size_t& budget,
                                               std::atomic<std::uint64_t>& received, Done done) {
    for (;;) {
        while (buffer.size() > 0 && !done()) {
            beast::error_code ec;
            const std::size_t used = parser.put(buffer.data(), ec);
            buffer.consume(used);
            if (ec == http::error::need_more) break;
            if (ec) co_return ec;
            if (used == 0) break;
        }
        if (done()) co_return beast::error_code{};

        const std::size_t room = buffer.max_size() - buffer.size();
        if (room == 0) co_return http::error::buffer_overflow;
        if (budget == 0) co_return net::error::message_size;
        const std::size_t want = std::min({room, budget, kReadChunk});
        auto [ec, n] = co_await stream.async_read_some(buffer.prepare(want), use_tuple);
        buffer.commit(n);
        budget -= n;
        received.fetch_add(n);
        if (ec == net::error::eof) {
            if (!parser.got_some() && buffer.size() == 0) co_return http::error::end_of_stream;
            beast::error_code eof_ec;
            parser.put_eof(eof_ec);  // ends a body that runs until the connection closes
            if (eof_ec) co_return eof_ec;
            co_return done() ? beast::error_code{} : beast::error_code(http::error::partial_message);
        }
        if (ec) co_return ec;
    }
}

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
    t.host = u.host_type() == boost::urls::host_type::name ? std::string(u.host())
                                                           : std::string(u.host_address());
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

// True when nothing has arrived on the connection and the peer has not closed
// it: then a request can go out on it. Data waiting now would be a stray reply.
bool still_open(int fd) {
    char byte;
    ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

// Idle connections are kept as bare file descriptors, so they belong to no
// io_context: a later request adopts one on its own executor.
struct HttpClient::Pool {
    struct Parked {
        int fd;
        bool v6;
        std::chrono::steady_clock::time_point since;
    };

    std::mutex mutex;
    std::unordered_map<std::string, std::vector<Parked>> idle;

    ~Pool() { close_all(); }

    std::optional<Parked> take_open(const std::string& key) {
        for (;;) {
            std::optional<Parked> candidate;
            {
                std::lock_guard lock(mutex);
                auto it = idle.find(key);
                if (it == idle.end() || it->second.empty()) return std::nullopt;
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
            if (list.size() < limit) {
                list.push_back({fd, v6, std::chrono::steady_clock::now()});
                return;
            }
        }
        ::close(fd);
    }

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

HttpClient::~HttpClient() = default;

void HttpClient::close_idle() { pool_->close_all(); }

net::awaitable<Result<HttpResponse>> HttpClient::send(HttpRequest request) {
    // A Beast stream's timer and socket handlers must not run at the same time
    // (the timeout would read as a plain cancellation): the exchange runs on a
    // strand of the caller's executor.
    auto ex = co_await net::this_coro::executor;
    co_return co_await net::co_spawn(net::make_strand(ex), exchange(std::move(request)), net::use_awaitable);
}

net::awaitable<Result<HttpResponse>> HttpClient::exchange(HttpRequest request) {
    auto ex = co_await net::this_coro::executor;

    auto target = parse_target(request.url);
    if (!target) co_return std::unexpected(target.error());
    const auto verb = http::string_to_verb(request.method);
    if (verb == http::verb::unknown) co_return fail(fmt::format("unknown HTTP method \"{}\"", request.method));

    const auto deadline = std::chrono::steady_clock::now() + options_.total_timeout;
    const std::string where = target->host_header;
    const std::size_t header_limit = options_.max_header_bytes;
    const std::size_t reply_limit = 2 * header_limit + options_.max_body_bytes;
    auto describe = [&](std::string_view step, const beast::error_code& ec) {
        std::string text;
        ErrorKind kind = ErrorKind::transport;
        if (ec == beast::error::timeout) {
            text = fmt::format("timed out after {} ms", options_.total_timeout.count());
            kind = ErrorKind::timeout;
        } else if (ec == http::error::body_limit) {
            text = fmt::format("reply body exceeds {} bytes", options_.max_body_bytes);
            kind = ErrorKind::too_large;
        } else if (ec == http::error::header_limit) {
            text = fmt::format("reply header exceeds {} bytes", header_limit);
            kind = ErrorKind::too_large;
        } else if (ec == http::error::buffer_overflow) {
            text = fmt::format("reply has a header, chunk line or trailer longer than {} bytes", header_limit);
            kind = ErrorKind::too_large;
        } else if (ec == net::error::message_size) {
            text = fmt::format("reply exceeds {} bytes in all", reply_limit);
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
        return fail(kind, fmt::format("{} {}: {}", step, where, text));
    };

    http::request<http::string_body> req{verb, target->path, 11};
    try {
        req.set(http::field::host, target->host_header);
        for (const auto& [name, value] : request.headers) req.insert(name, value);
    } catch (const std::exception& e) {  // a header Beast refuses (bad characters)
        co_return fail(fmt::format("bad request header for {}: {}", where, e.what()));
    }
    if (!request.body.empty() || verb == http::verb::post || verb == http::verb::put) {
        req.body() = std::move(request.body);
        req.content_length(req.body().size());
    }

    // Released when this exchange ends, whichever way it ends.
    auto slot = co_await slots_.acquire(target->pool_key, deadline);
    if (!slot) co_return describe("wait for a connection to", beast::error::timeout);

    beast::tcp_stream stream(ex);
    bool adopted = false;
    if (options_.keep_alive) {
        if (auto parked = pool_->take_open(target->pool_key)) {
            beast::error_code ec;
            stream.socket().assign(parked->v6 ? tcp::v6() : tcp::v4(), parked->fd, ec);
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
        auto address = net::ip::make_address(target->host, ec);
        if (!ec) {
            endpoints.emplace_back(address, static_cast<unsigned short>(std::stoul(target->port)));
        } else {
            tcp::resolver resolver(ex);
            auto [rec, results] = co_await resolver.async_resolve(target->host, target->port, use_tuple);
            if (rec) co_return describe("resolve", rec);
            for (const auto& entry : results) endpoints.push_back(entry.endpoint());
            // A name lookup cannot be interrupted; its time still counts.
            if (std::chrono::steady_clock::now() >= deadline) co_return describe("resolve", beast::error::timeout);
        }
        // One limit for the whole request: set once, never renewed.
        stream.expires_at(deadline);
        auto [cec, endpoint] = co_await stream.async_connect(endpoints, use_tuple);
        if (cec) co_return describe("connect to", cec);
        connections_opened_.fetch_add(1);
    } else {
        stream.expires_at(deadline);
    }

    auto [wec, written] = co_await http::async_write(stream, req, use_tuple);
    if (wec) co_return describe("send to", wec);

    // What the parser has not consumed yet: at most one header, chunk line or
    // trailer (body bytes move on into the body as they arrive).
    beast::flat_buffer buffer(header_limit);
    std::size_t budget = reply_limit;
    std::optional<ReplyParser> parser;
    // Interim replies (1xx, such as "100 Continue") come before the final one
    // and are skipped; their bytes count against the same budget. 101 would
    // switch protocols, which is never asked for: it is taken as final.
    unsigned status = 0;
    do {
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(header_limit, UINT32_MAX)));
        // With skip_body_on_error_status a refusal's body is never read, so
        // its length does not matter until the status is known.
        if (options_.skip_body_on_error_status) {
            parser->body_limit(boost::none);
        } else {
            parser->body_limit(options_.max_body_bytes);
        }
        parser->eager(false);
        auto hec = co_await read_bounded(stream, buffer, *parser, budget, bytes_received_,
                                         [&] { return parser->is_header_done(); });
        if (hec) co_return describe("read reply from", hec);
        status = parser->get().result_int();
    } while (status >= 100 && status <= 199 && status != 101);

    if (options_.skip_body_on_error_status) {
        if (status < 200 || status > 299) co_return HttpResponse{status, {}};
        if (parser->content_length().value_or(0) > options_.max_body_bytes) {
            co_return describe("read reply from", http::error::body_limit);
        }
        parser->body_limit(options_.max_body_bytes);
    }

    parser->eager(true);
    auto rec = co_await read_bounded(stream, buffer, *parser, budget, bytes_received_,
                                     [&] { return parser->is_done(); });
    if (rec) co_return describe("read reply from", rec);

    HttpResponse response{status, std::move(parser->get().body())};
    // Parked only when nothing follows the reply: bytes after its end, read
    // or still waiting on the socket, would be taken as the next request's
    // answer.
    if (options_.keep_alive && parser->keep_alive() && buffer.size() == 0 &&
        still_open(stream.socket().native_handle())) {
        beast::error_code ec;
        const bool v6 = stream.socket().local_endpoint(ec).protocol() == tcp::v6();
        int fd = stream.socket().release(ec);
        if (!ec && fd >= 0) pool_->park(target->pool_key, fd, v6, options_.max_connections_per_host);
    }
    co_return response;
}

bool url_safe_to_parse(std::string_view text) {
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (control) return false;
    const auto colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    const auto scheme_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    };
    if (!std::all_of(text.begin(), text.begin() + colon, scheme_char)) return false;
    return text.substr(colon + 1).starts_with("//");
}

std::string_view reason_phrase(unsigned status) {
    auto known = http::int_to_status(status);
    if (known == http::status::unknown) return {};
    return http::obsolete_reason(known);
}

}  // namespace trellin::sonos
