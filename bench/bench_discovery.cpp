// discover_devices against the simulated household: the SSDP window (2 s after
// a 200 ms pause) plus the slowest description fetch. Starts players on
// 127.0.0.x and multicasts: run inside scripts/in-netns.sh.
#include "sim/household.h"
#include "sonos/discovery.h"
#include "support/run_async.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

namespace {

using namespace trellin;
using namespace std::chrono_literals;

// Arguments: number of players, extra delay of one player's description (ms).
void BM_DiscoverDevices(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const auto slow = std::chrono::milliseconds(state.range(1));
    sim::Household household(sim::make_household(players));
    household.start();
    if (slow.count() > 0) household.set_description_delay("Room 01", slow);
    std::size_t found = 0;
    for (auto _ : state) {
        auto discovery = test::run_async(sonos::discover_devices(2000ms));
        if (!discovery) throw std::runtime_error(discovery.error().message);
        found = discovery->devices.size();
    }
    state.counters["players_found"] = static_cast<double>(found);
}

BENCHMARK(BM_DiscoverDevices)
    ->ArgNames({"players", "slow_ms"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({32, 0})
    ->Args({32, 1000})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
