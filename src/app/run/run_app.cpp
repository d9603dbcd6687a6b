// run_app lives apart from run(), so that tests link the core without a
// desktop shell.
#include "app/commands/about.h"
#include "app/commands/media_keys.h"
#include "app/commands/now_playing_controls.h"
#include "app/commands/scroll_volume.h"
#include "app/commands/status_menu.h"
#include "app/core/view.h"
#include "app/household/announcements.h"
#include "app/household/discovery_schedule.h"
#include "app/household/event_subscriptions.h"
#include "app/household/poll_loop.h"
#include "app/household/startup_discovery.h"
#include "app/run/run.h"
#include "app/view/now_playing.h"
#include "app/view/tray.h"
#include "log/log.h"

#include <boost/asio/post.hpp>

#include <cstdio>
#include <future>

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

// Creates the status item (main thread, once at start-up, before the core
// runs): what it shows first follows from the settings alone.
Result<> build_tray(App& app, const config::AppConfig& loaded) {
    const TrayImage choice = choose_tray_image(sonos::TransportState::unknown, loaded.default_target_id.has_value(),
                                               /*has_targets=*/false);
    auto created = app.shell().create_status_item(kStatusItem, status_icon(choice), /*template_image=*/true);
    // Before the core's first task: from here on the strand alone writes it.
    if (created) app.pushed_view().icon = choice;
    return created;
}

// Quit, from the main thread: the core closes its listeners and lets the
// speakers forget our subscriptions, on its strand; the wait is bounded, so
// that Quit never hangs on a speaker that does not answer. Then every task
// stops before the loop goes, so that none posts to a loop that is gone.
void quit_core(AppHandle app) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    app->spawn([](AppHandle app, std::shared_ptr<std::promise<void>> done) -> boost::asio::awaitable<void> {
        if (auto listener = std::exchange(app->state().announcements, nullptr)) listener->close();
        co_await stop_events(app);
        done->set_value();
    }(app, done));
    (void)finished.wait_for(kQuitUnsubscribeLimit);
    app->runtime().stop();
    // The strand runs no more: what its quit task had no time to close goes
    // now, while the run time it posts to still exists.
    AppState& state = app->state();
    if (auto listener = std::exchange(state.announcements, nullptr)) listener->close();
    if (auto listener = std::exchange(state.event_subscriptions.listener, nullptr)) listener->stop();
    app->http().close_idle();
}

}  // namespace

Result<> startup_hook(AppHandle app, const config::AppConfig& loaded) {
    if (!app->shell().is_main_thread()) fatal("must be on main thread");
    // No accessory policy to set here: a tray program has no task bar entry
    // of its own, and the shell owns anything platform-specific. Nothing of
    // the core runs yet: what the item first shows comes from the settings.
    if (auto tray = build_tray(*app, loaded); !tray) return tray;
    setup_scroll_volume(app);
    setup_media_keys(app, loaded.media_keys);
    setup_now_playing(app);
    init(app);
    refresh_view(*app);  // the first view: the menu, and what the item shows before any answer
    app->spawn(startup_task(app));
    return {};
}

int run_app(platform::Shell& shell, Clock& clock, Runtime& runtime, std::filesystem::path settings_dir,
            const std::function<void(App&)>& prepare) {
    config::SettingsFile settings(std::move(settings_dir));
    const config::AppConfig loaded = settings.load();
    auto app = std::make_shared<App>(shell, clock, runtime, std::move(settings), loaded);
    if (prepare) prepare(*app);

    shell.set_page_command_handler([app](std::string_view command, std::string_view window) {
        if (command != "hide_window") return false;
        hide_window(*app, window);
        return true;
    });
    shell.set_network_change_handler([app] { boost::asio::post(app->core(), [app] { network_changed(app); }); });
    shell.set_login_item_change_handler([app] {
        boost::asio::post(app->core(), [app] {
            forget_login_item(*app);
            refresh_view(*app);
        });
    });
    shell.set_window_close_handler([app](std::string_view window) {
        hide_window(*app, window);
        return true;  // closing only hides: the window lives as long as the program
    });

    auto ran = shell.run([app, loaded] { return startup_hook(app, loaded); }, [app] { quit_core(app); });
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
