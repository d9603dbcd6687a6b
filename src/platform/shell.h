#pragma once
// The window shell as the core sees it. The core never includes anything from
// platform/linux or platform/headless; shells see the core only through the
// callbacks it registers here.
//
// Threading: every method may be called from any thread unless it says "main
// thread". Callbacks registered by the core are invoked on the main thread.
//
// The view is pushed: after each change the core derives one view (the
// status item's icon, title and menu, and Now Playing) from one snapshot of
// its state, and posts it to the main thread as calls of the setters below.
// A shell draws the last view it was given and never asks the core for one:
// opening the menu shows the menu last set.
#include "common/result.h"
#include "platform/menu_model.h"
#include "platform/track_position.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::platform {

// A decoded image: straight (not premultiplied) RGBA, row-major, 4 bytes a pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // The themed icon drawing the same thing, if there is one (for example
    // "trellin-speaker-symbolic"): shells whose desktop draws themed icons in
    // its own colours show that, and the pixels where it is missing.
    std::string icon_name;
    bool operator==(const Image&) const = default;
};

enum class RemoteCommand { play, pause, toggle_play_pause, next_track, previous_track };
// A shell's media key service may want to know; command_failed: no handler.
enum class CommandStatus { success = 0, command_failed = 200 };

// Launch at Login as a desktop that keeps its own record of it has it
// (macOS: the app's login item).
enum class LoginItemStatus {
    not_registered,     // off
    enabled,            // on
    requires_approval,  // registered, but the user has to allow it in the desktop's settings
    not_found,          // the desktop cannot find the app to register
};

// What a shell installs for the core, named in the core's log lines
// ("[scroll] <name> installed").
enum class Facility { remote_commands, menu_monitor, scroll_monitor };

// Now Playing: 1 playing, 2 paused, 0 unknown (stopped included).
enum class PlaybackState { unknown = 0, playing = 1, paused = 2 };

// How playback goes round: not at all, the whole list, the one track.
enum class LoopStatus { none, playlist, track };
struct NowPlaying {
    PlaybackState state = PlaybackState::unknown;
    std::string title;   // the track's, or "Sonos" when none is known
    double rate = 0.0;   // 1.0 while playing
    std::string artist;  // empty: none
    std::string album;
    std::string art_url;         // "file://..." of a local copy, empty: none
    std::int64_t length_us = 0;  // 0: unknown
    // The elapsed time as last read; it moves on at `rate` (position_at).
    std::optional<TrackPosition> position;  // nullopt: unknown
    double volume = -1.0;                   // 0.0 to 1.0; negative: unknown
    bool can_next = true;                   // until the speaker's transport actions say otherwise
    bool can_previous = true;
    // The status item's tooltip: the target's name, and what it plays
    // ("Title — Artist", or a station and its stream text).
    std::string target_name;
    std::string line;
    // The play modes, while a media client may show and change them; nothing
    // while they are not known or do not apply (the source is not a queue).
    std::optional<bool> shuffle;
    std::optional<LoopStatus> loop;
    bool operator==(const NowPlaying&) const = default;
};

// What a media client may ask of the play modes. The handlers run on the
// main thread and return at once.
struct PlayModeHandlers {
    std::function<void(bool shuffle)> shuffle;
    std::function<void(LoopStatus loop)> loop;
};

// What a status item reports back to the core. Every handler runs on the main
// thread and must return at once.
struct StatusItemHandlers {
    std::function<void()> left_click;                // primary click / Activate
    std::function<void(std::string id)> menu_event;  // an action entry was chosen
};

class Shell {
public:
    virtual ~Shell() = default;

    // --- event loop -----------------------------------------------------
    // Runs the event loop on the calling thread: creates and shows the About
    // window "main", runs `startup` once on the main thread, then dispatches
    // until quit. Returns the startup hook's error (the loop is not entered),
    // or success when the user quit. `before_quit` runs on the main thread
    // when Quit is chosen, before the loop ends (the core stops its run time
    // there).
    virtual Result<> run(std::function<Result<>()> startup, std::function<void()> before_quit) = 0;
    // Ends the event loop as Quit does.
    virtual void quit() = 0;

    virtual bool is_main_thread() const = 0;
    // Runs the task at once on the main thread, or queues it to the main loop
    // (queued tasks run in the order posted). False when the loop is gone.
    virtual bool post_to_main(std::function<void()> task) = 0;

