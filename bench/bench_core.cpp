// The application core's steady-state costs:
//  - one idle poll iteration (transport state and volume of the active target,
//    nothing changed) against a simulated player running in its own process,
//    so that the process CPU time and the allocations counted here are the
//    core's alone; run inside scripts/in-netns.sh;
//  - building the status menu from a snapshot of 32 targets and 100 favorites.
#include "app/core/app.h"
#include "app/core/view.h"
#include "app/household/poll_loop.h"
#include "app/view/menu_builder.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "config/settings.h"
#include "platform/headless/headless_shell.h"
#include "support/on_core.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

// Every allocation of the process, counted. (GCC takes the replaced delete
// for a mismatch with the replaced new.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Atomic because the runtime's worker threads allocate at the same time as the benchmark's own
// thread. Relaxed order is enough for a plain tally. Each benchmark reads it before and after its
// loop and reports the difference, so setup is left out.
std::atomic<std::uint64_t> g_allocations{0};
}

// A request for 0 bytes is passed on as 1, since malloc(0) may return null and that would be taken
// here for exhausted memory. What the replaced forms of new return must come from the malloc
// family, because each delete below ends in free().
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards instead of counting, so that an array allocation adds one to the tally and not two.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
// free() takes memory from both malloc and aligned_alloc, so the sized and aligned forms can
// ignore their extra arguments.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace trellin;
using namespace std::chrono_literals;

// trellin-sim with one player on 127.0.0.2, in a child process.
class SimProcess {
public:
    // Returns once the child has printed its ready line or has closed its output without one; the
    // second case leaves ready_ false, and the caller must check it.
    SimProcess() {
        int out[2];
        if (::pipe(out) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execl(TRELLIN_SIM_PATH, TRELLIN_SIM_PATH, "--players", "1", "--no-control", nullptr);
            // Reached only when execl fails. _Exit skips the exit handlers and stream buffers that
            // the child copied from the parent.
            std::_Exit(127);
        }
        ::close(out[1]);
        // The parent's copy of the write end is closed by now, so the loop sees end of file when
        // the child exits. With that copy open, a child that died early would leave fgets waiting
        // forever.
        FILE* lines = ::fdopen(out[0], "r");
        char line[512];
        while (std::fgets(line, sizeof line, lines)) {
            if (std::string_view(line).starts_with("trellin-sim: ready")) {
                ready_ = true;
                break;
            }
        }
        // fdopen gave the stream the descriptor, so this closes the pipe's read end too.
        std::fclose(lines);
    }
    ~SimProcess() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The app is built from the shell, clock and runtime, so it is declared after them and its handle
// is released before they are destroyed.
struct CoreUnderTest {
    platform::HeadlessShell shell;
    SteadyClock clock;
    Runtime runtime{2};
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "trellin-bench-core";
    app::AppHandle app;

    CoreUnderTest() {
        app = std::make_shared<app::App>(shell, clock, runtime, config::SettingsFile(dir), config::AppConfig{});
        const std::string ip = "127.0.0.2";
        // Puts one target straight into the state, so no discovery has to run first. The active id
        // must equal the target's id, "speaker:P". The state is touched on the core, where the
        // poll runs as well.
        test::on_core(*app, [&](app::App& a) {
            a.state().targets = {app::Target{"Room 01", "speaker:P", ip, ip, "P", {{"P", "Room 01", ip}}, true}};
            a.state().active_target_id = "speaker:P";
        });
    }
    // The runtime is stopped while all members still exist, before any of them is destroyed.
    ~CoreUnderTest() { runtime.stop(); }

