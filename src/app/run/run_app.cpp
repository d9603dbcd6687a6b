// run_app lives apart from run(), so that tests link the core without a
// desktop shell.
#include "app/discovery/announcements.h"
#include "app/discovery/discovery_schedule.h"
#include "app/discovery/startup_discovery.h"
#include "app/menu/about.h"
#include "app/menu/status_menu.h"
#include "app/now_playing.h"
#include "app/playback/media_keys.h"
#include "app/playback/now_playing_controls.h"
#include "app/playback/scroll_volume.h"
#include "app/run/run.h"
#include "app/sync/event_subscriptions.h"
#include "app/sync/poll_loop.h"
#include "app/tray.h"
#include "app/view.h"
#include "log/log.h"

#include <boost/asio/post.hpp>

#include <cstdio>

namespace trellin::app {
namespace {

constexpr unsigned kWorkerThreads = 2;
constexpr std::chrono::milliseconds kQuitUnsubscribeLimit{1500};

boost::asio::awaitable<void> startup_task(AppHandle app) {
    show_remembered_speakers(app);
    start_announcement_listener(app);
    co_await search_now(app, SearchTrigger::start);
    start_poll_loop(app);
}

}  // namespace

Result<> startup_hook(AppHandle app) {
    if (!app->shell().is_main_thread()) fatal("must be on main thread");
    // No accessory policy to set here: a tray program has no task bar entry
    // of its own, and the shell owns anything platform-specific.
    if (auto tray = build_tray(*app); !tray) return tray;
    setup_scroll_volume(app);
    setup_media_keys(app);
    setup_now_playing(app);
    init(app);
    refresh_view(*app);  // the first view: the menu, and what the item shows before any answer
    app->spawn(startup_task(app));
    return {};
}

int run_app(platform::Shell& shell, Clock& clock, Runtime& runtime, std::filesystem::path settings_dir) {
    config::SettingsFile settings(std::move(settings_dir));
    const config::AppConfig loaded = settings.load();
    auto app = std::make_shared<App>(shell, clock, runtime, std::move(settings), loaded);
    app->state().discovery.with([](DiscoverySchedule& s) { s.on_target_poll = note_target_poll; });

    shell.set_page_command_handler([app](std::string_view command, std::string_view window) {
        if (command != "hide_window") return false;
        hide_window(*app, window);
        return true;
    });
    shell.set_network_change_handler([app] { boost::asio::post(app->core(), [app] { network_changed(app); }); });
    shell.set_login_item_change_handler([app] { refresh_view(*app); });
    shell.set_window_close_handler([app](std::string_view window) {
        hide_window(*app, window);
        return true;  // closing only hides: the window lives as long as the program
    });

    auto ran = shell.run([app] { return startup_hook(app); },
                         [app] {
                             // The speakers forget our subscriptions (bounded
                             // wait), then every task stops before the loop
                             // goes, so none posts to a loop that is gone.
                             stop_events_and_wait(app, kQuitUnsubscribeLimit);
                             if (auto listener = app->state().announcements.copy()) listener->close();
                             app->runtime().stop();
                             app->http().close_idle();
                         });
    if (!ran) {
        std::fprintf(stderr, "Trellin could not start: %s\n", ran.error().message.c_str());
        return 101;
    }
    return 0;
}

int run_app(platform::Shell& shell, Clock& clock, std::filesystem::path settings_dir) {
    Runtime runtime(kWorkerThreads);
    return run_app(shell, clock, runtime, std::move(settings_dir));
}

}  // namespace trellin::app
