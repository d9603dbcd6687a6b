// The HTTP client against a tiny scripted server on 127.0.0.1 (plain Asio, so
// that the test stays quick to compile).
#include "sim/http_server.h"
#include "sonos/host_slots.h"
#include "sonos/http_client.h"
#include "sonos/soap.h"
#include "support/eventually.h"
#include "support/run_async.h"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace trellin::sonos {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Makes awaited operations return the error code as the first tuple element instead of throwing,
// so the server's coroutines can treat a vanished client as an ordinary end.
constexpr auto use_tuple = net::as_tuple(net::use_awaitable);

// What the server does with one request.
struct Reply {
    std::string bytes;                 // written as is
    bool close_after = false;          // close the connection once written
    bool silent = false;               // never answer, keep the connection open
    std::vector<std::string> trickle;  // written after `bytes`, one piece per 50 ms
    std::string stray_later;           // written 20 ms after the reply (a stale extra reply)
};

// Content-Length is computed from the body, so the framing is correct for any text. Each extra
// header must bring its own "\r\n".
std::string ok(std::string_view body = "ok", std::string_view extra_headers = "") {
    return "HTTP/1.1 200 OK\r\n" + std::string(extra_headers) + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
}

// Runs on a thread of its own and answers every complete request with what the script returns. The
// script is called on that thread, so whatever it shares with the test needs synchronization. The
// counters and recorded requests are for the test to read at any time.
class ScriptedServer {
public:
    // The script gets the request's number (0, 1, ...) across all connections.
    explicit ScriptedServer(std::function<Reply(std::size_t)> script)
        : script_(std::move(script)), acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        // Spawned before the thread starts, so that run() has work from the beginning.
        net::co_spawn(io_, accept_loop(), net::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    // Stopping abandons open connections and pending pauses, among them the one-hour pause of a
    // silent reply; joining then makes it certain that nothing touches the members any more.
    ~ScriptedServer() {
        io_.stop();
        thread_.join();
    }

    std::string url(std::string_view path = "/ctl") const {
        // The acceptor was bound to port 0, so the real port is known only from its local
        // endpoint. Tests can therefore run side by side without a clash.
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + std::string(path);
    }
    std::size_t connections() const { return connections_.load(); }
    // Counts connections the server has finished with, whichever side ended them. A silent
    // connection never gets that far.
    std::size_t closed() const { return closed_.load(); }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    net::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor_.async_accept(use_tuple);
            if (ec) co_return;
            // Counted on accept, before any request is read, so a connection that sends nothing
            // shows up too.
            ++connections_;
            net::co_spawn(io_, serve(std::move(socket)), net::detached);
        }
    }

    // Header names are compared in lower case. The offset 17 is the length of
    // "\r\ncontent-length:", and stoul skips the space after it and stops at the line end. A
    // request without the header, such as a GET, has length 0.
    static std::size_t content_length(std::string_view head) {
        std::string lower(head);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        auto at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos) return 0;
        return std::stoul(lower.substr(at + 17));
    }

    net::awaitable<void> pause_for(std::chrono::milliseconds d) {
        net::steady_timer timer(io_, d);
        co_await timer.async_wait(use_tuple);
    }

    // Serves one connection until the client leaves or the script asks for a close. The buffer
    // outlives each round, because a read may already hold the start of the next request.
    net::awaitable<void> serve(tcp::socket socket) {
        std::string buffer;
        for (;;) {
            auto [ec, head_end] =
                co_await net::async_read_until(socket, net::dynamic_buffer(buffer), "\r\n\r\n", use_tuple);
            if (ec) break;
            // Head and body together: for the default "<x/>" this is the head plus 4.
            const std::size_t total = head_end + content_length(std::string_view(buffer).substr(0, head_end));
            // Part of the body may have come along with the head, so only the remainder is read.
            // Asking for the full length again would wait for bytes that never come.
            if (buffer.size() < total) {
                auto [rec, n] = co_await net::async_read(socket, net::dynamic_buffer(buffer),
                                                         net::transfer_exactly(total - buffer.size()), use_tuple);
                if (rec) break;
            }
            std::size_t index;
            {
                std::lock_guard lock(mutex_);
                // Taking the size and appending under one lock gives consecutive numbers. The
                // request is stored before the reply goes out, so a client that has been answered
                // finds it in requests().
                index = requests_.size();
                requests_.push_back(buffer.substr(0, total));
            }
            // Removes just this request; bytes after it belong to the next one.
            buffer.erase(0, total);

            Reply reply = script_(index);
            // The socket is held open without a word, so the client can only run into its time
            // limit. Returning afterwards skips the closed_ count below.
            if (reply.silent) {
                co_await pause_for(1h);
                co_return;
            }
            // A failed write is not checked: if the client is gone, the next read on this
            // connection fails and ends the loop.
            co_await net::async_write(socket, net::buffer(reply.bytes), use_tuple);
            for (const auto& piece : reply.trickle) {
                co_await pause_for(50ms);
                co_await net::async_write(socket, net::buffer(piece), use_tuple);
            }
            // Sent after a pause so that it arrives separately from the reply, when the client may
            // already have put the connection aside.
            if (!reply.stray_later.empty()) {
                co_await pause_for(20ms);
                co_await net::async_write(socket, net::buffer(reply.stray_later), use_tuple);
            }
            if (reply.close_after) break;
        }
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        // Raised last, so a test that sees the new count knows the socket is already closed.
        ++closed_;
    }

    std::function<Reply(std::size_t)> script_;
    // Declared before the acceptor, which is built on it and must be destroyed first.
    net::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> closed_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// The 200 ms and 1000 bytes reappear in the error texts that the tests below look for, so changing
