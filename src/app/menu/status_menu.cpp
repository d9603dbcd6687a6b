/*
 * Connects the status item to the menu: a left click and a chosen entry both end in
 * handle_menu_event as an id, and the menu is built from a snapshot on request. Without a status
 * item nothing is installed.
 */
#include "app/menu/status_menu.h"

#include "app/menu/menu_actions.h"
#include "app/menu/menu_builder.h"
#include "app/menu/menu_command.h"
#include "log/log.h"

namespace trellin::app {

void init(AppHandle app) {
    platform::Shell& shell = app->shell();
    if (!shell.has_status_item(kStatusItem)) return;
    platform::StatusItemHandlers handlers{
        .left_click = [app] { handle_menu_event(app, menu_id(MenuCommand::Kind::toggle_play_pause)); },
        .build_menu =
            [app] {
                MenuSnapshot snapshot = take_menu_snapshot(app->state());
                // Login status comes from the shell at each build, replacing whatever the snapshot
                // held.
                snapshot.login_item = app->shell().launch_at_login_status();
                return build_menu(snapshot);
            },
        .menu_event = [app](std::string id) { handle_menu_event(app, std::move(id)); },
    };
    if (shell.set_status_handlers(kStatusItem, std::move(handlers))) {
        log::get("trellin.native_menu")
            ->info("[native-menu] {} installed", shell.facility_name(platform::Facility::menu_monitor));
    }
}

}  // namespace trellin::app
