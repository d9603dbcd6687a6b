/*
 * Connects the desktop's media keys to the active target. Start-up registers one handler for each
 * command; a press hands the work to the core and returns at once, and the setting is checked
 * there before any request is sent. The work takes the target and its stamp together before the
 * first request, and stores a new transport state under that stamp. Failures end in the log, since
 * the desktop has had its answer by then.
 */
#include "app/commands/media_keys.h"

#include "app/commands/playback_commands.h"
#include "app/core/live_state.h"
#include "app/core/live_updates.h"
#include "app/core/view.h"
#include "app/model/targets.h"
#include "log/log.h"
#include "sonos/faults.h"
#include "sonos/playback.h"

#include <string_view>

namespace trellin::app {
namespace {

using platform::RemoteCommand;

constexpr std::string_view kMediaKeysLogTarget = "trellin.media_keys";

// Play or pause succeeded: the state the speaker now has.
void after_transport_change(AppHandle app, TargetStamp stamp, sonos::TransportState state) {
    // The state is stored without waiting for the player to report it.
    store_transport_state(app, stamp, state);
    trigger_burst(*app);
}

}  // namespace

bool media_keys_enabled(App& app) { return app.state().config.media_keys; }

platform::CommandStatus handle_remote_command(AppHandle app, RemoteCommand command) {
    // The setting is read on the core's strand, with the work.
    app->spawn([](AppHandle app, RemoteCommand command) -> boost::asio::awaitable<void> {
        // Both values come in as parameters, which the coroutine keeps for itself. Captures would
        // be gone with the temporary lambda once it suspends.
        if (media_keys_enabled(*app)) co_await remote_command_work(app, command);
    }(app, command));
    return platform::CommandStatus::success;
}

void setup_media_keys(AppHandle app, bool enabled) {
    platform::Shell& shell = app->shell();
    auto log = log::get(kMediaKeysLogTarget);
    // Without the facility nothing is registered, and the app goes on without media keys.
    if (!shell.remote_commands_available()) {
        log->warn("[media-keys] {} not available", shell.facility_name(platform::Facility::remote_commands));
        return;
    }
    // Registered even when enabled is false; the flag is passed on separately below.
    for (RemoteCommand command : {RemoteCommand::play, RemoteCommand::pause, RemoteCommand::toggle_play_pause,
                                  RemoteCommand::next_track, RemoteCommand::previous_track}) {
        shell.register_remote_command(command, [app, command] { return handle_remote_command(app, command); });
    }
    shell.set_remote_commands_enabled(enabled);
    refresh_view(*app);
    log->info("[media-keys] registered {} handlers", shell.facility_name(platform::Facility::remote_commands));
}

boost::asio::awaitable<void> remote_command_work(AppHandle app, RemoteCommand command) {
    auto log = log::get(kMediaKeysLogTarget);
    // The stamp dates from before the request, so a reply that comes after a switch is still tied
    // to the target it was sent to.
    auto active = active_target_for_reads(*app);
    if (!active) co_return;
    const std::string& ip = active->target.coordinator_ip;

    switch (command) {
    case RemoteCommand::play: {
        auto played = co_await sonos::play(app->http(), ip);
        if (played) {
            after_transport_change(app, active->stamp, sonos::TransportState::playing);
        } else if (sonos::is_transition_not_available(played.error())) {
            log::get(kLogTarget)->debug("Cannot play: no media loaded (UPnP 701)");
        } else {
            log->error("[media-keys] play error: {}", played.error().message);
        }
        break;
    }
    case RemoteCommand::pause: {
        auto paused = co_await sonos::pause(app->http(), ip);
        if (paused) {
            after_transport_change(app, active->stamp, sonos::TransportState::paused_playback);
        } else {
            log->error("[media-keys] pause error: {}", paused.error().message);
        }
        break;
    }
    case RemoteCommand::toggle_play_pause: {
        auto toggled = co_await toggle_play_pause(app);
        if (!toggled) log->error("[media-keys] toggle error: {}", toggled.error().message);
        break;
    }
    case RemoteCommand::next_track:
    case RemoteCommand::previous_track: {
        // Both directions share one path. A skip stores no transport state, it only triggers the
        // burst.
        const bool next = command == RemoteCommand::next_track;
        auto sent = co_await sonos::av_transport_simple(app->http(), ip, next ? "Next" : "Previous");
        if (sent) {
            trigger_burst(*app);
        } else {
            log->error("[media-keys] {} error: {}", next ? "next" : "prev", sent.error().message);
        }
        break;
    }
    }
}

}  // namespace trellin::app