// them here means changing those as well.
HttpClient::Options options(bool keep_alive = true) {
    return {.total_timeout = 200ms, .keep_alive = keep_alive, .max_body_bytes = 1000};
}

HttpRequest post(std::string url, std::string body = "<x/>") {
    return {
        .method = "POST", .url = std::move(url), .headers = {{"Content-Type", "text/xml"}}, .body = std::move(body)};
}

// Each call runs on an io_context of its own: parked connections must outlive it.
Result<HttpResponse> send(HttpClient& client, HttpRequest request) {
    // The request is moved into a coroutine that runs to its end before this returns, so tests can
    // be written as plain sequential code.
    return test::run_async(client.send(std::move(request)));
}

// For use in failure messages too, hence a fixed text when there was no error to describe.
std::string error_of(const Result<HttpResponse>& result) { return result ? "(no error)" : result.error().message; }

TEST(HttpClient, KeepAliveReusesOneConnectionAcrossIoContexts) {
    // Numbering the replies proves that each caller got its own answer and not one left over from
    // an earlier request.
    ScriptedServer server([](std::size_t i) { return Reply{ok("reply " + std::to_string(i))}; });
    HttpClient client(options());
    for (int i = 0; i < 5; ++i) {
        auto reply = send(client, post(server.url()));
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->status, 200u);
        EXPECT_EQ(reply->body, "reply " + std::to_string(i));
    }
    EXPECT_EQ(client.connections_opened(), 1u);
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST(HttpClient, ConnectionCloseOpensAFreshConnectionEachTime) {
    // Announces the close in the header and also carries it out, so the client has no reason to
    // keep the connection.
    ScriptedServer server([](std::size_t) { return Reply{ok("ok", "Connection: close\r\n"), true}; });
    HttpClient client(options());
    for (int i = 0; i < 5; ++i) {
        auto reply = send(client, post(server.url()));
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->body, "ok");
    }
    EXPECT_EQ(client.connections_opened(), 5u);
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST(HttpClient, WithoutKeepAliveEveryRequestHasItsOwnConnection) {
    ScriptedServer server([](std::size_t) { return Reply{ok()}; });
    HttpClient client(options(false));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(send(client, post(server.url())));
    EXPECT_EQ(client.connections_opened(), 3u);
    // The server never closes here by itself; it notices the client's close on its own thread, a
    // little later, so the count has to be awaited.
    EXPECT_TRUE(test::eventually([&] { return server.closed() == 3; }));
}

TEST(HttpClient, ParkedConnectionClosedByTheServerIsNotReused) {
    // Allows keep-alive in its reply, then drops the connection as if idle.
    ScriptedServer server([](std::size_t) { return Reply{ok(), true}; });
    HttpClient client(options());
    ASSERT_TRUE(send(client, post(server.url())));
    // The second request must not start before the connection is really closed. Otherwise it could
    // go out on the dying connection and fail, as in the test where a reused connection drops.
    ASSERT_TRUE(test::eventually([&] { return server.closed() == 1; }));

    auto second = send(client, post(server.url()));
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(client.connections_opened(), 2u);
    EXPECT_EQ(server.requests().size(), 2u);
}

// Two requests to one server that allows keep-alive: what follows the first
// reply decides whether its connection may carry the second request.
struct KeepAliveCase {
    std::string name;
    Reply first;
    std::chrono::milliseconds pause;  // between the two requests
    std::size_t connections;          // opened for both
};

// Each case supplies the first reply, a pause and the number of connections expected for both
// requests.
class KeepAlive : public ::testing::TestWithParam<KeepAliveCase> {};

TEST_P(KeepAlive, TheSecondRequestGetsItsOwnAnswer) {
    // The first reply is captured by value, because the script runs on the server's thread.
    ScriptedServer server([first = GetParam().first](std::size_t i) {
        if (i == 0) return first;
        return Reply{ok("second")};
    });
    // Every case is answered: a limit far above the trickle's 100 ms, so that
    // a slow machine (sanitizers, a loaded CI) cannot turn it into a timeout.
    HttpClient::Options generous = options();
    generous.total_timeout = 2000ms;
    HttpClient client(generous);
    auto first = send(client, post(server.url()));
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->status, 200u);
    EXPECT_EQ(first->body, "first");
    // No client code runs during the pause, so a stray reply waits in the socket and must be
    // discovered when the connection is about to be used again.
    std::this_thread::sleep_for(GetParam().pause);

    auto second = send(client, post(server.url()));
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->body, "second");
    // Two connections mean that the first was discarded because of surplus bytes; one means that
    // it was still in step and was reused.
    EXPECT_EQ(client.connections_opened(), GetParam().connections);
    EXPECT_EQ(server.requests().size(), 2u);
}

