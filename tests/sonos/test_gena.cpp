// SUBSCRIBE, renewal and UNSUBSCRIBE against a scripted player on
// 127.0.0.2:1400 (in a private network namespace), through the HTTP client.
#include "sonos/gena.h"
#include "sonos/http_client.h"
#include "support/run_async.h"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <functional>
#include <mutex>
#include <thread>

namespace trellin::sonos {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Results arrive as a tuple led by the error code, so a dropped connection is handled by testing
// ec instead of catching an exception.
constexpr auto use_tuple = net::as_tuple(net::use_awaitable);

// Reads one request head per connection, writes what the script says and
// closes; an empty reply is silence.
class ScriptedPlayer {
public:
    // The acceptor listens before the constructor returns, so a client may connect at once. The
    // accept loop is spawned before the thread starts; otherwise run() could find no work and
    // return.
    explicit ScriptedPlayer(std::string reply)
        : reply_(std::move(reply)), acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.2"), 1400)) {
        net::co_spawn(io_, accept_loop(), net::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    // The accept loop and a silent connection would keep run() busy, so the context is stopped
    // first. The join must come before the members go, as the thread uses them.
    ~ScriptedPlayer() {
        io_.stop();
        thread_.join();
    }

    struct Seen {
        std::string request;
        std::string peer;
    };
    // Returns a copy taken under the lock, because the player's thread may still append.
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    // Each connection gets its own coroutine, so a silent one does not hold up the next accept.
    net::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor_.async_accept(use_tuple);
            if (ec) co_return;
            net::co_spawn(io_, serve(std::move(socket)), net::detached);
        }
    }

    net::awaitable<void> serve(tcp::socket socket) {
        std::string buffer;
        // The read may fetch bytes beyond the blank line; n counts up to and including it, which
        // is why only the first n bytes are recorded.
        auto [ec, n] = co_await net::async_read_until(socket, net::dynamic_buffer(buffer), "\r\n\r\n", use_tuple);
        if (ec) co_return;
        {
            boost::system::error_code pec;
            std::lock_guard lock(mutex_);
            // Recorded before anything is written, so a client that has its reply can rely on
            // finding the request in seen().
            seen_.push_back({buffer.substr(0, n), socket.remote_endpoint(pec).address().to_string()});
        }
        // Waiting keeps the socket open. Returning here would close it, and the client would
        // report a closed connection rather than a timeout.
        if (reply_.empty()) {
            net::steady_timer timer(io_, 1h);
            co_await timer.async_wait(use_tuple);
            co_return;
        }
        // The outcome is ignored: in the oversized cases the client may hang up before everything
        // is written.
        co_await net::async_write(socket, net::buffer(reply_), use_tuple);
    }

