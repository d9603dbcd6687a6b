// The event listener's CPU while 1,000 idle connections come at it, measured
// over 8 s: from a stranger (closed as they arrive), from the player it
// subscribed at (32 served, the rest closed), and from the player at a
// 40-descriptor limit (accepts fail; the loop backs off). The connections come
// from a child process, so that neither its descriptors nor its CPU count.
// Binds every address: runs in a private network namespace
// (scripts/in-netns.sh build/bench/bench_listener).
#include "sonos/event_listener.h"
#include "support/connect_from.h"

#include <benchmark/benchmark.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace trellin;
namespace net = boost::asio;
using namespace std::chrono_literals;

constexpr int kConnections = 1000;
constexpr auto kMeasured = 8s;
const char* const kPlayer = "127.0.0.2";
const char* const kStranger = "127.0.0.3";

struct Scenario {
    const char* name;
    const char* from;
    rlim_t descriptor_limit;  // the listener's process; 0: as it is
};

const Scenario kScenarios[] = {
    {"strangers", kStranger, 0},
    {"player", kPlayer, 0},
    {"player_at_40_descriptors", kPlayer, 40},
};

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The child: at the word go, opens the connections, reports how many it
// made, then holds them, saying nothing, until it is killed.
[[noreturn]] void hold_idle_connections(const char* from, unsigned short port, int go, int report) {
    char word;
    (void)!::read(go, &word, 1);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    int made = 0;
    for (int i = 0; i < kConnections; ++i) {
        if (test::connect_from(from, port) >= 0)
            ++made;  // left open: an idle connection
        else
            break;
    }
    (void)!::write(report, &made, sizeof made);
    for (;;) ::pause();
}

void BM_IdleConnections(benchmark::State& state) {
    const Scenario& scenario = kScenarios[state.range(0)];
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    for (auto _ : state) {
        net::io_context io;
        auto work = net::make_work_guard(io);
        sonos::EventListener::Options options;  // the program's limits
        options.accept_peer = [](std::string sender) -> net::awaitable<bool> { co_return sender == kPlayer; };
        auto listener = sonos::EventListener::start(
            io.get_executor(), [](sonos::EventNotification) -> net::awaitable<unsigned> { co_return 200u; },
            std::move(options));
        if (!listener) {
            state.SkipWithError(listener.error().message.c_str());
            return;
        }
        int go[2], report[2];
        if (::pipe(go) != 0 || ::pipe(report) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        // Forked before the run time's threads start.
        const pid_t child = ::fork();
        if (child == 0) hold_idle_connections(scenario.from, (*listener)->port(), go[0], report[1]);
        if (scenario.descriptor_limit > 0) {
            rlimit lowered = saved;
            lowered.rlim_cur = scenario.descriptor_limit;
            ::setrlimit(RLIMIT_NOFILE, &lowered);
        }
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) threads.emplace_back([&io] { io.run(); });

        // The 8 s include the connections' arrival.
        const double before = cpu_seconds();
        (void)!::write(go[1], "g", 1);
        std::this_thread::sleep_for(kMeasured);
        const double used = cpu_seconds() - before;
        int made = 0;
        (void)!::read(report[0], &made, sizeof made);
        state.SetIterationTime(used);
        state.counters["cpu_s_in_8s"] = used;
        state.counters["connections"] = made;
        state.counters["failed_accepts"] = double((*listener)->failed_accepts());

        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        for (int fd : {go[0], go[1], report[0], report[1]}) ::close(fd);
        (*listener)->stop();
        work.reset();
        io.stop();
        for (auto& t : threads) t.join();
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    state.SetLabel(scenario.name);
}

BENCHMARK(BM_IdleConnections)
    ->DenseRange(0, std::size(kScenarios) - 1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