// "stale" is a complete, valid reply, so a client that took it for the second answer would fail on
// the body, not on parsing. The case in pieces breaks the interim status line in the middle and
// needs two pauses of 50 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepAlive,
    ::testing::Values(
        // A stale extra reply in the same write as the answer: it never reaches the next request.
        KeepAliveCase{"StrayBytesRightBehindTheReply", Reply{ok("first") + ok("stale")}, 0ms, 2},
        // ... or arriving while the connection is parked (100 ms: let it arrive).
        KeepAliveCase{"StrayReplyWhileParked", Reply{.bytes = ok("first"), .stray_later = ok("stale")}, 100ms, 2},
        // Interim replies are skipped; the connection stays in step and is reused.
        KeepAliveCase{"ContinueBeforeTheReply", Reply{"HTTP/1.1 100 Continue\r\n\r\n" + ok("first")}, 0ms, 1},
        KeepAliveCase{"SeveralInterimRepliesWithFields",
                      Reply{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
                            "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n" +
                            ok("first")},
                      0ms, 1},
        KeepAliveCase{"InterimReplyInPieces",
                      Reply{.bytes = "HTTP/1.1 100 Con",
                            .trickle = {"tinue\r\n\r\nHTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n\r\nfirst"}},
                      0ms, 1}),
    [](const auto& info) { return info.param.name; });

// A description fetch reads a refusal's header only: an interim reply is not
// the refusal.
TEST(HttpClient, InterimReplyIsSkippedWhenOnlyTheStatusIsRead) {
    // Both replies come in one write, so the 403 is already at hand when the 100 has been parsed.
    // Stopping at the first header would report status 100.
    ScriptedServer server([](std::size_t) {
        return Reply{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 403 Forbidden\r\nContent-Length: 3\r\n\r\nno!", true};
    });
    HttpClient client(
        {.total_timeout = 200ms, .keep_alive = false, .max_body_bytes = 1000, .skip_body_on_error_status = true});
    auto reply = send(client, {.method = "GET", .url = server.url()});
    ASSERT_TRUE(reply) << reply.error().message;
    // The status is the point here: skipping the body must not start before the final header has
    // been found.
    EXPECT_EQ(reply->status, 403u);
}

TEST(HttpClient, RequestOnAReusedConnectionIsNeverSentTwice) {
    // The second request arrives on the kept connection, which then drops
    // without a reply: that is reported, not retried.
    ScriptedServer server([](std::size_t i) {
        if (i == 0) return Reply{ok()};
        // Writes nothing and closes, after the server has recorded the request.
        return Reply{.bytes = "", .close_after = true};
    });
    HttpClient client(options());
    ASSERT_TRUE(send(client, post(server.url())));
    auto second = send(client, post(server.url()));
    ASSERT_FALSE(second);
    EXPECT_NE(error_of(second).find("connection closed before a reply"), std::string::npos) << error_of(second);
    // Two requests in all, the first and the failed one. A silent retry would make a third, and
    // for a command such as a skip that would mean carrying it out twice.
    EXPECT_EQ(server.requests().size(), 2u);
    // Still one connection, which shows that the failing request did travel on the kept one.
    EXPECT_EQ(client.connections_opened(), 1u);
}

TEST(HttpClient, SilentServerHitsTheTotalLimit) {
    // The connection is accepted and the request read, so it is the wait for the reply that runs
    // out, not the connect.
    ScriptedServer server([](std::size_t) { return Reply{.silent = true}; });
    HttpClient client(options());
    auto reply = send(client, post(server.url()));
    ASSERT_FALSE(reply);
    EXPECT_NE(error_of(reply).find("timed out after 200 ms"), std::string::npos) << error_of(reply);
}

TEST(HttpClient, TheLimitCoversTheWholeReplyAndIsNotRenewedByProgress) {
    // The body trickles in one byte per 50 ms: every single read is quick, the
    // whole reply is not.
    ScriptedServer server([](std::size_t) {
        // Twenty pieces at 50 ms each need about a second. The limit of 200 ms strikes after a few
        // of them, whereas a limit restarted by each read would never strike.
        return Reply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n",
                     .trickle = std::vector<std::string>(20, "x")};
    });
    HttpClient client(options());
    auto reply = send(client, post(server.url()));
    ASSERT_FALSE(reply);
    EXPECT_NE(error_of(reply).find("timed out after 200 ms"), std::string::npos) << error_of(reply);
}

