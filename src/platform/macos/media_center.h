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

    // Enables the command and sends it to `handler` (target/action).
    void register_command(RemoteCommand command, std::function<CommandStatus()> handler);
    // Any thread: replaces the Now Playing entry and the playback state.
    void publish(const NowPlaying& info);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace trellin::platform::macos
