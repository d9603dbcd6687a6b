/*
 * Routes the status item's clicks and menu choices into handle_menu_event; a left click is sent as
 * the play/pause entry's id.
 */
#include "app/commands/status_menu.h"

#include "app/commands/menu_actions.h"
#include "app/model/menu_command.h"
#include "log/log.h"

namespace trellin::app {

void init(AppHandle app) {
    platform::Shell& shell = app->shell();
    if (!shell.has_status_item(kStatusItem)) return;
    // Each handler keeps its own AppHandle, so the App lives as long as they do.
    platform::StatusItemHandlers handlers{
        .left_click = [app] { handle_menu_event(app, menu_id(MenuCommand::Kind::toggle_play_pause)); },
        .menu_event = [app](std::string id) { handle_menu_event(app, std::move(id)); },
    };
    if (shell.set_status_handlers(kStatusItem, std::move(handlers))) {
        log::get("trellin.native_menu")
            ->info("[native-menu] {} installed", shell.facility_name(platform::Facility::menu_monitor));
    }
}

}  // namespace trellin::app
