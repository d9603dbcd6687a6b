#pragma once
// Media keys and Now Playing over MPRIS2: bus name
// org.mpris.MediaPlayer2.trellin, object /org/mpris/MediaPlayer2. Desktops route
// their media keys and media widgets through it. Main thread only.
#include "platform/shell.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gio/gio.h>

namespace trellin::platform::linux_shell {

// MPRIS PlaybackStatus for a Now Playing state.
const char* playback_status(PlaybackState state);
// A valid object path naming the track (stable for the same track).
std::string track_object_path(const NowPlaying& info);
// The Metadata dictionary (a{sv}), floating.
GVariant* metadata_variant(const NowPlaying& info);
// MPRIS LoopStatus: "None", "Playlist", "Track"; and back (nothing for any other text).
const char* loop_status_name(LoopStatus loop);
std::optional<LoopStatus> parse_loop_status(std::string_view text);
// Position in microseconds at `now`: 0 while unknown.
std::int64_t position_us(const NowPlaying& info, std::chrono::steady_clock::time_point now);
// Seeked is due when `after` is another track, or its position is not where
// `before` said it would be at `now`.
bool seek_signalled(const NowPlaying& before, const NowPlaying& after, std::chrono::steady_clock::time_point now);

class Mpris {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    // `now` is the clock the core's readings are on.
    explicit Mpris(GDBusConnection* bus, Now now = &std::chrono::steady_clock::now);
    ~Mpris();
    Mpris(const Mpris&) = delete;
    Mpris& operator=(const Mpris&) = delete;

    void set_command(RemoteCommand command, std::function<CommandStatus()> handler);
    void set_volume_handler(std::function<void(double)> handler);
    void set_play_mode_handlers(PlayModeHandlers handlers);
    // Emits PropertiesChanged for what differs from the last published
    // state, and Seeked when the position jumped.
    void publish(const NowPlaying& info);

private:
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                               const gchar* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                     const gchar* property, GError** error, gpointer self);
    static gboolean on_set_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                    const gchar* property, GVariant* value, GError** error, gpointer self);
    void run(RemoteCommand command);
    void emit(const char* interface, const char* signal, GVariant* params);

    GDBusConnection* bus_;
    Now now_;
    std::array<std::function<CommandStatus()>, 5> commands_;
    std::function<void(double)> volume_handler_;
    PlayModeHandlers play_mode_handlers_;
    NowPlaying now_playing_;
    guint root_id_ = 0;
    guint player_id_ = 0;
    guint own_id_ = 0;
};

}  // namespace trellin::platform::linux_shell