TEST(HttpClient, RefusedConnectionIsAnError) {
    unsigned short port;
    {
        // Binding to port 0 yields a free port, and leaving the block closes it again. Nothing
        // listens there afterwards, so a connect is refused at once.
        net::io_context io;
        tcp::acceptor probe(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
        port = probe.local_endpoint().port();
    }
    HttpClient client(options());
    auto reply = send(client, post("http://127.0.0.1:" + std::to_string(port) + "/ctl"));
    ASSERT_FALSE(reply);
    EXPECT_NE(error_of(reply).find("Connection refused"), std::string::npos) << error_of(reply);
    // An attempt that was refused does not count as an opened connection.
    EXPECT_EQ(client.connections_opened(), 0u);
}

struct BadReplyCase {
    std::string name;
    std::string bytes;
    std::string error;
};

class BadReply : public ::testing::TestWithParam<BadReplyCase> {};

// The server closes after writing, so a client that wants more bytes sees the end of the stream
// and not a timeout. The cut-off and empty replies depend on this.
TEST_P(BadReply, EndsWithAClearError) {
    ScriptedServer server([bytes = GetParam().bytes](std::size_t) { return Reply{bytes, true}; });
    HttpClient client(options());
    auto reply = send(client, post(server.url()));
    ASSERT_FALSE(reply);
    EXPECT_NE(error_of(reply).find(GetParam().error), std::string::npos) << error_of(reply);
    // A broken reply does not lead to a second attempt.
    EXPECT_EQ(server.requests().size(), 1u);
}

// The three oversized cases cover the ways a body can be delimited: by length, by close and by
// chunks. The chunk size 800 is hexadecimal, that is 2048 bytes, against a limit of 1000. CutShort
// promises 10 bytes and delivers 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadReply,
    ::testing::Values(
        BadReplyCase{"OversizedByLength", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'a'),
                     "reply body exceeds 1000 bytes"},
        BadReplyCase{"OversizedUntilClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'a'),
                     "reply body exceeds 1000 bytes"},
        BadReplyCase{
            "OversizedChunked",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'a') + "\r\n0\r\n\r\n",
            "reply body exceeds 1000 bytes"},
        BadReplyCase{"NotHttp", "garbage\r\n\r\n", "malformed HTTP reply"},
        BadReplyCase{"BadStatusLine", "HTTP/1.1 abc OK\r\n\r\n", "malformed HTTP reply"},
        BadReplyCase{"BadContentLength", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", "malformed HTTP reply"},
        BadReplyCase{"NoReply", "", "connection closed before a reply"},
        BadReplyCase{"CutShort", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
                     "connection closed in the middle of the reply"}),
    [](const auto& info) { return info.param.name; });

TEST(HttpClient, InvalidUrlsAreErrorsWithoutAConnection) {
    HttpClient client(options());
    // The explicit length 6 keeps the NUL inside the string; built from the literal alone it would
    // end at "http:". The last entry carries a line break, which would otherwise end up in the
    // request line.
    for (std::string url : std::vector<std::string>{"", "not a url", "http://:1400/x", "http:///x", "ftp://127.0.0.1/x",
                                                    "http://127.0.0.1:0/x", std::string("http:\0", 6), "http:#",
                                                    "http:?", "http://127.0.0.1:1400/x\ny"}) {
        auto reply = send(client, post(url));
        ASSERT_FALSE(reply) << url;
        EXPECT_NE(error_of(reply).find("invalid URL"), std::string::npos) << error_of(reply);
    }
    // Refusal comes from looking at the URL alone, before any connection is made.
    EXPECT_EQ(client.connections_opened(), 0u);
}

