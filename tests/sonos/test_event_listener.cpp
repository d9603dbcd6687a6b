// The event listener against a hostile network, at a lowered descriptor limit
// (this binary's own: the limit is process-wide). 127.0.0.2 plays the one
// player subscribed at, 127.0.0.3 a stranger; the clients are plain blocking
// sockets in this process, so they count against the same limit.
#include "log/log.h"
#include "sonos/event_listener.h"
#include "support/connect_from.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trellin::sonos {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;

// Low enough that leaks show: 80 stranger sockets fit, but if the listener kept its ends as well
// that would be 160. High enough for the cap case, where 40 client ends and 32 served ones make
// 72.
constexpr rlim_t kDescriptorLimit = 128;
constexpr std::size_t kMaxConnections = 32;
constexpr auto kBackoff = 20ms;
const char* const kPlayer = "127.0.0.2";
const char* const kStranger = "127.0.0.3";

class LowDescriptorLimit : public ::testing::Environment {
public:
    void SetUp() override {
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        // Only the soft limit is lowered, and never above the hard one, which setrlimit would
        // refuse.
        limit.rlim_cur = std::min(limit.rlim_max, kDescriptorLimit);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
};
// Registered while globals are initialised, before the tests run; the variable exists for that
// side effect alone. GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] const auto* const kLimit = ::testing::AddGlobalTestEnvironment(new LowDescriptorLimit);

std::size_t open_descriptors() {
    std::size_t n = 0;
    // The iterator's own descriptor is in the count. It is there on each call, so it cancels out
    // when two counts are compared.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

using test::connect_from;

// True when the listener has closed the connection (without a word).
bool closed_by_listener(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A zero timeout makes this a look, not a wait. No event means that the connection is open and
    // quiet; waiting is left to eventually, which asks again.
    if (::poll(&p, 1, 0) != 1) return false;
    char byte;
    // MSG_PEEK leaves any byte in place, so the check can be repeated on the same socket. An
    // orderly close reads as 0; a reset also counts, since closing a socket with unread input can
    // send one.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

std::string notify_request(std::string_view body = "<e:propertyset/>") {
    // The SID is the one the fixture's handler counts and the leftover test keeps; changing it
    // here alone would make both miss the event.
    return "NOTIFY /event HTTP/1.1\r\nHOST: 127.0.0.1\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\n"
           "SID: uuid:RINCON_1_sub\r\nSEQ: 0\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Sends `request` on `fd`; the answer's status, or 0 when none came.
int answer_to(int fd, const std::string& request) {
    // The listener may already have closed the connection. MSG_NOSIGNAL turns the SIGPIPE that
    // would end the test process into an error return, reported as 0.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
    std::string reply;
    char chunk[512];
    // Reads until the other side closes or an error comes, so this returns only because the
    // listener ends the connection after its answer.
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        reply.append(chunk, static_cast<std::size_t>(n));
    }
    // "HTTP/1.1 " is 9 characters and the status 3 more, hence at least 12; substr(9, 3) of
    // "HTTP/1.1 200 OK" is "200".
    if (reply.size() < 12 || !reply.starts_with("HTTP/1.1 ")) return 0;
    return std::stoi(reply.substr(9, 3));
}

// A whole NOTIFY from `from` on a connection of its own.
int notify_from(const char* from, unsigned short port) {
    const int fd = connect_from(from, port);
    // No connection and no answer both give 0. The out-of-descriptors case relies on this, as not
    // even the client socket can be opened then.
    if (fd < 0) return 0;
    const int status = answer_to(fd, notify_request());
    ::close(fd);
    return status;
}

class ListenerFixture {
public:
    ListenerFixture() : work_(net::make_work_guard(io_)) {
        EventListener::Options options;
        options.read_timeout = 10s;  // a held connection stays held for the whole case
        options.max_connections = kMaxConnections;
        options.accept_backoff = kBackoff;
        options.accept_peer = [](std::string sender) -> net::awaitable<bool> { co_return sender == kPlayer; };
        auto started = EventListener::start(
            io_.get_executor(),
            [this](EventNotification note) -> net::awaitable<unsigned> {
                // Runs on the io threads while the test thread reads the counter, hence the
                // atomic. An event with another sender or SID is answered but not counted.
                if (note.sender == kPlayer && note.sid == "uuid:RINCON_1_sub") ++events_;
                co_return 200u;
            },
            std::move(options));
        // A constructor cannot use the fatal ASSERT macros, because they return a value-less
        // return statement; an exception fails the test instead.
        if (!started) throw std::runtime_error(started.error().message);
        listener_ = std::move(*started);
        // The threads start once listener_ is set. Two of them run the same context, so handlers
        // of different connections may overlap.
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    }
    ~ListenerFixture() {
        // The listener is stopped while the context still runs. Dropping the guard and stopping
        // the context make run() return, and the joins must come before the members go: destroying
        // a joinable thread ends the process.
        listener_->stop();
        work_.reset();
        io_.stop();
        for (auto& t : threads_) t.join();
    }

    unsigned short port() const { return listener_->port(); }
    std::uint64_t failed_accepts() const { return listener_->failed_accepts(); }
    int events() const { return events_.load(); }

private:
    net::io_context io_;
    // Keeps run() from returning while no work is pending. Declared after io_, and so destroyed
    // before it.
    net::executor_work_guard<net::io_context::executor_type> work_;
    std::shared_ptr<EventListener> listener_;
    std::vector<std::thread> threads_;
    std::atomic<int> events_{0};
};

// What a fault leaves open until the case releases it.
using Held = std::vector<int>;

struct ListenerFault {
    std::string name;
    // Causes the fault, checks what can be seen during it, and returns the descriptors that keep
    // it going. The test closes them, so a descriptor closed earlier must not be in the list.
    std::function<Held(ListenerFixture&, const log::Capture&)> inflict;
    bool player_heard_meanwhile;
    bool exhausts_descriptors = false;
};

// UBSan checks a virtual call's object by writing it to a pipe: in a process
// out of descriptors it reports every such call as an "invalid vptr".
#ifdef TRELLIN_UBSAN
constexpr bool kUbsanBuild = true;
#else
constexpr bool kUbsanBuild = false;
#endif

Held idle_strangers(ListenerFixture& f, const log::Capture&) {
    Held held;
    // 80 is well past the cap of 32: if strangers used up places, the player's event that follows
    // would find none. They send nothing, so the close cannot depend on a request.
    for (int i = 0; i < 80; ++i) {
        const int fd = connect_from(kStranger, f.port());
        EXPECT_GE(fd, 0);
        if (fd >= 0) held.push_back(fd);
    }
    for (int fd : held) EXPECT_TRUE(test::eventually([&] { return closed_by_listener(fd); })) << "held open";
    return held;
}

Held stranger_sends_an_event(ListenerFixture& f, const log::Capture&) {
    const int fd = connect_from(kStranger, f.port());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(answer_to(fd, notify_request()), 0) << "a stranger gets no answer";
    EXPECT_EQ(f.events(), 0);
    return {fd};
}

Held player_connections_past_the_cap(ListenerFixture& f, const log::Capture&) {
    Held held;
    // Opens 40 connections with 32 places, so exactly 8 must be closed. The rest stay idle and
    // keep their places, which is why the player's next event gets no answer until they are
    // released.
    for (std::size_t i = 0; i < kMaxConnections + 8; ++i) {
        const int fd = connect_from(kPlayer, f.port());
        EXPECT_GE(fd, 0);
        if (fd >= 0) held.push_back(fd);
    }
    const auto closed = [&] { return std::ranges::count_if(held, closed_by_listener); };
    EXPECT_TRUE(test::eventually([&] { return closed() == 8; })) << closed() << " closed";
    // Counted again after the wait, to catch a listener that goes on closing beyond the eighth.
    EXPECT_EQ(closed(), 8) << "the first 32 are served";
    return held;
}

Held descriptors_run_out(ListenerFixture& f, const log::Capture& log) {
    Held held;
    // Opens files until the process limit stops it. The failing open is the last call before the
    // check below, so errno still holds its reason.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    EXPECT_EQ(errno, EMFILE);
    // One descriptor for the client: the listener has none left to accept with.
    ::close(held.back());
    // Removed because it is already closed: its number is reused by the next socket, and the test
    // would otherwise close that number twice.
    held.pop_back();
    // Connecting works although nothing can accept: the kernel completes the handshake for a
    // listening socket by itself. That waiting connection is what makes accept fail.
    const int fd = connect_from(kPlayer, f.port());
    EXPECT_GE(fd, 0);
    if (fd >= 0) held.push_back(fd);
    EXPECT_TRUE(test::eventually([&] { return f.failed_accepts() > 0; }));
    const auto first = f.failed_accepts();
    // Ten back-offs of 20 ms, so 200 ms in which about ten further failures are expected.
    std::this_thread::sleep_for(10 * kBackoff);
    // Once a back-off at most (a few more for a late timer); an immediate
    // retry would fail hundreds of thousands of times.
    EXPECT_LE(f.failed_accepts() - first, 10u + 3u);
    EXPECT_EQ(log.count("accept failed"), 1u) << "logged once, not once a try";
    return held;
}

class ListenerFaults : public ::testing::TestWithParam<ListenerFault> {};

TEST_P(ListenerFaults, PlayerIsHeardOnceTheFaultEnds) {
    if (GetParam().exhausts_descriptors && kUbsanBuild) {
        GTEST_SKIP() << "UBSan needs descriptors of its own to check virtual calls";
    }
    log::Capture log;
    ListenerFixture listener;
    // Taken after the listener has started, so its own descriptors belong to the baseline and
    // whatever is above it at the end was left behind by the fault.
    const std::size_t descriptors = open_descriptors();

    Held held = GetParam().inflict(listener, log);
    if (GetParam().player_heard_meanwhile) {
        EXPECT_EQ(notify_from(kPlayer, listener.port()), 200);
        EXPECT_EQ(listener.events(), 1);
    } else {
        EXPECT_EQ(notify_from(kPlayer, listener.port()), 0);
        EXPECT_EQ(listener.events(), 0);
    }
    for (int fd : held) ::close(fd);

    // Tried repeatedly, as the listener needs a moment to notice the closed connections or to come
    // out of its back-off.
    EXPECT_TRUE(test::eventually([&] { return notify_from(kPlayer, listener.port()) == 200; }));
    if (listener.failed_accepts() > 0) {
        EXPECT_TRUE(log.contains("accepting again after"));
    }
    // Connections are closed on the io threads, some time after the client has its answer, so the
    // count is waited for and not read once.
    EXPECT_TRUE(test::eventually([&] { return open_descriptors() <= descriptors; }))
        << open_descriptors() << " descriptors open, " << descriptors << " before";
}

INSTANTIATE_TEST_SUITE_P(Faults, ListenerFaults,
                         ::testing::Values(ListenerFault{"IdleStrangersAreClosedAtOnce", idle_strangers, true},
                                           ListenerFault{"StrangersEventIsClosedUnread", stranger_sends_an_event, true},
                                           ListenerFault{"PlayerConnectionsPastTheCapAreClosed",
                                                         player_connections_past_the_cap, false},
                                           ListenerFault{"OutOfDescriptorsBacksOff", descriptors_run_out, false, true}),
                         [](const auto& info) { return info.param.name; });

// A player that was offline when it was given up comes back with the old
// subscription: heard, answered once with its UNSUBSCRIBE, then a stranger again.
TEST(ListenerLeftovers, ItsPlayersFirstNotifyHandsTheSubscriptionOverOnce) {
    net::io_context io;
    auto work = net::make_work_guard(io);
    ManualClock clock;
    auto leftovers = std::make_shared<LeftoverSubscriptions>(clock);
    // Kept for the stranger's address, which accept_peer refuses. Only the leftover can therefore
    // get that address heard.
    leftovers->keep("uuid:RINCON_1_sub", kStranger, "/MediaRenderer/AVTransport/Event", 1800s);
    std::mutex mutex;
    std::vector<LeftoverSubscription> unsubscribed;
    std::atomic<int> handled{0};
    EventListener::Options options;
    options.accept_peer = [](std::string sender) -> net::awaitable<bool> { co_return sender == kPlayer; };
    options.leftovers = leftovers;
    options.unsubscribe_leftover = [&](LeftoverSubscription sub) {
        // The callback runs on the io thread while the vector is read on the test thread.
        std::lock_guard lock(mutex);
        unsubscribed.push_back(std::move(sub));
    };
    auto started = EventListener::start(
        io.get_executor(),
        [&](EventNotification) -> net::awaitable<unsigned> {
            ++handled;
            // Differs from the 200 a leftover is answered with, so the status alone tells which
            // path a NOTIFY took.
            co_return 412u;
        },
        std::move(options));
    ASSERT_TRUE(started) << started.error().message;
    std::thread thread([&] { io.run(); });
    const auto port = (*started)->port();

    EXPECT_EQ(notify_from(kPlayer, port), 412) << "the same SID from another player is not the leftover";
    EXPECT_EQ(notify_from(kStranger, port), 200);
    EXPECT_EQ(notify_from(kStranger, port), 0) << "handed over: its player is a stranger again";
    // The one call is the player's. The stranger's 200 was given without the handler, and its
    // second attempt was refused before reaching it.
    EXPECT_EQ(handled.load(), 1);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(unsubscribed.size(), 1u);
        EXPECT_EQ(unsubscribed[0].ip, kStranger);
        EXPECT_EQ(unsubscribed[0].event_path, "/MediaRenderer/AVTransport/Event");
    }

    (*started)->stop();
    // Once the listener has stopped and the guard is gone, run() has nothing left to wait for and
    // the thread can be joined.
    work.reset();
    thread.join();
}

// A port some other program holds: a listening socket on every address.
class PortTaken {
public:
    explicit PortTaken(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // As the listener does: a port left in TIME_WAIT by an earlier test's
        // connection is still free to listen on.
        const int reuse = 1;
        if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        // Binding alone would not hold the port: with SO_REUSEADDR on both sockets Linux lets a
        // second bind through unless one of them is listening.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 1) != 0) {
            throw std::runtime_error("cannot take port " + std::to_string(port));
        }
    }
    ~PortTaken() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    PortTaken(const PortTaken&) = delete;
    PortTaken& operator=(const PortTaken&) = delete;

private:
    int fd_;
};

TEST(EventListenerPort, TheFirstFreePortFrom3460To3469ElseAnyFreeOne) {
    struct Case {
        std::vector<unsigned short> taken;
        unsigned short port;  // 0: any port outside the range
    };
    std::vector<unsigned short> all;
    for (unsigned short p = kFirstEventPort; p <= kLastEventPort; ++p) all.push_back(p);
    // The search takes the lowest free port, not the one after the last taken: with 3460, 3461 and
    // 3463 held, 3462 is chosen. With the whole range held, the system picks a port.
    const Case cases[] = {
        {{}, 3460}, {{3460}, 3461}, {{3460, 3461, 3463}, 3462}, {{3461}, 3460}, {all, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.taken));
        // Held through pointers because PortTaken can be neither copied nor moved. The ports are
        // released at the end of each round, before the next case takes its own.
        std::vector<std::unique_ptr<PortTaken>> held;
        for (auto port : c.taken) held.push_back(std::make_unique<PortTaken>(port));
        net::io_context io;
        // Set up before the start, since the port is logged during it; the context has not run yet
        // when the log is checked.
        log::Capture log;
        auto listener = EventListener::start(io.get_executor(),
                                             [](EventNotification) -> net::awaitable<unsigned> { co_return 200u; }, {});
        ASSERT_TRUE(listener) << listener.error().message;
        const unsigned short port = (*listener)->port();
        if (c.port != 0) {
            EXPECT_EQ(port, c.port);
            EXPECT_TRUE(log.contains("Listening for events on TCP port " + std::to_string(c.port)));
        } else {
            EXPECT_TRUE(port < kFirstEventPort || port > kLastEventPort) << port;
            EXPECT_NE(port, 0);
            EXPECT_TRUE(
                log.contains("TCP ports 3460-3469 are taken: listening for events on port " + std::to_string(port)));
        }
        (*listener)->stop();
        // No guard holds this context, so run() finishes what stop() left pending and returns.
        // Nothing of this listener is then left to occupy a port in the next round.
        io.run();
    }
}

}  // namespace
}  // namespace trellin::sonos
