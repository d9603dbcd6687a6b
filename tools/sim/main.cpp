// trellin-sim: a simulated Sonos household on loopback addresses, with a
// small JSON control interface. Run it inside scripts/in-netns.sh.
#include "sim/control.h"
#include "sim/household.h"
#include "sim/household_check.h"
#include "sim/http_server.h"
#include "sim/sim_addresses.h"
#include "sim/xml_text.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

// Printed on standard output for --help, and on standard error after the reason when the arguments
// are wrong.
constexpr const char* kUsage =
    "usage: trellin-sim [--household FILE] [--players N] [--control ADDRESS:PORT | --no-control]\n"
    "  --household FILE   the household to play (JSON, see tools/sim/README.md)\n"
    "  --players N        N players: generated ones alone, or added to the file's\n"
    "  --control A:P      control interface address (default 127.0.0.1:14000;\n"
    "                     127.0.0.0/8, 198.18.0.0/15 and documentation ranges only)\n"
    "  --ssdp-after S     answer SSDP searches only S seconds after start\n";

// What the command line asked for. The two optionals record whether an option was given at all,
// which build_household() needs to choose between file, generated players and both.
struct Options {
    std::optional<std::string> household;
    std::optional<int> players;
    std::string control = "127.0.0.1:14000";
    bool with_control = true;
    int ssdp_after_seconds = 0;
};

// Exits with status 2, setting wrong usage apart from the status 1 that main returns for a failure
// at run time. As it never returns, callers go on without handling the bad case.
[[noreturn]] void usage_error(const std::string& why) {
    std::cerr << "trellin-sim: " << why << "\n" << kUsage;
    std::exit(2);
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Advances the loop's own i, so the argument taken as a value is not then parsed as an
        // option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--household")
            o.household = value();
        else if (arg == "--players") {
            std::string v = value();
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            // Leftover characters reject "12x", and a number too large for long is clamped by
            // strtol and so fails the upper bound.
            if (v.empty() || *end || n < 1 || n > 250) usage_error("--players wants a number from 1 to 250");
            o.players = int(n);
        } else if (arg == "--control")
            o.control = value();
        else if (arg == "--no-control")
            o.with_control = false;
        else if (arg == "--ssdp-after") {
            std::string v = value();
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            // The empty check matters here: strtol turns "" into 0 without leftovers, and 0 is in
            // range.
            if (v.empty() || *end || n < 0 || n > 3600) usage_error("--ssdp-after wants seconds from 0 to 3600");
            o.ssdp_after_seconds = int(n);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else
            usage_error("unknown argument " + arg);
    }
    if (!o.household && !o.players) usage_error("give --household FILE or --players N");
    return o;
}

// With both options, N is the total to reach: a file with 3 players and N = 5 gains 2 generated
// ones, while a file that already has 5 or more stays as loaded.
trellin::sim::HouseholdSetup build_household(const Options& o) {
    using namespace trellin::sim;
    HouseholdSetup setup = o.household ? load_household(*o.household) : make_household(o.players.value_or(1));
    if (o.household && o.players) {
        std::set<std::string> uuids;
        for (const auto& p : setup.players) uuids.insert(p.uuid);
        for (int index = 0; int(setup.players.size()) < *o.players; ++index) {
            PlayerSetup p;
            p.uuid = generated_uuid(index);
            // The file may already use a generated uuid. Skipping it costs no player, since the
            // loop counts players and not indexes; it only leaves a gap, so "Room 01" may be
            // followed by "Room 03".
            if (uuids.contains(p.uuid)) continue;
            char room[32];
            std::snprintf(room, sizeof room, "Room %02d", index + 1);
            p.room = room;
            setup.players.push_back(std::move(p));
        }
        // Run only when players may have been added to a loaded setup, and after the last of them
        // is in place.
        complete_household(setup);
    }
    return setup;
}

// Splits at the last colon and checks the host before it is parsed, so an address outside the
// permitted ranges ends the program here and is never bound.
boost::asio::ip::tcp::endpoint control_endpoint(const std::string& text) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos) usage_error("--control wants ADDRESS:PORT");
    const std::string host = text.substr(0, colon);
    if (!trellin::sim::is_sim_ipv4(host))
        usage_error("--control must be an address in 127.0.0.0/8, 198.18.0.0/15 or a documentation range, not " + host);
    char* end = nullptr;
    long port = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end || port < 1 || port > 65535) usage_error("--control has a bad port");
    return {boost::asio::ip::make_address_v4(host), static_cast<unsigned short>(port)};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace trellin::sim;
    const Options options = parse_options(argc, argv);
    try {
        std::optional<boost::asio::ip::tcp::endpoint> control;
        // Checked before the household exists, so a bad control address ends the program before
        // any player starts.
        if (options.with_control) control = control_endpoint(options.control);
        Household household(build_household(options));
        if (!std::getenv("TRELLIN_IN_NETNS"))
            std::cerr << "trellin-sim: warning: not started through scripts/in-netns.sh\n";
        // Has to come before start(), or a search arriving in between would be answered too early.
        if (options.ssdp_after_seconds > 0) household.set_ssdp_answering(false);
        household.start();
        for (const auto& p : household.setup().players)
            std::cout << "trellin-sim: " << p.ip << " " << p.uuid << " \"" << p.room << "\" (" << p.model
                      << (p.invisible ? ", invisible" : "") << (p.zone_bridge ? ", zone bridge" : "") << ")\n";

        // Declared after household, so io and server are destroyed first; the control handler and
        // the timer callback refer to household.
        boost::asio::io_context io;
        std::shared_ptr<HttpServer> server;
        if (control) {
            server = HttpServer::create(io, *control,
                                        [&household](HttpRequest&& r) { return handle_control(household, r); });
        }
        // The seconds count from here, after the players have started. The timer fires only while
        // io is running, which holds with and without the control interface.
        boost::asio::steady_timer late(io, std::chrono::seconds(options.ssdp_after_seconds));
        if (options.ssdp_after_seconds > 0) {
            late.async_wait([&](const boost::system::error_code& ec) {
                if (ec) return;
                household.set_ssdp_answering(true);
                std::cout << "trellin-sim: answering SSDP searches now" << std::endl;
            });
        }
        // The pending wait also gives io.run() something to wait for when there is no control
        // server; without it, run() could return at once and end the program.
        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
        std::thread control_thread;
        if (server) {
            // open() waits for the server's own thread, so that one runs first.
            auto guard = boost::asio::make_work_guard(io);
            control_thread = std::thread([&io] { io.run(); });
            try {
                // If binding fails, the thread must be stopped and joined before the exception
                // leaves this block, because destroying a joinable std::thread terminates the
                // process. io.stop() ends run() even though the work guard is still held.
                server->open();
            } catch (...) {
                io.stop();
                control_thread.join();
                throw;
            }
            std::cout << "trellin-sim: control on http://" << control->address().to_string() << ":" << control->port()
                      << "\n";
            std::cout << "trellin-sim: ready" << std::endl;
            control_thread.join();
        } else {
            std::cout << "trellin-sim: ready" << std::endl;
            io.run();
        }
        // Reached only after io.run() has returned, so no control request is using the household
        // while it stops.
        household.stop();
        std::cout << "trellin-sim: stopped" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "trellin-sim: " << e.what() << "\n";
        return 1;
    }
}
