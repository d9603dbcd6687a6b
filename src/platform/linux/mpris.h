#pragma once
// Media keys and Now Playing over MPRIS2: bus name
// org.mpris.MediaPlayer2.trellin, object /org/mpris/MediaPlayer2. Desktops route
// their media keys and media widgets through it. Main thread only.
#include "platform/shell.h"

#include <array>
#include <functional>

#include <gio/gio.h>

namespace trellin::platform::linux_shell {

// MPRIS PlaybackStatus for a Now Playing state.
const char* playback_status(PlaybackState state);

class Mpris {
public:
    explicit Mpris(GDBusConnection* bus);
    ~Mpris();
    Mpris(const Mpris&) = delete;
    Mpris& operator=(const Mpris&) = delete;

    void set_command(RemoteCommand command, std::function<CommandStatus()> handler);
    // Emits PropertiesChanged for what differs from the last published state.
    void publish(const NowPlaying& info);

private:
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                               const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                               gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                     const gchar* property, GError** error, gpointer self);
    GVariant* metadata() const;
    void run(RemoteCommand command);

    GDBusConnection* bus_;
    std::array<std::function<CommandStatus()>, 5> commands_;
    NowPlaying now_playing_;
    guint root_id_ = 0;
    guint player_id_ = 0;
    guint own_id_ = 0;
};

}  // namespace trellin::platform::linux_shell
