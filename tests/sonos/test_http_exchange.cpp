// The client's request and reply on Beast's test stream: every I/O made to
// fail in turn, and hostile replies read only up to their bounds.
#include "sonos/http_exchange.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/_experimental/test/fail_count.hpp>
#include <boost/beast/_experimental/test/stream.hpp>

#include <set>
#include <string>

namespace trellin::sonos {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using http_exchange::ReplyLimits;

constexpr ReplyLimits kLimits{.max_header_bytes = 1024, .max_body_bytes = 4096};

struct Exchange {
    http_exchange::Exchanged done;
    std::string sent;        // what reached the peer
    std::size_t read_bytes;  // what the client took from the stream
};

// One request on a test stream whose peer has already written `reply` (and
// closed, when `close` holds); the n-th I/O fails when `fail_at` is given.
Exchange run(std::string_view reply, std::optional<std::size_t> fail_at = std::nullopt, bool close = true,
             const ReplyLimits& limits = kLimits) {
    net::io_context io;
    beast::test::fail_count fc(fail_at.value_or(std::size_t(-1)));
    beast::test::stream client(io, fc);
    beast::test::stream peer(io);
    client.connect(peer);
    client.read_size(40);  // many small reads, each one a step that can fail
    client.write_size(40);
    client.append(reply);
    if (close) peer.close();

    http::request<http::string_body> request{http::verb::subscribe, "/Event", 11};
    request.set(http::field::host, "127.0.0.2:1400");
    request.set("SID", "uuid:sub-1");
    std::atomic<std::uint64_t> received{0};
    auto future = net::co_spawn(io, http_exchange::exchange_on(client, request, "127.0.0.2:1400", limits, received),
                                net::use_future);
    io.run();
    return {future.get(), std::string(peer.str()), client.nread_bytes()};
}

const std::string kReply =
    "HTTP/1.1 100 Continue\r\n\r\n"
    "HTTP/1.1 200 OK\r\nSID: uuid:sub-1\r\nTIMEOUT: Second-300\r\nTransfer-Encoding: chunked\r\n\r\n"
    "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";

TEST(HttpExchange, EachFailingStepEndsTheRequestNamingIt) {
    std::set<std::string> steps;
    std::size_t fail_at = 0;
    for (;; ++fail_at) {
        ASSERT_LT(fail_at, 200u) << "never succeeded";
        Exchange r = run(kReply, fail_at);
        if (r.done.reply) break;
        const Error& e = r.done.reply.error();
        EXPECT_EQ(e.kind, ErrorKind::transport) << e.message;
        EXPECT_FALSE(r.done.reusable);
        const auto colon = e.message.find(" 127.0.0.2:1400: ");
        ASSERT_NE(colon, std::string::npos) << e.message;
        steps.insert(e.message.substr(0, colon));
    }
    EXPECT_EQ(steps, (std::set<std::string>{"send to", "read reply from"}));
    // Every write of the request and every read of the reply was a step.
    EXPECT_GT(fail_at, kReply.size() / 40 + 2);

    Exchange whole = run(kReply);
    ASSERT_TRUE(whole.done.reply) << whole.done.reply.error().message;
    EXPECT_EQ(whole.done.reply->status, 200u);
    EXPECT_EQ(whole.done.reply->body, "hello world");
    EXPECT_EQ(whole.done.reply->header("sid"), "uuid:sub-1");
    EXPECT_EQ(whole.done.reply->header("Timeout"), "Second-300");
    EXPECT_EQ(whole.done.reply->header("NT"), "");
    EXPECT_TRUE(whole.sent.starts_with("SUBSCRIBE /Event HTTP/1.1\r\n")) << whole.sent;
    EXPECT_NE(whole.sent.find("SID: uuid:sub-1\r\n"), std::string::npos) << whole.sent;
}

TEST(HttpExchange, KeptOnlyWhenNothingFollowsTheReply) {
    // Not a whole number of reads long: the stray reply's start is read with its end.
    const std::string reply = "HTTP/1.1 200 OK\r\nServer: x\r\nContent-Length: 2\r\n\r\nok";
    EXPECT_TRUE(run(reply, std::nullopt, false).done.reusable);
    EXPECT_FALSE(run(reply + "HTTP/1.1 200 OK\r\n", std::nullopt, false).done.reusable);
    EXPECT_FALSE(run("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok").done.reusable);
}

struct Oversized {
    std::string name;
    std::string reply;
    std::string message;  // after "read reply from 127.0.0.2:1400: "
};

class OversizedReply : public ::testing::TestWithParam<Oversized> {};

TEST_P(OversizedReply, EndsAsTooLargeHavingReadNoMoreThanTheCap) {
    // The peer stays open: an unbounded read would wait for more.
    Exchange r = run(GetParam().reply, std::nullopt, false);
    ASSERT_FALSE(r.done.reply) << r.done.reply->body.size();
    EXPECT_EQ(r.done.reply.error().kind, ErrorKind::too_large);
    EXPECT_EQ(r.done.reply.error().message, "read reply from 127.0.0.2:1400: " + GetParam().message);
    EXPECT_LE(r.read_bytes, kLimits.reply_bytes());
}

std::string chunked(std::size_t chunks, std::string_view chunk_line = "10") {
    std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t i = 0; i < chunks; ++i) out += std::string(chunk_line) + "\r\n0123456789abcdef\r\n";
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedReply,
    ::testing::Values(
        Oversized{"EndlessHeader", "HTTP/1.1 200 OK\r\nX: " + std::string(64 * 1024, 'a'),
                  "reply header exceeds 1024 bytes"},
        Oversized{"EndlessChunkLine", chunked(1) + "10;" + std::string(64 * 1024, 'e'),
                  "reply has a header, chunk line or trailer longer than 1024 bytes"},
        Oversized{"DeclaredBody", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(8192, 'b'),
                  "reply body exceeds 4096 bytes"},
        Oversized{"ChunkedBody", chunked(1000), "reply body exceeds 4096 bytes"},
        Oversized{"ChunkExtensions", chunked(1000, "10;" + std::string(200, 'e')), "reply exceeds 6144 bytes in all"},
        Oversized{"InterimReplies",
                  [] {
                      std::string out;
                      for (int i = 0; i < 1000; ++i) out += "HTTP/1.1 100 Continue\r\n\r\n";
                      return out;
                  }(),
                  "interim replies exceed 1024 bytes"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace trellin::sonos
