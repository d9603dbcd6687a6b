// The only translation unit that uses Boost.Beast (its request parser): it is
// slow to compile, so everything else stays plain Asio.
#include "sim/http_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <cstdio>
#include <future>
#include <mutex>
#include <stdexcept>

namespace trellin::sim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Makes each awaited operation hand back its error code as a tuple element instead of throwing, so
// a client hanging up is an ordinary branch in the loops below.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// A request body larger than this fails the read with body_limit, which run_session answers with
// 413.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

// Shared by the servers in the process, so an id is unique across them. Counting starts at 1,
// which keeps ids apart from HttpRequest's default of 0.
std::atomic<std::uint64_t> g_next_connection{1};

// One block of filler, reused for every oversized body.
const std::array<char, 64 * 1024>& filler_block() {
    // Built once, on first use, and only read afterwards, so sessions on different threads can
    // share it. The last byte is 'P' (65535 % 26 = 15), and a block sent after it starts at 'A'
    // again.
    static const auto block = [] {
        std::array<char, 64 * 1024> b{};
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = char('A' + i % 26);
        return b;
    }();
    return block;
}

// Content-Length counts body and filler together: 200 body bytes with 1000 of filler announce
// 1200. run_session must then send exactly that many, or a client on a kept connection misreads
// where the next reply starts.
std::string head_of(const HttpReply& reply, bool keep, unsigned version) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
    head += "CONTENT-LENGTH: " + std::to_string(reply.body.size() + reply.filler) + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        head += name;
        // An empty value gets no space after the colon, so the line ends in "Name:".
        head += value.empty() ? ":" : ": ";
        head += value;
        head += "\r\n";
    }
    // HTTP/1.1 connections persist by default, so only closing needs announcing. An HTTP/1.0
    // client (version 10) assumes the opposite and has to be told that the connection stays.
    if (!keep)
        head += "Connection: close\r\n";
    else if (version < 11)
        head += "Connection: keep-alive\r\n";
    head += "\r\n";
    return head;
}

}  // namespace

