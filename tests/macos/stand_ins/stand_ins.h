#pragma once
// What the shell asked of the stand-ins, for the tests (main thread).
#import <AppKit/AppKit.h>

#include "platform/shell.h"

#include <functional>
#include <vector>

namespace trellin::platform::macos::stand_in {

struct Record {
    int about_shown = 0;
    int about_hidden = 0;
    std::function<void()> show_request;            // set_show_request_handler
    std::function<bool(NSEvent*)> scroll_monitor;  // monitor_scroll_wheel
    std::vector<RemoteCommand> commands;           // MediaCenter::register_command
    std::vector<bool> keys_enabled;                // MediaCenter::set_keys_enabled
    PlayModeHandlers play_mode_handlers;           // MediaCenter::set_play_mode_handlers
    std::vector<NowPlaying> published;             // MediaCenter::publish
    bool published_on_main_thread = true;
    // The status bar's (status_bar.mm): the items made, kept for the test
    // (the shell keeps its own reference), and each menu a click showed.
    std::vector<id> status_items;
    std::vector<NSMenu*> menus_shown;
    // Runs while a shown menu is open, as the user's choice in it would.
    std::function<void(NSMenu*)> while_menu_open;
};

Record& record();

}  // namespace trellin::platform::macos::stand_in
