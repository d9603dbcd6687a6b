/*
 * Shows and focuses the main window, or hides a named one, through the shell, and passes no
 * failure on.
 */
#include "app/commands/about.h"

namespace trellin::app {

Result<> handle_show_about(App& app) {
    platform::Shell& shell = app.shell();
    if (!shell.has_window(kMainWindow)) return {};
    (void)shell.show_window(kMainWindow);
    (void)shell.focus_window(kMainWindow);
    return {};
}

void hide_window(App& app, std::string_view window) { (void)app.shell().hide_window(std::string(window)); }

}  // namespace trellin::app