const char* reason_phrase(unsigned status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

// One accepted connection. Its run_session coroutine owns it; State holds just a weak pointer,
// through which close_now() reaches it. Socket and timer share the connection's own strand, and
// work on either must run there.
struct HttpServer::Session {
    explicit Session(tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
    tcp::socket socket;
    asio::steady_timer timer;
};

struct HttpServer::State {
    explicit State(asio::io_context& io) : strand(asio::make_strand(io)) {}
    asio::strand<asio::io_context::executor_type> strand;
    std::shared_ptr<tcp::acceptor> acceptor;  // touched only on the strand
    bool open = false;                        // likewise
    std::mutex sessions_mutex;
    std::vector<std::weak_ptr<Session>> sessions;
};

namespace {

// Serves one connection, request after request, until an error, a fault, a silent reply or a reply
// without keep-alive ends the loop. The server pointer is held because handler points into that
// object.
asio::awaitable<void> run_session(std::shared_ptr<HttpServer> server, HttpServer::Handler* handler,
                                  std::shared_ptr<HttpServer::Session> session) {
    auto& socket = session->socket;
    const std::uint64_t id = g_next_connection.fetch_add(1);
    // Outlives the single request: a read can take in bytes of the next pipelined request, and the
    // following round must find them here.
    beast::flat_buffer buffer;
    for (;;) {
        // A Beast parser takes one message, so each round needs a fresh one.
        http::request_parser<http::string_body> parser;
        parser.body_limit(kBodyLimit);
        auto [ec, n] = co_await http::async_read(socket, buffer, parser, use_tuple);
        if (ec) {
            // A client that left, or a socket closed by close_now(), gets no answer. What remains
            // is mostly a malformed or oversized request, which is told so before the connection
            // ends.
            if (ec != http::error::end_of_stream && ec != asio::error::eof && ec != asio::error::operation_aborted &&
                ec != asio::error::connection_reset && socket.is_open()) {
                HttpReply bad;
                bad.status = ec == http::error::body_limit ? 413 : 400;
                auto head = head_of(bad, false, 11);
                co_await asio::async_write(socket, asio::buffer(head), use_tuple);
            }
            break;
        }
        auto& req = parser.get();
        HttpRequest request;
        request.method = std::string(req.method_string());
        request.target = std::string(req.target());
        for (const auto& field : req) request.headers.emplace_back(field.name_string(), field.value());
        request.body = std::move(req.body());
        request.connection = id;
        const bool client_keep = req.keep_alive();
        const unsigned version = req.version();

        HttpReply reply;
        try {
            // Runs synchronously on the connection's strand, so a slow handler occupies an io
            // thread; reply.delay waits without doing so.
            reply = (*handler)(std::move(request));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "trellin-sim: request handler failed: %s\n", e.what());
            reply = HttpReply{};
            reply.status = 500;
        }

        // A fault takes precedence over silent, delay and body. The connection ends afterwards,
        // since its framing may be broken.
        if (reply.fault != HttpFault::none) {
            co_await write_http_fault(socket, reply.fault);
            break;
        }
        if (reply.silent) {
            // Like a hung player: keep the connection, never answer.
            std::array<char, 1024> sink;
            // Incoming bytes are read and dropped, because a pending read is what reveals that the
            // client has closed or that close_now() has shut the socket.
            for (;;) {
                auto [e, k] = co_await socket.async_read_some(asio::buffer(sink), use_tuple);
                if (e) break;
            }
            break;
        }
        if (reply.delay.count() > 0) {
            session->timer.expires_after(reply.delay);
            auto [e] = co_await session->timer.async_wait(use_tuple);
            // The timer may have expired just before close_now() cancelled it, in which case e is
            // clear and only the socket check notices the closing.
            if (e || !socket.is_open()) break;
        }

        const bool keep = reply.keep_alive && client_keep;
        const std::string head = head_of(reply, keep, version);
        // An offset beyond the body is clamped to its end. With a 100-byte body and filler_at 40,
        // bytes 0 to 39 go out with the header, then the filler, then bytes 40 to 99.
        const std::size_t split = std::min(reply.filler_at, reply.body.size());
        std::string_view before(reply.body.data(), reply.filler ? split : reply.body.size());
        std::array<asio::const_buffer, 2> first{asio::buffer(head), asio::buffer(before.data(), before.size())};
        auto [we, wn] = co_await asio::async_write(socket, first, use_tuple);
        if (we) break;
        if (reply.filler) {
            const auto& block = filler_block();
            std::size_t left = reply.filler;
            boost::system::error_code fe;
            // 100000 bytes of filler go out as 65536 and then 34464. A failed write ends the loop
            // whatever is left.
            while (left > 0 && !fe) {
                std::size_t chunk = std::min(left, block.size());
                auto [e, k] = co_await asio::async_write(socket, asio::buffer(block.data(), chunk), use_tuple);
                fe = e;
                left -= chunk;
            }
            if (fe) break;
            std::string_view after(reply.body.data() + split, reply.body.size() - split);
            auto [e2, k2] = co_await asio::async_write(socket, asio::buffer(after.data(), after.size()), use_tuple);
            if (e2) break;
        }
        if (!keep) break;
    }
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    (void)server;
}

}  // namespace

HttpServer::HttpServer(asio::io_context& io, tcp::endpoint endpoint, Handler handler)
    : io_(io), endpoint_(endpoint), handler_(std::move(handler)), state_(std::make_unique<State>(io)) {}

// Defined here because the unique_ptr needs the complete State type to destroy it.
HttpServer::~HttpServer() = default;

// The constructor is private, so make_shared cannot reach it. Shared ownership is required, as
// open() and close() call shared_from_this().
std::shared_ptr<HttpServer> HttpServer::create(asio::io_context& io, tcp::endpoint endpoint, Handler handler) {
    return std::shared_ptr<HttpServer>(new HttpServer(io, endpoint, std::move(handler)));
}

void HttpServer::open() {
    std::promise<void> done;
    // Capturing done by reference works because open() stays blocked on its future until the
    // lambda has set it. Opening an already open server just completes.
    asio::post(state_->strand, [this, self = shared_from_this(), &done] {
        try {
            if (!state_->open) {
                auto acceptor = std::make_shared<tcp::acceptor>(state_->strand);
                acceptor->open(endpoint_.protocol());
                acceptor->set_option(asio::socket_base::reuse_address(true));
                acceptor->bind(endpoint_);
                acceptor->listen(asio::socket_base::max_listen_connections);
                // With port 0 the system picks one. Storing it makes endpoint() report the real
                // port, and a later open() asks for the same one again.
                endpoint_ = acceptor->local_endpoint();
                state_->acceptor = std::move(acceptor);
                state_->open = true;
                start_accepting();
            }
            done.set_value();
        } catch (const boost::system::system_error& e) {
            done.set_exception(std::make_exception_ptr(
                std::runtime_error("cannot listen on " + endpoint_.address().to_string() + ":" +
                                   std::to_string(endpoint_.port()) + ": " + e.code().message())));
        }
    });
    done.get_future().get();
}

void HttpServer::start_accepting() {
    // The loop keeps its own reference, so the acceptor outlives close_now() resetting the shared
    // one.
    auto acceptor = state_->acceptor;
    asio::co_spawn(
        state_->strand,
        [this, self = shared_from_this(), acceptor]() -> asio::awaitable<void> {
            for (;;) {
                tcp::socket socket(asio::make_strand(io_));
                auto [ec] = co_await acceptor->async_accept(socket, use_tuple);
                // After a close, or a close followed by a new open(), this loop belongs to an old
                // acceptor and must end. A socket accepted in that moment is dropped with it.
                if (!acceptor->is_open() || acceptor != state_->acceptor || !state_->open) co_return;
                if (ec) {
                    if (ec == asio::error::operation_aborted) co_return;
                    continue;  // a connection that died before it was accepted
                }
                accepted_.fetch_add(1);
                auto session = std::make_shared<Session>(std::move(socket));
                {
                    std::lock_guard lock(state_->sessions_mutex);
                    auto& list = state_->sessions;
                    // Ended sessions leave expired entries behind; from 64 entries on they are
                    // cleared before adding, so the list does not grow with every connection ever
                    // made.
                    if (list.size() >= 64) std::erase_if(list, [](const auto& w) { return w.expired(); });
                    list.push_back(session);
                }
                // Fetched beforehand because the call below moves session away, and arguments may
                // be evaluated in either order.
                auto executor = session->socket.get_executor();
                asio::co_spawn(executor, run_session(self, &handler_, std::move(session)), asio::detached);
            }
        },
        asio::detached);
}

// Must run on the state's strand, since it changes open and acceptor, which the accept loop reads
// there.
void HttpServer::close_now() {
    state_->open = false;
    if (state_->acceptor) {
        boost::system::error_code ignored;
        state_->acceptor->close(ignored);
        state_->acceptor.reset();
    }
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard lock(state_->sessions_mutex);
        for (auto& w : state_->sessions)
            if (auto s = w.lock()) live.push_back(std::move(s));
        state_->sessions.clear();
    }
    for (auto& s : live) {
        // Each socket is closed on its own strand, where its coroutine may be using it. The
        // captured pointer keeps the session alive until then, and cancelling the timer wakes a
        // delayed reply.
        asio::post(s->socket.get_executor(), [s] {
            boost::system::error_code ignored;
            s->socket.shutdown(tcp::socket::shutdown_both, ignored);
            s->socket.close(ignored);
            s->timer.cancel();
        });
    }
}

void HttpServer::close() {
    std::promise<void> done;
    asio::post(state_->strand, [this, self = shared_from_this(), &done] {
        close_now();
        done.set_value();
    });
    done.get_future().get();
}

}  // namespace trellin::sim
