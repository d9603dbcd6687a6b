// The direct look over a /24 and a /22 with the production limits (connect
// timeout, connections at once): players at the network's first and last
// host, silence everywhere between (a veth pair: nothing answers, nothing
// refuses). Wall time, the process's CPU time and connections attempted.
// Makes its own veth pair: run inside scripts/in-netns.sh, as root.
#include "sim/household.h"
#include "sonos/direct_look.h"
#include "support/run_async.h"

#include <benchmark/benchmark.h>
#include <boost/asio/ip/network_v4.hpp>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using namespace trellin;
namespace ip = boost::asio::ip;

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_DirectLook(benchmark::State& state) {
    const auto network = ip::make_network_v4("198.18.40.0/" + std::to_string(state.range(0)));
    const std::string first = ip::address_v4(network.network().to_uint() + 1).to_string();
    const std::string last = ip::address_v4(network.broadcast().to_uint() - 1).to_string();
    const std::string setup = "ip link add trl-look type veth peer name trl-peer && "
                              "ip addr add 198.18.40.100/" + std::to_string(state.range(0)) + " dev trl-look && "
                              "ip addr add " + first + "/32 dev trl-look && ip addr add " + last + "/32 dev trl-look && "
                              "ip link set trl-look up && ip link set trl-peer up";
    if (std::system(setup.c_str()) != 0) throw std::runtime_error("cannot make the veth pair");
    {
        auto household_setup = sim::make_household(2);
        household_setup.players[0].ip = first;
        household_setup.players[1].ip = last;
        sim::Household household(household_setup);
        household.start();
        std::vector<ip::address_v4> addresses;
        for (auto host : network.hosts()) addresses.push_back(host);
        sonos::DirectLook look;
        double cpu = 0;
        for (auto _ : state) {
            const double before = cpu_seconds();
            look = test::run_async(sonos::look_directly(addresses));
            cpu += cpu_seconds() - before;
        }
        state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
        state.counters["connections"] = static_cast<double>(look.addresses_asked);
        state.counters["at_once"] = static_cast<double>(sonos::DirectLookOptions{}.max_connections);
        state.counters["players_found"] = static_cast<double>(look.found.devices.size());
    }
    (void)std::system("ip link del trl-look");
}

BENCHMARK(BM_DirectLook)->ArgNames({"prefix"})->Arg(24)->Arg(22)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
