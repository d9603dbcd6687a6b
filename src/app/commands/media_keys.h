#pragma once
// The keyboard's media keys (the desktop's remote commands) for the active
// target, obeying the media_keys setting at every press.
#include "app/core/app.h"
#include "platform/shell.h"

#include <boost/asio/awaitable.hpp>

namespace trellin::app {

// Main thread, once at start-up: registers the five commands, enabled as
// the settings say.
void setup_media_keys(AppHandle app, bool enabled);

bool media_keys_enabled(App& app);

// What a press does: hands it to the core, which does the command's work
// when media keys are on; always reports success.
platform::CommandStatus handle_remote_command(AppHandle app, platform::RemoteCommand command);

// The command's work on the active target, with its follow-ups and log lines.
boost::asio::awaitable<void> remote_command_work(AppHandle app, platform::RemoteCommand command);

}  // namespace trellin::app