TEST(HttpClient, ErrorStatusWithEmptyBodyReadsAsTheSoapError) {
    ScriptedServer server(
        [](std::size_t) { return Reply{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"}; });
    HttpClient client(options());
    auto reply = send(client, post(server.url()));
    // For the client, a 500 is a reply like any other and no error. Only soap_reply_to_result
    // turns it into one.
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 500u);
    EXPECT_EQ(reply->body, "");
    auto soap = soap_reply_to_result("Play", *reply);
    ASSERT_FALSE(soap);
    // The text ends right after the colon and space because the empty body leaves no detail to
    // add.
    EXPECT_TRUE(soap.error().message.ends_with("Internal Server Error): ")) << soap.error().message;
}

TEST(HttpClient, NoContentIsASuccessWithAnEmptyBody) {
    // This reply has neither a length nor a body, and the server keeps the connection open. A
    // client that read on until the close would run into its time limit.
    ScriptedServer server([](std::size_t) { return Reply{"HTTP/1.1 204 No Content\r\n\r\n"}; });
    HttpClient client(options());
    auto reply = send(client, post(server.url()));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 204u);
    // Compares with a successful result holding empty text, so an error would not match.
    EXPECT_EQ(soap_reply_to_result("Play", *reply), std::string());
}

TEST(HttpClient, SkipBodyOnErrorStatusReadsOnlyTheHeader) {
    ScriptedServer server([](std::size_t i) {
        // The body of 5000 bytes is above the client's limit of 1000. Getting the status rather
        // than a size error shows that the body was left alone.
        if (i == 0) return Reply{"HTTP/1.1 403 Forbidden\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'a')};
        return Reply{ok("description")};
    });
    // Without keep-alive the unread body goes away with its connection and cannot stand in front
    // of the next reply.
    auto opts = options(false);
    opts.skip_body_on_error_status = true;
    HttpClient client(opts);
    auto refused = send(client, {.method = "GET", .url = server.url()});
    ASSERT_TRUE(refused) << refused.error().message;
    EXPECT_EQ(refused->status, 403u);
    EXPECT_EQ(refused->body, "");
    // The option concerns error statuses only; a 200 is still read in full.
    auto fine = send(client, {.method = "GET", .url = server.url()});
    ASSERT_TRUE(fine) << fine.error().message;
    EXPECT_EQ(fine->body, "description");
}

TEST(HttpClient, SendsOnlyTheGivenHeadersPlusHostAndLength) {
    ScriptedServer server([](std::size_t) { return Reply{ok()}; });
    HttpClient client(options());
    HttpRequest request{.method = "POST",
                        .url = server.url("/MediaRenderer/AVTransport/Control"),
                        .headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                                    {"SOAPAction", "\"urn:schemas-upnp-org:service:AVTransport:1#Play\""}},
                        .body = "<envelope/>"};
    // The request is passed as a copy, and the comparison below is byte for byte, so any header
    // added by the client on its own would be noticed.
    ASSERT_TRUE(send(client, request));
    ASSERT_TRUE(send(client, {.method = "GET", .url = server.url("/xml/device_description.xml")}));

    const auto host = server.url("").substr(7);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0],
              "POST /MediaRenderer/AVTransport/Control HTTP/1.1\r\n"
              "Host: " +
                  host +
                  "\r\n"
                  "Content-Type: text/xml; charset=\"utf-8\"\r\n"
                  "SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#Play\"\r\n"
                  "Content-Length: 11\r\n"
                  "\r\n"
                  "<envelope/>");
    // A request without a body gets no Content-Length.
    EXPECT_EQ(seen[1], "GET /xml/device_description.xml HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
}

TEST(HttpClient, ReportsTheLocalAddressAndHandsItToLateHeaders) {
    ScriptedServer server([](std::size_t) { return Reply{ok("ok", "SID: uuid:sub-7\r\n")}; });
    HttpClient client(options());
    std::vector<std::string> handed;
    // Twice: the second request goes out on the kept connection.
    for (int i = 0; i < 2; ++i) {
        HttpRequest request{.method = "SUBSCRIBE", .url = server.url("/Event"), .headers = {{"NT", "upnp:event"}}};
        // The callback receives the local address of the connection in use, which exists only once
        // there is a connection. It lets a header such as CALLBACK name an address the server can
        // reach.
        request.local_headers = [&](const std::string& local) {
            handed.push_back(local);
            return HttpHeaders{{"CALLBACK", "<http://" + local + ":3400/event>"}};
        };
        auto reply = send(client, std::move(request));
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->local_address, "127.0.0.1");
        // The server wrote "SID", so this also shows that the lookup ignores case.
        EXPECT_EQ(reply->header("sid"), "uuid:sub-7");
    }
    EXPECT_EQ(client.connections_opened(), 1u);
    // Called once per request, also when the connection is reused and no new connect takes place.
    EXPECT_EQ(handed, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
    const auto host = server.url("").substr(7);
    for (const auto& seen : server.requests()) {
        // The late headers follow the ones given up front.
        EXPECT_EQ(seen, "SUBSCRIBE /Event HTTP/1.1\r\nHost: " + host +
                            "\r\nNT: upnp:event\r\nCALLBACK: <http://127.0.0.1:3400/event>\r\n\r\n");
    }
}

TEST(HttpClient, ARequestsOwnLimitsReplaceTheClients) {
    // Each of the three replies is made to violate or bypass one limit, in the order in which the
    // requests below are sent.
    ScriptedServer server([](std::size_t i) {
        if (i == 0) return Reply{.silent = true};
        if (i == 1) return Reply{ok(std::string(500, 'x'))};
        return Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 100000\r\n\r\n"};
    });
    // With 60 s and 1000 bytes, neither of the client's own limits would be reached by the first
    // two requests, so an error can only come from the limits in the request.
    HttpClient client({.total_timeout = 60s, .keep_alive = true, .max_body_bytes = 1000});

    HttpRequest slow = post(server.url());
    slow.total_timeout = 100ms;
    auto timed_out = send(client, std::move(slow));
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, ErrorKind::timeout);
    EXPECT_NE(error_of(timed_out).find("timed out after 100 ms"), std::string::npos) << error_of(timed_out);

    HttpRequest small = post(server.url());
    // The body of 500 bytes fits the client's 1000 but not this 100.
    small.max_body_bytes = 100;
    auto too_large = send(client, std::move(small));
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().kind, ErrorKind::too_large);
    EXPECT_NE(error_of(too_large).find("reply body exceeds 100 bytes"), std::string::npos) << error_of(too_large);

    HttpRequest refused = post(server.url());
    // The reply announces 100000 bytes and sends none, so anything but stopping after the header
    // would fail.
    refused.skip_body_on_error_status = true;
    auto status_only = send(client, std::move(refused));
    ASSERT_TRUE(status_only) << status_only.error().message;
    EXPECT_EQ(status_only->status, 404u);
    EXPECT_EQ(status_only->body, "");
}