    // --- status item (main thread) ----------------------------------------
    virtual Result<> create_status_item(const std::string& id, const Image& image, bool template_image) = 0;
    virtual bool has_status_item(const std::string& id) const = 0;
    virtual Result<> set_status_image(const std::string& id, const Image& image) = 0;
    virtual Result<> set_status_title(const std::string& id, const std::string& title) = 0;
    // Wires clicks and the menu. False when there is no such item.
    virtual bool set_status_handlers(const std::string& id, StatusItemHandlers handlers) = 0;
    // Installs the scroll monitor over the item: `scrolled` receives vertical
    // deltas in the core's units: 5.0 a notch, positive = wheel down, so that
    // the core's "accumulate -d" raises the volume for wheel up. False when
    // there is no such item.
    virtual bool set_scroll_handler(const std::string& id, std::function<void(double delta_y)> scrolled) = 0;
    // The item's menu as the core last derived it: shown at the next opening
    // (a shell that hands its menu to another process ahead of time sends it
    // on). Fails when there is no such item.
    virtual Result<> set_status_menu(const std::string& id, Menu menu) = 0;

    // --- About window "main" -----------------------------------------------
    virtual bool has_window(const std::string& label) const = 0;
    virtual Result<> show_window(const std::string& label) = 0;
    virtual Result<> focus_window(const std::string& label) = 0;
    virtual Result<> hide_window(const std::string& label) = 0;
    // Page commands ("hide_window"): the handler returns false for a command it
    // does not know. Close requests: the handler returns true to veto the close.
    // Invoked by shells whose window lives in their own process (headless, a
    // macOS shell); the Linux About companion answers both itself.
    virtual void set_page_command_handler(
        std::function<bool(std::string_view command, std::string_view window)> handler) = 0;
    virtual void set_window_close_handler(std::function<bool(std::string_view window)> handler) = 0;

    // --- network ------------------------------------------------------------------
    // `changed` runs on the main thread whenever an interface or address came
    // or went. A shell that cannot watch the network never calls it.
    virtual void set_network_change_handler(std::function<void()> /*changed*/) {}

    // --- facilities -----------------------------------------------------------
    virtual Result<> enable_launch_at_login() = 0;
    virtual Result<> disable_launch_at_login() = 0;
    // The desktop's own record of Launch at Login; nullopt where it keeps
    // none, and the setting is what the menu shows. Any thread: the core reads
    // it when it derives the menu.
    virtual std::optional<LoginItemStatus> launch_at_login_status() const { return std::nullopt; }
    // Opens the desktop's settings where the user allows login items.
    virtual void open_login_item_settings() {}
    // `changed` runs on the main thread when the desktop's own record of
    // Launch at Login may have changed behind the program's back (the core
    // reads it again and pushes the menu). A shell that keeps no record
    // never calls it.
    virtual void set_login_item_change_handler(std::function<void()> /*changed*/) {}

    // The name of what this shell installed for a facility, for the core's
    // log lines. The default names are the macOS services the lines were
    // first written with.
    virtual std::string facility_name(Facility facility) const {
        switch (facility) {
        case Facility::remote_commands: return "MPRemoteCommandCenter";
        case Facility::menu_monitor: return "right-click monitor";
        case Facility::scroll_monitor: return "event monitor";
        }
        return {};
    }

    // --- media keys and Now Playing -----------------------------------------------
    virtual bool remote_commands_available() const = 0;
    virtual void register_remote_command(RemoteCommand command, std::function<CommandStatus()> handler) = 0;
    virtual bool now_playing_available() const = 0;
    virtual void publish_now_playing(const NowPlaying& info) = 0;
    // The Media Keys setting: off, a shell whose registered commands would
    // take the keys from other apps gives them up.
    virtual void set_remote_commands_enabled(bool /*enabled*/) {}
    // A media client set the volume (0.0 to 1.0). The handler runs on the
    // main thread and returns at once.
    virtual void set_volume_handler(std::function<void(double volume)> /*handler*/) {}
    // A media client set shuffle or the loop status.
    virtual void set_play_mode_handlers(PlayModeHandlers /*handlers*/) {}
};

// The desktop's own shell, defined by the platform directory that is linked in.
// Fails with one line naming what is missing (no display, no session bus).
Result<std::unique_ptr<Shell>> make_native_shell();

}  // namespace trellin::platform
