// Time from a dbusmenu click on the tray's Play/Pause entry to the speaker
// receiving its request, with the real tray program and the simulated
// household on loopback. Run by bench/shell_bench.sh, which provides the
// private network namespace, the virtual display and the session bus (with a
// StatusNotifierWatcher).
#include "sim/household.h"

#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Serves both as the label looked for in the menu and as the player's name in the household, so it
// must match a room of demo.json exactly.
constexpr const char* room = "Michael's Room";

// Connected on the first call and then shared by the whole process; callers must not release it.
GDBusConnection* session_bus() {
    static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus;
}

// Blocks for up to 5 s. The caller owns the returned reply and must unref it; a failed call throws
// with the method's name in front of the bus error.
GVariant* call(const std::string& dest, const char* path, const char* iface, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session_bus(), dest.c_str(), path, iface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        // Copied first, because g_error_free releases the text.
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error(std::string(method) + ": " + message);
    }
    return reply;
}

// The condition is tested before the deadline, so one that already holds returns at once. The
// limit is checked only between tests, so a slow condition can overrun it.
template <class F>
void wait_for(F condition, std::chrono::milliseconds limit, const char* what) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(std::string("timed out: ") + what);
        std::this_thread::sleep_for(20ms);
    }
}

// The id of the entry labelled `label` under the node (ia{sv}av), searched depth first.
std::optional<int> find_entry(GVariant* node, const std::string& label) {
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    // The @ formats hand out new references to both containers, which are released at the end.
    g_variant_get(node, "(i@a{sv}@av)", &id, &props, &children);
    std::optional<int> found;
    // "&s" lends a pointer into props, so the text may be used only until props is released.
    const gchar* text = nullptr;
    // Stays TRUE when the property is absent, since dbusmenu omits properties that have their
    // default value. An entry that is explicitly disabled never matches, so callers wait until it
    // can be clicked.
    gboolean enabled = TRUE;
    g_variant_lookup(props, "enabled", "b", &enabled);
    if (g_variant_lookup(props, "label", "&s", &text) && label == text && enabled) found = id;
    for (gsize i = 0; !found && i < g_variant_n_children(children); ++i) {
        // Children arrive as an array of variants, so each is unboxed before the recursion, and
        // both layers are released.
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        found = find_entry(child, label);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(props);
    g_variant_unref(children);
    return found;
}

// Owns the simulated household and a tray process with its own home directory. The constructor
// returns only when the room is chosen and Play is enabled, so benchmarks can click at once.
// TRELLIN_SOURCE_DIR and TRELLIN_BUILD_DIR must be set in the environment.
class Session {
public:
    Session()
        : household_(trellin::sim::load_household(fs::path(std::getenv("TRELLIN_SOURCE_DIR")) /
                                                  "tools/sim/households/demo.json")) {
        // The players must be up before the tray starts, as the wait below depends on the tray
        // discovering them.
        household_.start();
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/trellin-bench-XXXXXX";
        home_ = ::mkdtemp(pattern);
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
        // Gives the tray empty settings, cache and data locations, so neither the user's files nor
        // an earlier run influence it. The variable's name doubles as the directory's name.
        for (const char* dir : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            g_subprocess_launcher_setenv(launcher, dir, (home_ / dir).c_str(), TRUE);
        }
        g_subprocess_launcher_setenv(launcher, "TRELLIN_LOG", "warn", TRUE);
        const std::string program = (fs::path(std::getenv("TRELLIN_BUILD_DIR")) / "trellin").string();
        const char* argv[] = {program.c_str(), nullptr};
        tray_ = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
        g_object_unref(launcher);
        if (!tray_) throw std::runtime_error("cannot start " + program);
        // The bus name is built from the child's process id: process 4321 gives
        // org.kde.StatusNotifierItem-4321-1.
        name_ = std::string("org.kde.StatusNotifierItem-") + g_subprocess_get_identifier(tray_) + "-1";

        // Until the program is on the bus, entry() returns nothing, so this wait covers both its
        // start and the discovery.
        wait_for([&] { return entry(room).has_value(); }, 20s, "discovery");
        click(*entry(room));
        // A GetVolume request reaching this player shows that the click took effect.
        wait_for([&] { return household_.count(room, "GetVolume") > 0; }, 10s, "the chosen speaker");
        std::this_thread::sleep_for(500ms);
        wait_for([&] { return (play_ = entry("Play")).has_value(); }, 10s, "an enabled Play entry");
    }

    ~Session() {
        // The tray has to be gone before the household stops and its directory is deleted, or it
        // could still write there.
        g_subprocess_send_signal(tray_, SIGTERM);
        g_subprocess_wait(tray_, nullptr, nullptr);
        g_object_unref(tray_);
        household_.stop();
        std::error_code ec;
        // The error_code form reports failure without throwing, as a destructor must.
        fs::remove_all(home_, ec);
    }

    std::optional<int> entry(const std::string& label) {
        try {
            // Makes the program rebuild its menu first, so the ids in the layout fetched next are
            // current.
            g_variant_unref(call(name_, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0)));
            // Parent 0 is the root, depth -1 asks for the whole tree, and an empty name list asks
            // for all properties.
            GVariant* layout = call(name_, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                    g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
            // The reply is a revision number followed by the root node, hence index 1.
            GVariant* root = g_variant_get_child_value(layout, 1);
            auto found = find_entry(root, label);
            g_variant_unref(root);
            g_variant_unref(layout);
            return found;
        } catch (const std::exception&) {
            return std::nullopt;  // not on the bus yet
        }
    }

    // Sends the click and returns without waiting for the reply.
    void click(int id) {
        // With no callback a failed click goes unnoticed here; the benchmark finds out when no
        // request arrives within its 5 s.
        g_dbus_connection_call(session_bus(), name_.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    }

    void about_to_show() {
        g_variant_unref(call(name_, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0)));
    }

    // A click sends Play or Pause depending on the transport state, so the sum rises in either
    // case.
    std::size_t transport_requests() { return household_.count(room, "Play") + household_.count(room, "Pause"); }
    // The Play/Pause entry as the menu shows it now: its dbusmenu id changes
    // when the menu is rebuilt (its title follows the transport state).
    std::optional<int> play_pause_entry() {
        if (auto play = entry("Play")) return play;
        return entry("Pause");
    }

private:
    trellin::sim::Household household_;
    fs::path home_;
    GSubprocess* tray_ = nullptr;
    std::string name_;
    std::optional<int> play_;
};

void BM_ClickToSpeakerRequest(benchmark::State& state) {
    Session session;
    for (auto _ : state) {
        // Looked up anew on each pass and before the clock starts, so the menu rebuild is not part
        // of the measured time.
        const std::optional<int> play_pause = session.play_pause_entry();
        if (!play_pause) {
            state.SkipWithError("no Play/Pause entry");
            return;
        }
        const std::size_t before = session.transport_requests();
        const auto start = std::chrono::steady_clock::now();
        session.click(*play_pause);
        while (session.transport_requests() == before) {
            if (std::chrono::steady_clock::now() - start > 5s) {
                state.SkipWithError("the speaker received nothing");
                return;
            }
            // This pause bounds how late the arrival is noticed, so it is kept short compared with
            // the time being measured.
            std::this_thread::sleep_for(20us);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        // Let the previous command finish before the next click.
        std::this_thread::sleep_for(50ms);
    }
}
// Manual time leaves the menu lookup and the 50 ms pause out of the result.
BENCHMARK(BM_ClickToSpeakerRequest)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

// The shell's own share: a dbusmenu round trip (an AboutToShow, which rebuilds
// the whole menu from a fresh model, then the reply).
void BM_AboutToShowRoundTrip(benchmark::State& state) {
    Session session;
    for (auto _ : state) session.about_to_show();
}
// The wall time is the round trip. The CPU time covers only this client, since the tray is a
// separate process.
BENCHMARK(BM_AboutToShowRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