TEST(HttpClient, AHeaderWithALineBreakIsRefusedBeforeAnythingIsSent) {
    ScriptedServer server([](std::size_t) { return Reply{ok()}; });
    HttpClient client(options());
    HttpRequest given = post(server.url());
    // A line break inside the value would start a new header line on the wire.
    given.headers.emplace_back("SID", "uuid:1\r\nInjected: 1");
    HttpRequest late = post(server.url());
    // Headers made by the callback exist only at sending time, so they need the same check at that
    // later point; a lone "\n" is enough to be refused.
    late.local_headers = [](const std::string&) { return HttpHeaders{{"CALLBACK", "<http://a/>\nInjected: 1"}}; };
    for (auto& request : {given, late}) {
        auto reply = send(client, request);
        ASSERT_FALSE(reply);
        EXPECT_NE(error_of(reply).find("bad request header"), std::string::npos) << error_of(reply);
    }
    // Holds for both routes: not even the first part of a request reached the server as a complete
    // head.
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, SharedByManyCoroutinesOnSeveralThreads) {
    ScriptedServer server([](std::size_t i) { return Reply{ok(std::to_string(i))}; });
    HttpClient client(options());
    // Nothing is parked yet, so this must simply do nothing and leave the client usable.
    client.close_idle();
    constexpr int kTasks = 16, kEach = 5;
    std::atomic<int> succeeded{0};
    net::io_context io;
    for (int t = 0; t < kTasks; ++t) {
        net::co_spawn(
            io,
            [&]() -> net::awaitable<void> {
                // Each task sends its requests one after the other, so no more than 16 are under
                // way at any moment, out of 80 in total.
                for (int i = 0; i < kEach; ++i) {
                    auto reply = co_await client.send(post(server.url()));
                    if (reply && reply->status == 200) ++succeeded;
                }
            },
            net::detached);
    }
    std::vector<std::thread> threads;
    // Four threads share one io_context, so a coroutine may resume on a different thread than the
    // one it was suspended on, and the client's shared state is used from all of them.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });
    // After the joins no coroutine is left that could refer to the locals captured by reference.
    for (auto& t : threads) t.join();
    EXPECT_EQ(succeeded.load(), kTasks * kEach);
    // Parked connections are reused, so there need never be more than one per task.
    EXPECT_LE(client.connections_opened(), static_cast<std::uint64_t>(kTasks));
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kTasks * kEach));
}

// A burst to one player holds a few connections, not one per request: the rest
// wait their turn, and one that cannot get a turn in time fails without ever
// connecting.
TEST(HttpClient, ABurstToOneHostTakesTurnsWithinTheLimit) {
    // The script needs the server that is only being constructed with it. The pointer is filled in
    // before the first request and is atomic because the server's thread reads it.
    std::atomic<ScriptedServer*> self{nullptr};
    std::size_t most_open = 0;  // the server's thread only
    ScriptedServer server([&](std::size_t) {
        // Taken on every request, while the requesting connection itself is open, so the count
        // includes it.
        most_open = std::max(most_open, self.load()->connections() - self.load()->closed());
        // The body follows 50 ms after the header, which keeps each connection busy long enough
        // for the others to pile up.
        return Reply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", .close_after = true, .trickle = {"ok"}};
    });
    self = &server;
    // Ten requests at three a time need about four rounds of 50 ms, far below the 5 s limit, so
    // waiting for a turn does not make any of them fail.
    HttpClient client({.total_timeout = 5s, .keep_alive = false, .max_connections_per_host = 3});
    std::atomic<int> succeeded{0};
    net::io_context io;
    for (int i = 0; i < 10; ++i) {
        net::co_spawn(
            io,
            [&]() -> net::awaitable<void> {
                auto reply = co_await client.send(post(server.url()));
                if (reply && reply->body == "ok") ++succeeded;
            },
            net::detached);
    }
    // A second thread runs the same context, so turns are taken and given back concurrently.
    std::thread other([&] { io.run(); });
    io.run();
    other.join();
    EXPECT_EQ(succeeded.load(), 10);
    EXPECT_EQ(server.connections(), 10u);
    // All ten replies have arrived by now, so the script no longer writes this variable.
    EXPECT_LE(most_open, 3u);
}