    std::string reply_;
    net::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// These limits differ from the ones the refusal cases expect (200 ms, 65536 bytes), so those
// messages show that the subscription calls apply limits of their own.
HttpClient::Options options() { return {.total_timeout = 5s, .keep_alive = true, .max_body_bytes = 1000}; }

// Grants 3600 seconds where the tests ask for 600, so a result that echoed the request would be
// noticed.
const std::string kGranted =
    "HTTP/1.1 200 OK\r\nSID: uuid:RINCON_1_sub0000000123\r\nTIMEOUT: Second-3600\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";

TEST(Gena, SubscribeNamesTheAddressThePlayerSeesInItsCallback) {
    ScriptedPlayer player(kGranted);
    HttpClient client(options());
    auto sub = test::run_async(gena_subscribe(client, "127.0.0.2", kAvTransportEvents, 3400, "/event", 600s, 1000ms));
    ASSERT_TRUE(sub) << sub.error().message;
    EXPECT_EQ(sub->sid, "uuid:RINCON_1_sub0000000123");
    EXPECT_EQ(sub->timeout, 3600s);

    const auto seen = player.seen();
    ASSERT_EQ(seen.size(), 1u);
    // The address the client reports must be the one seen from the other end, since the player
    // calls back to it.
    EXPECT_EQ(sub->local_address, seen[0].peer);
    EXPECT_EQ(seen[0].request,
              "SUBSCRIBE /MediaRenderer/AVTransport/Event HTTP/1.1\r\n"
              "Host: 127.0.0.2:1400\r\n"
              "Connection: close\r\n"
              "CALLBACK: <http://" +
                  seen[0].peer +
                  ":3400/event>\r\n"
                  "NT: upnp:event\r\n"
                  "TIMEOUT: Second-600\r\n\r\n");
}

// A renewal names the subscription by SID and sends neither CALLBACK nor NT; an unsubscribe drops
// TIMEOUT as well.
TEST(Gena, RenewalAndUnsubscribeCarryTheSid) {
    ScriptedPlayer player(kGranted);
    HttpClient client(options());
    auto renewed = test::run_async(
        gena_renew(client, "127.0.0.2", kZoneGroupTopologyEvents, "uuid:RINCON_1_sub0000000123", 600s, 1000ms));
    ASSERT_TRUE(renewed) << renewed.error().message;
    EXPECT_EQ(renewed->timeout, 3600s);
    auto gone = test::run_async(
        gena_unsubscribe(client, "127.0.0.2", kZoneGroupTopologyEvents, "uuid:RINCON_1_sub0000000123", 1000ms));
    ASSERT_TRUE(gone) << gone.error().message;

    const auto seen = player.seen();
    // Each call takes its own connection, because the player serves a single request per
    // connection.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].request,
              "SUBSCRIBE /ZoneGroupTopology/Event HTTP/1.1\r\nHost: 127.0.0.2:1400\r\nConnection: close\r\n"
              "SID: uuid:RINCON_1_sub0000000123\r\nTIMEOUT: Second-600\r\n\r\n");
    EXPECT_EQ(seen[1].request,
              "UNSUBSCRIBE /ZoneGroupTopology/Event HTTP/1.1\r\nHost: 127.0.0.2:1400\r\nConnection: close\r\n"
              "SID: uuid:RINCON_1_sub0000000123\r\n\r\n");
}

struct Refusal {
    std::string name;
    std::string reply;  // empty: the player never answers
    ErrorKind kind;
    std::string message;  // of the SUBSCRIBE
};

class GenaRefusal : public ::testing::TestWithParam<Refusal> {};

// The 200 ms passed here is the figure the Silent case expects in its message.
TEST_P(GenaRefusal, EndsWithItsKind) {
    ScriptedPlayer player(GetParam().reply);
    HttpClient client(options());
    auto sub =
        test::run_async(gena_subscribe(client, "127.0.0.2", kRenderingControlEvents, 3400, "/event", 600s, 200ms));
    // The sid is read only when the assertion fails, which is exactly when sub holds a value.
    ASSERT_FALSE(sub) << sub->sid;
    EXPECT_EQ(sub.error().kind, GetParam().kind);
    EXPECT_EQ(sub.error().message, GetParam().message);
}

// Sizes are chosen to pass the limits clearly: 102400 header bytes against 16384, and 70000 body
// bytes against 65536. The names become part of the test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenaRefusal,
    ::testing::Values(
        Refusal{"Gone", "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n", ErrorKind::http_status,
                "SUBSCRIBE failed (412 Precondition Failed)"},
        Refusal{"NoSid", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ErrorKind::parse,
                "SUBSCRIBE: reply without SID"},
        Refusal{"Silent", "", ErrorKind::timeout, "read reply from 127.0.0.2:1400: timed out after 200 ms"},
        // Bounded by the client: a header that never ends is not read on and on.
        Refusal{"EndlessHeader", "HTTP/1.1 200 OK\r\nSID: " + std::string(100 * 1024, 'x'), ErrorKind::too_large,
                "read reply from 127.0.0.2:1400: reply header exceeds 16384 bytes"},
        Refusal{"LargeBody",
                "HTTP/1.1 200 OK\r\nSID: uuid:1\r\nContent-Length: 70000\r\n\r\n" + std::string(70000, 'b'),
                ErrorKind::too_large, "read reply from 127.0.0.2:1400: reply body exceeds 65536 bytes"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace trellin::sonos
