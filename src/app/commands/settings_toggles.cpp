#include "app/commands/settings_toggles.h"

#include "app/core/view.h"
#include "app/view/menu_builder.h"
#include "log/log.h"

namespace trellin::app {
namespace {

void flip(App& app, bool config::AppConfig::*field) {
    app.update_settings([field](config::AppConfig& config) { config.*field = !(config.*field); });
}

}  // namespace

void handle_toggle_speaker_name(App& app) { flip(app, &config::AppConfig::show_speaker_name); }

void handle_toggle_show_volume(App& app) { flip(app, &config::AppConfig::show_volume); }

void handle_toggle_invert_scroll(App& app) { flip(app, &config::AppConfig::invert_scroll); }

void handle_toggle_media_keys(App& app) {
    bool on = false;
    app.update_settings([&on](config::AppConfig& config) {
        config.media_keys = !config.media_keys;
        on = config.media_keys;
    });
    app.shell().set_remote_commands_enabled(on);
}

void handle_toggle_autostart(App& app) {
    platform::Shell& shell = app.shell();
    const std::optional<platform::LoginItemStatus> login_item = shell.launch_at_login_status();
    // Registered, but not allowed: only the user can allow it, where the
    // desktop keeps its login items.
    if (login_item == platform::LoginItemStatus::requires_approval) {
        log::get(kLogTarget)->info("Launch at Login needs the user's approval: opening the login item settings");
        shell.open_login_item_settings();
        return;
    }
    forget_login_item(app);  // switched below; the view that follows asks again
    app.update_settings([&app, login_item](config::AppConfig& config) {
        // What the menu showed is what the user switches.
        const bool was_on = launch_at_login_shown(config.launch_at_login, login_item).checked;
        config.launch_at_login = !was_on;
        auto switched = was_on ? app.shell().disable_launch_at_login() : app.shell().enable_launch_at_login();
        // The setting stays flipped either way; say why the desktop may not follow.
        if (!switched) {
            log::get(kLogTarget)
                ->warn("Could not {} launch at login: {}", was_on ? "disable" : "enable", switched.error().message);
        }
    });
}

}  // namespace trellin::app