TEST(HostSlots, AWaitEndsAtItsDeadlineAndTurnsPassOnInOrder) {
    // One slot per host, so any second request for the same host has to wait.
    HostSlots slots(1);
    std::vector<std::string> order;
    net::io_context io;
    // Kept in a named variable because the coroutines use its captures, which live in the lambda
    // object and not in the coroutine.
    auto in_line = [&](std::string name) -> net::awaitable<void> {
        // The slot is a local of the coroutine and is given back when it returns, which lets the
        // next in line proceed.
        auto slot = co_await slots.acquire("player", std::chrono::steady_clock::now() + 5s);
        if (slot) order.push_back(name);
    };
    net::co_spawn(
        io,
        [&]() -> net::awaitable<void> {
            auto ex = co_await net::this_coro::executor;
            {
                auto held = co_await slots.acquire("player", std::chrono::steady_clock::now() + 5s);
                EXPECT_TRUE(held);
                // The only slot is held by this very coroutine, so the wait can end in no other
                // way than by its deadline.
                auto late = co_await slots.acquire("player", std::chrono::steady_clock::now() + 20ms);
                EXPECT_FALSE(late);
                // The expired waiter has left the line. If it stayed, a later release could hand
                // the slot to someone who is no longer there.
                EXPECT_EQ(slots.waiting("player"), 0u);
                // Slots are counted per host: this one is granted although "player" is fully
                // taken.
                EXPECT_TRUE(co_await slots.acquire("another player", std::chrono::steady_clock::now() + 20ms));
                net::co_spawn(ex, in_line("first"), net::detached);
                net::co_spawn(ex, in_line("second"), net::detached);
                // Gives both spawned coroutines time to get in line, in the order of their
                // spawning, while the slot is still held.
                net::steady_timer let_them_queue(ex, 10ms);
                co_await let_them_queue.async_wait(net::use_awaitable);
                EXPECT_EQ(slots.waiting("player"), 2u);
            }
        },
        net::detached);
    io.run();
    // Leaving the block released the held slot, and it went to the longest waiting first.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(slots.in_flight("player"), 0u);
}

// A run time that ends with requests still waiting their turn (Quit in the
// middle of a burst) takes them out of the line: nothing of its own is left in
// the slots that outlive it.
TEST(HostSlots, WaitersOfAnEndedRunTimeLeaveTheLine) {
    // Declared outside the block so that it outlives the io_context, as the slots of a long-lived
    // client do.
    HostSlots slots(1);
    {
        net::io_context io;
        auto hold = [&]() -> net::awaitable<void> {
            // With a deadline of an hour, no waiter can drop out by timeout during the test; only
            // the end of the context removes it.
            auto slot = co_await slots.acquire("player", std::chrono::steady_clock::now() + 1h);
            net::steady_timer forever(co_await net::this_coro::executor, 1h);
            co_await forever.async_wait(net::as_tuple(net::use_awaitable));
        };
        net::co_spawn(io, hold(), net::detached);
        net::co_spawn(io, hold(), net::detached);
        net::co_spawn(io, hold(), net::detached);
        // Returns after 20 ms with all three coroutines suspended: one holding the slot, two in
        // line.
        io.run_for(20ms);
        EXPECT_EQ(slots.in_flight("player"), 1u);
        EXPECT_EQ(slots.waiting("player"), 2u);
    }
    // Destroying the context destroyed the suspended coroutines, and with them the held slot and
    // both places in the line.
    EXPECT_EQ(slots.in_flight("player"), 0u);
    EXPECT_EQ(slots.waiting("player"), 0u);
}

TEST(HttpClient, CloseIdleDropsParkedConnections) {
    ScriptedServer server([](std::size_t) { return Reply{ok()}; });
    HttpClient client(options());
    ASSERT_TRUE(send(client, post(server.url())));
    client.close_idle();
    // Shows that the parked connection was really closed, not merely forgotten: the server sees
    // the end of the stream.
    EXPECT_TRUE(test::eventually([&] { return server.closed() == 1; }));
    // The client remains usable after close_idle and simply connects anew, which makes two in
    // total.
    ASSERT_TRUE(send(client, post(server.url())));
    EXPECT_EQ(client.connections_opened(), 2u);
}

// The simulated household's broken replies (tools/sim/http_faults.h), served
// by its own HTTP server on 127.0.0.1.
class FaultServer {
public:
    // The fault is copied into the handler, which gives the same broken reply to every request.
    explicit FaultServer(sim::HttpFault fault)
        : work_(io_.get_executor()),
          server_(sim::HttpServer::create(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0),
                                          [fault](sim::HttpRequest&&) {
                                              sim::HttpReply reply;
                                              reply.fault = fault;
                                              return reply;
                                          })) {
        // The thread starts before the server is opened. The work guard keeps run() from returning
        // in between for lack of work.
        thread_ = std::thread([this] { io_.run(); });
        server_->open();
    }
    // The server is closed first, then the guard released. Stopping ends replies that would go on
    // forever, and the join comes before the members are destroyed.
    ~FaultServer() {
        server_->close();
        work_.reset();
        io_.stop();
        thread_.join();
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_->endpoint().port()) + "/xml/device_description.xml";
    }

