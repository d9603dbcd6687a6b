/*
 * Flips boolean settings, each change going through App::update_settings. The two settings that
 * alter what is displayed redraw the view afterwards, and the launch setting also asks the shell
 * to follow.
 */
#include "app/menu/settings_toggles.h"

#include "app/view.h"
#include "log/log.h"

namespace trellin::app {
namespace {

void flip(App& app, bool config::AppConfig::*field) {
    // The negation runs inside the callback, on the very config being updated, so no older copy
    // decides the new value.
    app.update_settings([field](config::AppConfig& config) { config.*field = !(config.*field); });
}

}  // namespace

void handle_toggle_speaker_name(App& app) {
    flip(app, &config::AppConfig::show_speaker_name);
    refresh_view(app);
}

void handle_toggle_show_volume(App& app) {
    flip(app, &config::AppConfig::show_volume);
    refresh_view(app);
}

void handle_toggle_invert_scroll(App& app) { flip(app, &config::AppConfig::invert_scroll); }

// Needs no follow-up: handle_remote_command reads the setting at each press.
void handle_toggle_media_keys(App& app) { flip(app, &config::AppConfig::media_keys); }

void handle_toggle_autostart(App& app) {
    app.update_settings([&app](config::AppConfig& config) {
        // The old value is kept because it picks the shell call after the field has changed.
        const bool was_on = config.launch_at_login;
        config.launch_at_login = !was_on;
        auto switched = was_on ? app.shell().disable_launch_at_login() : app.shell().enable_launch_at_login();
        // The setting stays flipped either way; say why the desktop may not follow.
        if (!switched) {
            log::get(kLogTarget)->warn("Could not {} launch at login: {}", was_on ? "disable" : "enable",
                                       switched.error().message);
        }
    });
}

}  // namespace trellin::app
