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
    std::function<void()> show_request;              // set_show_request_handler
    std::function<bool(NSEvent*)> scroll_monitor;    // monitor_scroll_wheel
    std::vector<RemoteCommand> commands;             // MediaCenter::register_command
    std::vector<bool> keys_enabled;                  // MediaCenter::set_keys_enabled
    std::vector<NowPlaying> published;               // MediaCenter::publish
    bool published_on_main_thread = true;
};

Record& record();

}  // namespace trellin::platform::macos::stand_in