private:
    net::io_context io_;
    // Optional, so that the guard can be released in the destructor before the context itself
    // goes.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work_;
    std::shared_ptr<sim::HttpServer> server_;
    std::thread thread_;
};

struct FaultCase {
    sim::HttpFault fault;
    ErrorKind kind;
};

// Both ways the program reads: SOAP replies (4 MiB bodies, kept connections)
// and device descriptions (64 KiB, refusals not read).
struct ClientProfile {
    std::string name;
    HttpClient::Options options;
};

// Every fault is combined with every profile: ten faults and two profiles make 20 tests.
class FaultMatrix : public ::testing::TestWithParam<std::tuple<FaultCase, ClientProfile>> {};

TEST_P(FaultMatrix, EndsWithItsKindHavingReadNoMoreThanTheCap) {
    const auto& [fault, profile] = GetParam();
    FaultServer server(fault.fault);
    HttpClient client(profile.options);
    auto reply = send(client, {.method = "GET", .url = server.url()});
    // The status is read only if a reply came back after all, which is when the assertion fails.
    ASSERT_FALSE(reply) << "status " << reply->status;
    EXPECT_EQ(reply.error().kind, fault.kind) << reply.error().message;
    const auto& o = profile.options;
    // Headers are allowed for twice and the body once; the 64 KiB added below leave room for a
    // read that goes past the limit before it is noticed. A client that checked only the finished
    // reply would exceed this on an endless one.
    const std::uint64_t cap = 2 * o.max_header_bytes + o.max_body_bytes;
    EXPECT_LE(client.bytes_received(), cap + 64 * 1024);
}

// Expected kinds follow from what goes wrong: no progress in time is a timeout, endless data is
// too_large, a reset is a transport error and contradictory framing is a parse error. Test names
// join fault and profile, and both parts are needed to keep them unique.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMatrix,
    ::testing::Combine(
        ::testing::Values(FaultCase{sim::HttpFault::silent, ErrorKind::timeout},
                          FaultCase{sim::HttpFault::slow_body, ErrorKind::timeout},
                          FaultCase{sim::HttpFault::endless_chunked_body, ErrorKind::too_large},
                          FaultCase{sim::HttpFault::endless_chunk_extension, ErrorKind::too_large},
                          FaultCase{sim::HttpFault::endless_trailer, ErrorKind::too_large},
                          FaultCase{sim::HttpFault::reset_mid_body, ErrorKind::transport},
                          FaultCase{sim::HttpFault::huge_body, ErrorKind::too_large},
                          FaultCase{sim::HttpFault::garbage_status_line, ErrorKind::parse},
                          FaultCase{sim::HttpFault::duplicate_content_length, ErrorKind::parse},
                          FaultCase{sim::HttpFault::endless_interim_replies, ErrorKind::too_large}),
        // Small limits, so that even a sanitizer build reads to the cap well
        // within the 200 ms limit.
        ::testing::Values(ClientProfile{"Soap",
                                        {.total_timeout = 200ms, .keep_alive = true, .max_body_bytes = 256 * 1024}},
                          ClientProfile{"Description",
                                        {.total_timeout = 200ms,
                                         .keep_alive = false,
                                         .max_body_bytes = 64 * 1024,
                                         .skip_body_on_error_status = true}})),
    [](const auto& info) {
        return std::string(sim::http_fault_name(std::get<0>(info.param).fault)) + "_" + std::get<1>(info.param).name;
    });

TEST(HttpClient, ALongChunkedReplyWithinTheLimitsIsRead) {
    // Many small chunks, extensions and a trailer that fit: framing is
    // counted, not refused.
    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string expected;
    // Each chunk carries 10 bytes, "a" in hexadecimal, so 100 chunks make exactly the 1000
    // allowed: the limit itself is still accepted. On the wire a chunk takes 26 bytes, 2600 in
    // all, so the framing must not count against the body limit.
    for (int i = 0; i < 100; ++i) {
        reply += "a;name=value\r\n0123456789\r\n";
        expected += "0123456789";
    }
    reply += "0\r\nX-Checksum: 1\r\n\r\n";
    ScriptedServer server([reply](std::size_t) { return Reply{reply}; });
    HttpClient client({.total_timeout = 200ms, .keep_alive = true, .max_body_bytes = 1000});
    auto got = send(client, post(server.url()));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->body, expected);
    // The counter covers everything read from the socket, including chunk headers, extensions and
    // the trailer, and not just the body.
    EXPECT_EQ(client.bytes_received(), reply.size());
}

}  // namespace
}  // namespace trellin::sonos