    void poll_once() {
        // No topology check: the last one is always "just now".
        app::PollSchedule schedule{.last_topology_check = clock.now()};
        // get() blocks until the coroutine has ended, which keeps the local schedule alive for it,
        // and rethrows what the coroutine threw.
        boost::asio::co_spawn(app->core(), app::poll_once(app, schedule), boost::asio::use_future).get();
    }
};

void BM_IdlePollIteration(benchmark::State& state) {
    // Forks before CoreUnderTest sets up its runtime. Being declared first, it is also destroyed
    // last, so the core has stopped before the player is killed.
    SimProcess sim;
    if (!sim.ready()) {
        state.SkipWithError("trellin-sim did not start (run inside scripts/in-netns.sh)");
        return;
    }
    CoreUnderTest core;
    core.poll_once();  // the first reads store the speaker's values
    // A volume still below zero means the first poll stored none. Without this check the loop
    // would time failing polls and report them as idle ones.
    if (test::on_core(*core.app, [](app::App& a) { return a.state().volume; }) < 0) {
        state.SkipWithError("the simulated player did not answer");
        return;
    }
    // Taken after the first poll, so the allocations of storing the initial values are not
    // counted.
    const auto before = g_allocations.load();
    for (auto _ : state) core.poll_once();
    // kAvgIterations divides by the number of iterations: 5,000 allocations over 100 polls show as
    // 50.
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    if (core.shell.count("set_status") != 0) state.SkipWithError("an idle poll changed the display");
}
// The poll runs on the core's executor while this thread waits in get(), so CPU time is taken for
// the whole process. Wall time decides how many iterations are run.
BENCHMARK(BM_IdlePollIteration)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

// Eight groups of three and 24 single speakers make the 32 targets, and the groups cover the same
// rooms 00 to 23. Group 2, for example, is "Room 06 + Room 07 + Room 08".
app::MenuSnapshot large_snapshot() {
    app::MenuSnapshot snap;
    for (int group = 0; group < 8; ++group) {
        snap.targets.push_back(
            {fmt::format("Room {:02} + Room {:02} + Room {:02}", group * 3, group * 3 + 1, group * 3 + 2),
             fmt::format("group:RINCON_{:012}01400", group), false});
    }
    for (int speaker = 0; speaker < 24; ++speaker) {
        snap.targets.push_back(
            {fmt::format("Room {:02}", speaker), fmt::format("speaker:RINCON_{:012}01400", speaker), true});
    }
    for (int favorite = 0; favorite < 100; ++favorite) {
        snap.favorites.push_back(
            {fmt::format("FV:2/{}", favorite), fmt::format("Favorite playlist number {}", favorite)});
    }
    // Must match a generated id to the digit: 5 padded to twelve digits, then 01400, which is the
    // entry for Room 05.
    snap.active_target_id = "speaker:RINCON_00000000000501400";
    snap.volume = 25;
    snap.transport_state = trellin::sonos::TransportState::playing;
    return snap;
}

void BM_BuildMenu32Targets100Favorites(benchmark::State& state) {
    const app::MenuSnapshot snap = large_snapshot();
    const auto before = g_allocations.load();
    // DoNotOptimize keeps the compiler from dropping a menu that nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(app::build_menu(snap));
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildMenu32Targets100Favorites)->Unit(benchmark::kMicrosecond);

// A group of six rooms as the target: each room's submenu, and two
// home-theatre players' switches.
void BM_BuildMenu6MemberGroup(benchmark::State& state) {
    app::MenuSnapshot snap = large_snapshot();
    // The id generated for group 0, so the active target is found among the snapshot's entries.
    snap.active_target_id = "group:RINCON_00000000000001400";
    snap.target_is_group = true;
    for (int room = 0; room < 6; ++room) {
        // The volumes run 10, 25, 40, 55, 70, 85, so each room differs and stays within 100. Only
        // rooms 0 and 1 have ht_control, and only room 2 is muted.
        snap.rooms.push_back({.uuid = fmt::format("RINCON_{:012}01400", room),
                              .name = fmt::format("Room {:02}", room),
                              .ip = fmt::format("127.0.0.{}", room + 2),
                              .volume = 10 + room * 15,
                              .muted = room == 2,
                              .ht_control = room < 2,
                              .night_sound = room == 0,
                              .speech_enhancement = false});
    }
    const auto before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(app::build_menu(snap));
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildMenu6MemberGroup)->Unit(benchmark::kMicrosecond);

// The menu's share of one push of the view: the snapshot under the locks,
// then the layout.
void BM_SnapshotAndBuildMenu32Targets100Favorites(benchmark::State& state) {
    platform::HeadlessShell shell;
    SteadyClock clock;
    Runtime runtime{1};
    auto core =
        std::make_shared<app::App>(shell, clock, runtime, config::SettingsFile("/nonexistent"), config::AppConfig{});
    const app::MenuSnapshot snap = large_snapshot();
    // The snapshot holds only what the menu shows, so the remaining fields of each target, and of
    // each favorite below, get fixed filler values.
    std::vector<app::Target> targets;
    for (const auto& t : snap.targets)
        targets.push_back({t.name, t.id, "127.0.0.2", "127.0.0.2", "X", {}, t.is_speaker});
    std::vector<sonos::Favorite> favorites;
    for (const auto& f : snap.favorites) {
        favorites.push_back({f.id, f.title, "x-sonosapi-stream:s1", "<DIDL-Lite>...</DIDL-Lite>"});
    }
    // Measured on the core's strand, where the view is built.
    test::on_core(*core, [&](app::App& a) {
        // The vectors are moved from, which is fine because this lambda runs once and the
        // benchmark loop is inside it. That also keeps the hop to the strand out of the timing.
        a.state().targets = std::move(targets);
        a.state().favorites = std::move(favorites);
        a.state().active_target_id = snap.active_target_id;
        const auto before = g_allocations.load();
        // The snapshot is taken anew on each pass, so its copying is part of both the time and the
        // allocation count.
        for (auto _ : state) benchmark::DoNotOptimize(app::build_menu(app::take_view_snapshot(a).menu));
        state.counters["allocations"] =
            benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    });
    runtime.stop();
}
BENCHMARK(BM_SnapshotAndBuildMenu32Targets100Favorites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
