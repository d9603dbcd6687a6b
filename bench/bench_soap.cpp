// SOAP doorway against the simulated household. Starts players on 127.0.0.x:
// run inside scripts/in-netns.sh.
#include "sim/household.h"
#include "sonos/playback.h"
#include "sonos/soap.h"
#include "support/run_async.h"

#include <benchmark/benchmark.h>

#include <boost/asio/awaitable.hpp>

namespace {

using namespace trellin;
using namespace std::chrono_literals;

// 100 consecutive requests to one player, starting with no kept connection.
// Counters: connections the player accepted, requests that failed.
void consecutive_requests(benchmark::State& state, bool keep_alive) {
    sim::Household household(sim::make_household(1));
    household.start();
    // Uses the program's own SOAP client options, so the connection reuse seen here follows the
    // same settings.
    sonos::HttpClient http(sonos::kSoapClientOptions);
    const std::string ip = household.ip_of("Room 01");
    household.set_keep_alive(ip, keep_alive);
    constexpr int kRequests = 100;
    std::uint64_t connections = 0;
    int failed = 0;
    for (auto _ : state) {
        // Dropping kept connections and reading the player's counter are setup, so the clock is
        // stopped for them.
        state.PauseTiming();
        http.close_idle();
        const auto accepted_before = household.connections_accepted(ip);
        state.ResumeTiming();
        // The lambda's captures must outlive the coroutine. They do, because the closure lives
        // until the end of this statement and run_async returns only with the result.
        failed += test::run_async([&]() -> boost::asio::awaitable<int> {
            int failures = 0;
            for (int i = 0; i < kRequests; ++i) {
                // Each request is awaited before the next starts, so a kept connection is free
                // again in time to be reused.
                if (!co_await sonos::get_speaker_volume(http, ip)) ++failures;
            }
            co_return failures;
        }());
        connections += household.connections_accepted(ip) - accepted_before;
    }
    const double iterations = static_cast<double>(state.iterations());
    // An average per pass: if 10 passes opened 10 connections, this shows 1, and a player that
    // closes after each reply gives about 100.
    state.counters["connections_per_100"] = static_cast<double>(connections) / iterations;
    state.counters["failed_requests"] = failed;
}

void BM_KeepAliveSpeaker100Requests(benchmark::State& state) { consecutive_requests(state, true); }
void BM_ConnectionCloseSpeaker100Requests(benchmark::State& state) { consecutive_requests(state, false); }

// set_volume_uniform over 8 players that each answer after 50 ms: the member
// requests overlap, so one call takes about 50 ms, not 400.
void BM_SetVolumeUniform8PlayersSlow50ms(benchmark::State& state) {
    sim::Household household(sim::make_household(8));
    household.start();
    sonos::HttpClient http(sonos::kSoapClientOptions);
    std::vector<std::string> ips;
    for (const auto& player : household.setup().players) {
        ips.push_back(player.ip);
        // The delay is set on each player, so requests sent one after another would add up to 8 *
        // 50 = 400 ms.
        household.set_delay(player.ip, 50ms);
    }
    int failed = 0;
    int volume = 0;
    for (auto _ : state) {
        // Steps through 0 to 99 and wraps around, so each call asks for a different volume from
        // the one before and stays in range.
        if (!test::run_async(sonos::set_volume_uniform(http, ips, volume++ % 100))) ++failed;
    }
    state.counters["failed_calls"] = failed;
}

// Most of the time goes into waiting for the network, which CPU time would hardly show, so wall
// time is reported. Ten passes make 1,000 requests.
BENCHMARK(BM_KeepAliveSpeaker100Requests)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConnectionCloseSpeaker100Requests)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetVolumeUniform8PlayersSlow50ms)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
