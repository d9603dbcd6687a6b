#pragma once
// Media keys and the system's Now Playing entry (Apple only: MediaPlayer).
#include "platform/shell.h"

#include <functional>
#include <memory>

namespace trellin::platform::macos {

class MediaCenter {
public:
    MediaCenter();
    ~MediaCenter();

    // All main thread (MediaPlayer's objects are used there only).
    // Sends the command to `handler` (target/action); it is enabled as
    // set_keys_enabled and the last published entry say.
    void register_command(RemoteCommand command, std::function<CommandStatus()> handler);
    // The change-shuffle and change-repeat commands go to `handlers`; they
    // are enabled while the keys are and the last published entry shows the
    // play modes.
    void set_play_mode_handlers(PlayModeHandlers handlers);
    // Off: every command is disabled, so that the keys reach other apps.
    void set_keys_enabled(bool enabled);
    // Replaces the Now Playing entry and the playback state; next and
    // previous follow what the speaker allows.
    void publish(const NowPlaying& info);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace trellin::platform::macos
