// Each broken reply of the simulated household against the HTTP client with
// the program's real limits (3 s descriptions, 5 s SOAP): how long past its
// limit a request runs, and how many bytes it reads.
#include "sim/http_server.h"
#include "sonos/http_client.h"
#include "support/run_async.h"

#include <benchmark/benchmark.h>

#include <boost/asio/executor_work_guard.hpp>

#include <chrono>
#include <optional>
#include <thread>

namespace {

using namespace trellin;
namespace net = boost::asio;
using namespace std::chrono_literals;

struct Profile {
    const char* name;
    sonos::HttpClient::Options options;
};

// The benchmark's second argument is an index into this table, so a new row also needs its index
// in the ArgsProduct list below.
const Profile kProfiles[] = {
    {"soap", {.total_timeout = 5000ms, .keep_alive = true}},
    {"description",
     {.total_timeout = 3000ms, .keep_alive = false, .max_body_bytes = 64 * 1024, .skip_body_on_error_status = true}},
};

void BM_BrokenReply(benchmark::State& state) {
    const auto fault = static_cast<sim::HttpFault>(state.range(0));
    const Profile& profile = kProfiles[state.range(1)];
    net::io_context io;
    // Keeps io.run() from returning whenever the server has nothing pending.
    auto work = net::make_work_guard(io);
    // Port 0 lets the system choose a free port, which is read back for the URL. The handler
    // answers each request with the one fault under test.
    auto server = sim::HttpServer::create(io, {net::ip::make_address("127.0.0.1"), 0}, [fault](sim::HttpRequest&&) {
        sim::HttpReply reply;
        reply.fault = fault;
        return reply;
    });
    // The server has its own thread, so it can go on replying while this one is blocked in
    // run_async.
    std::thread thread([&] { io.run(); });
    server->open();
    const std::string url = "http://127.0.0.1:" + std::to_string(server->endpoint().port()) + "/x";

    double worst_over_ms = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // A new client per pass starts without a kept connection.
        sonos::HttpClient client(profile.options);
        const auto start = std::chrono::steady_clock::now();
        auto reply = test::run_async(client.send({.method = "GET", .url = url}));
        const auto took = std::chrono::steady_clock::now() - start;
        // Negative when the request ends early. As the worst starts at 0, 4,990 ms against a 5,000
        // ms limit reports 0, and 5,012 ms reports 12.
        const double over = std::chrono::duration<double, std::milli>(took - profile.options.total_timeout).count();
        worst_over_ms = std::max(worst_over_ms, over);
        bytes = std::max(bytes, client.bytes_received());
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        // Failure is the expected outcome here, so a reply that holds a value ends the run as an
        // error.
        if (reply) state.SkipWithError("a broken reply was accepted");
    }
    state.counters["worst_ms_past_limit"] = worst_over_ms;
    state.counters["bytes_read"] = static_cast<double>(bytes);
    state.SetLabel(std::string(sim::http_fault_name(fault)) + "/" + profile.name);
    server->close();
    // Without the guard and with the context stopped, run() returns. The join has to come before
    // the locals that the thread uses go away.
    work.reset();
    io.stop();
    thread.join();
}

// Runs each fault from 1 up to endless_interim_replies with both profiles. A fault placed after
// that one in the enum would not be covered.
BENCHMARK(BM_BrokenReply)
    ->ArgsProduct({benchmark::CreateDenseRange(1, static_cast<int>(sim::HttpFault::endless_interim_replies), 1),
                   {0, 1}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
