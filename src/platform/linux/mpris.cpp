/*
 * Exports what is playing as an MPRIS media player on D-Bus, so that desktop controls and media
 * keys can show and steer it. The state is one NowPlaying value: publish() replaces it and signals
 * the differences, and property reads answer from it. Requests from clients arrive in static
 * callbacks and go on to the handlers set on the object; they leave the stored state alone, which
 * changes with the next publish(). The constructor exports both interfaces before it claims the
 * bus name, and the destructor undoes this.
 */
#include "platform/linux/mpris.h"

#include "log/log.h"
#include "platform/linux/app_id.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace trellin::platform::linux_shell {
namespace {

constexpr const char* object_path = "/org/mpris/MediaPlayer2";
constexpr const char* root_interface = "org.mpris.MediaPlayer2";
constexpr const char* player_interface = "org.mpris.MediaPlayer2.Player";
// The path MPRIS reserves for "no current track"; it is used when there is no title.
constexpr const char* no_track = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// The order of the interfaces matters: the constructor registers them by index, the root one as 0
// and the player as 1. A property added here also needs a branch in on_get_property, or reading it
// ends in the unknown-property error.
constexpr const char* introspection_xml = R"XML(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition"><arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/></method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)XML";

// Parsed once, at the first call, and kept for the life of the process, so the interface pointers
// taken from it stay valid.
GDBusNodeInfo* node_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    return node;
}

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.platform.linux.mpris"); }

GVariant* empty_strings() { return g_variant_new_strv(nullptr, 0); }

// A negative volume stands for none known; clients then see 0.
double mpris_volume(const NowPlaying& info) { return info.volume < 0 ? 0.0 : info.volume; }

// Covers the fields that metadata_variant puts out. A field added there belongs here too, or a
// change in it alone would not be signalled.
bool same_metadata(const NowPlaying& a, const NowPlaying& b) {
    return a.title == b.title && a.artist == b.artist && a.album == b.album && a.art_url == b.art_url &&
           a.length_us == b.length_us;
}

// Text for D-Bus: must be valid UTF-8 (speakers' text normally is).
std::string valid_utf8(const std::string& text) {
    // A GVariant string must be valid UTF-8. Valid text passes unchanged; otherwise GLib returns a
    // repaired copy that has to be freed.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = fixed;
    g_free(fixed);
    return out;
}

}  // namespace

// The same title, artist and album give the same path, so it also serves as the track's identity
// in seek_signalled. Length and artwork are left out: learning them late does not make it a new
// track.
std::string track_object_path(const NowPlaying& info) {
    if (info.title.empty()) return no_track;
    // FNV-1a over what identifies the track; hex digits are valid path elements.
    std::uint64_t h = 1469598103934665603ull;
    for (const std::string* part : {&info.title, &info.artist, &info.album}) {
        for (unsigned char c : *part) {
            h ^= c;
            h *= 1099511628211ull;
        }
        // Closes each part with a byte that UTF-8 never contains, so that "ab" + "c" and "a" +
        // "bc" hash differently.
        h ^= 0xff;
        h *= 1099511628211ull;
    }
    // The path needs 26 characters of prefix, 16 hex digits and the final zero: 43 bytes.
    char path[64];
    g_snprintf(path, sizeof path, "/com/vexlo/trellin/track/t%016llx", static_cast<unsigned long long>(h));
    return path;
}

// Builds the Metadata dictionary as a floating variant, which the builder or GDBus call it is
// handed to takes over. The track id and title are present even for an empty title; the other keys
// are left out when there is nothing to say.
GVariant* metadata_variant(const NowPlaying& info) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                          g_variant_new_object_path(track_object_path(info).c_str()));
    g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(valid_utf8(info.title).c_str()));
    if (!info.artist.empty()) {
        const std::string artist = valid_utf8(info.artist);
        // xesam:artist is a list of strings in MPRIS, so the single name goes out as a list of
        // one.
        const gchar* artists[] = {artist.c_str(), nullptr};
        g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    }
    if (!info.album.empty()) {
        g_variant_builder_add(&builder, "{sv}", "xesam:album", g_variant_new_string(valid_utf8(info.album).c_str()));
    }
    if (info.length_us > 0)
        g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(info.length_us));
    if (!info.art_url.empty()) {
        g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(valid_utf8(info.art_url).c_str()));
    }
    return g_variant_builder_end(&builder);
}

// Works out the position at `now` from the last reading; with no reading it is 0. The rate handed
// on is 0 unless the state is playing, so a paused track stands still. The length is cut to whole
// milliseconds: 1999 microseconds become 1.
std::int64_t position_us(const NowPlaying& info, std::chrono::steady_clock::time_point now) {
    if (!info.position) return 0;
    const auto at =
        position_at(*info.position, now, info.state == PlaybackState::playing ? info.rate : 0.0,
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(info.length_us)));
    return std::chrono::duration_cast<std::chrono::microseconds>(at).count();
}

// Tells whether clients must be given a new position. A new track does so regardless of its
// position, and an identical reading on the same track does not. Otherwise both readings are
// carried to the same `now`, so that the time passed between them is not taken for a jump.
bool seek_signalled(const NowPlaying& before, const NowPlaying& after, std::chrono::steady_clock::time_point now) {
    if (track_object_path(before) != track_object_path(after)) return true;
    if (before.position == after.position) return false;
    const std::chrono::microseconds expected(position_us(before, now));
    const std::chrono::microseconds reading(position_us(after, now));
    return position_jumped(std::chrono::duration_cast<std::chrono::milliseconds>(expected),
                           std::chrono::duration_cast<std::chrono::milliseconds>(reading));
}

const char* loop_status_name(LoopStatus loop) {
    switch (loop) {
    case LoopStatus::playlist: return "Playlist";
    case LoopStatus::track: return "Track";
    case LoopStatus::none: break;
    }
    return "None";
}

std::optional<LoopStatus> parse_loop_status(std::string_view text) {
    // Compares with the names loop_status_name gives, so reading and writing cannot drift apart.
    // The match is exact: "track" in lower case is refused.
    for (LoopStatus loop : {LoopStatus::none, LoopStatus::playlist, LoopStatus::track}) {
        if (text == loop_status_name(loop)) return loop;
    }
    return std::nullopt;
}

// An unknown state is reported as "Stopped", since MPRIS has just these three words.
const char* playback_status(PlaybackState state) {
    switch (state) {
    case PlaybackState::playing: return "Playing";
    case PlaybackState::paused: return "Paused";
    case PlaybackState::unknown: break;
    }
    return "Stopped";
}

// Holds its own reference to the bus and registers `this` as callback data, so the object must
// stay at one address until the destructor has unregistered it.
Mpris::Mpris(GDBusConnection* bus, Now now) : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), now_(std::move(now)) {
    now_playing_.title = "Sonos";
    static const GDBusInterfaceVTable vtable = {
        &Mpris::on_method_call, &Mpris::on_get_property, &Mpris::on_set_property, {}};
    GError* error = nullptr;
    root_id_ = g_dbus_connection_register_object(bus_, object_path, node_info()->interfaces[0], &vtable, this, nullptr,
                                                 &error);
    // The second registration is tried only after the first succeeded, so `error` is set once at
    // most. After a failure the name is not claimed, and the ids left at 0 tell the destructor
    // what to skip.
    if (root_id_) {
        player_id_ = g_dbus_connection_register_object(bus_, object_path, node_info()->interfaces[1], &vtable, this,
                                                       nullptr, &error);
    }
    if (!root_id_ || !player_id_) {
        logger()->error("cannot export the media player object: {}", error ? error->message : "unknown error");
        g_clear_error(&error);
        return;
    }
    // Claimed last: clients look for players by name, and by then both interfaces are there to
    // answer them.
    own_id_ = g_bus_own_name_on_connection(
        bus_, "org.mpris.MediaPlayer2.trellin", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar* name, gpointer) {
            logger()->warn("cannot own {}: media keys will not reach Trellin", name);
        },
        nullptr, nullptr);
}

Mpris::~Mpris() {
    // The reverse of the setup: the name goes first so that clients stop looking here, then the
    // objects whose callbacks use `this`, and the bus reference last because the calls before it
    // need the connection.
    if (own_id_) g_bus_unown_name(own_id_);
    if (player_id_) g_dbus_connection_unregister_object(bus_, player_id_);
    if (root_id_) g_dbus_connection_unregister_object(bus_, root_id_);
    g_object_unref(bus_);
}

void Mpris::set_command(RemoteCommand command, std::function<CommandStatus()> handler) {
    // The enum value is the index; at() throws for a value beyond the table. A later handler
    // replaces the earlier one, and an empty one turns the command off.
    commands_.at(static_cast<std::size_t>(command)) = std::move(handler);
}

void Mpris::run(RemoteCommand command) {
    const auto& handler = commands_.at(static_cast<std::size_t>(command));
    // The returned status is dropped, because the D-Bus caller already has its reply.
    if (handler) handler();
}

void Mpris::set_volume_handler(std::function<void(double)> handler) { volume_handler_ = std::move(handler); }

void Mpris::set_play_mode_handlers(PlayModeHandlers handlers) { play_mode_handlers_ = std::move(handlers); }

void Mpris::publish(const NowPlaying& info) {
    const NowPlaying before = now_playing_;
    // Stored before anything is signalled, so a client that reads a property after the signal
    // finds the new value.
    now_playing_ = info;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    bool any = false;
    // The string_view makes this a comparison of text, not of pointers.
    if (playback_status(before.state) != std::string_view(playback_status(info.state))) {
        g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string(playback_status(info.state)));
        any = true;
    }
    if (!same_metadata(before, info)) {
        g_variant_builder_add(&changed, "{sv}", "Metadata", metadata_variant(info));
        any = true;
    }
    // Compares the volumes as clients see them: going from unknown (-1) to 0 is no change for
    // them.
    if (mpris_volume(before) != mpris_volume(info)) {
        g_variant_builder_add(&changed, "{sv}", "Volume", g_variant_new_double(mpris_volume(info)));
        any = true;
    }
    if (before.can_next != info.can_next) {
        g_variant_builder_add(&changed, "{sv}", "CanGoNext", g_variant_new_boolean(info.can_next));
        any = true;
    }
    if (before.can_previous != info.can_previous) {
        g_variant_builder_add(&changed, "{sv}", "CanGoPrevious", g_variant_new_boolean(info.can_previous));
        any = true;
    }
    // The play modes come and go: while unknown they are not there to read
    // or set, and a client told so through the invalidated list.
    GVariantBuilder invalidated;
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    // Compares optionals, so a mode that appears, vanishes or changes its value is noticed. A
    // vanished one has no value to send and goes into the invalidated list.
    if (before.shuffle != info.shuffle) {
        if (info.shuffle) {
            g_variant_builder_add(&changed, "{sv}", "Shuffle", g_variant_new_boolean(*info.shuffle));
        } else {
            g_variant_builder_add(&invalidated, "s", "Shuffle");
        }
        any = true;
    }
    if (before.loop != info.loop) {
        if (info.loop) {
            g_variant_builder_add(&changed, "{sv}", "LoopStatus", g_variant_new_string(loop_status_name(*info.loop)));
        } else {
            g_variant_builder_add(&invalidated, "s", "LoopStatus");
        }
        any = true;
    }
    if (any) {
        // g_variant_new consumes both builders. Just the player interface is named, since the root
        // interface's properties are constant.
        emit("org.freedesktop.DBus.Properties", "PropertiesChanged",
             g_variant_new("(sa{sv}as)", player_interface, &changed, &invalidated));
    } else {
        // With nothing to send, the builders still hold memory that must be released.
        g_variant_builder_clear(&changed);
        g_variant_builder_clear(&invalidated);
    }
    // After the new track's Metadata: where in it playback is.
    const auto now = now_();
    // Position is not part of PropertiesChanged. Clients count on from the last value they know,
    // and Seeked corrects them. One `now` serves both the test and the value sent.
    if (seek_signalled(before, info, now))
        emit(player_interface, "Seeked", g_variant_new("(x)", position_us(info, now)));
}

void Mpris::emit(const char* interface, const char* signal, GVariant* params) {
    GError* error = nullptr;
    // No destination means a broadcast to whoever listens. The floating `params` is consumed by
    // the call, and a failure is only logged, so publish() carries on.
    if (!g_dbus_connection_emit_signal(bus_, nullptr, object_path, interface, signal, params, &error)) {
        logger()->debug("cannot emit {}: {}", signal, error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

// Serves both interfaces by method name alone, which works because no name occurs in both.
void Mpris::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                           GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Mpris*>(data);
    const std::string_view name = method;
    // Reply at once: the command's work runs on the core's run time.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Play")
        self->run(RemoteCommand::play);
    else if (name == "Pause")
        self->run(RemoteCommand::pause);
    else if (name == "PlayPause")
        self->run(RemoteCommand::toggle_play_pause);
    else if (name == "Next")
        self->run(RemoteCommand::next_track);
    else if (name == "Previous")
        self->run(RemoteCommand::previous_track);
    // Raise, Quit, Stop, Seek, SetPosition, OpenUri: nothing to do.
}

// Returns a new value, or null with `error` set. As with methods, the name alone decides,
// whichever interface was asked.
GVariant* Mpris::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError** error, gpointer data) {
    auto* self = static_cast<Mpris*>(data);
    const std::string_view name = property;
    // These match on_method_call, where Raise, Quit and the seeking calls do nothing; if one of
    // them gains an action, its flag has to change as well.
    if (name == "CanQuit" || name == "CanRaise" || name == "HasTrackList" || name == "CanSeek") {
        return g_variant_new_boolean(FALSE);
    }
    if (name == "Identity") return g_variant_new_string("Trellin");
    if (name == "DesktopEntry") return g_variant_new_string(app_id);
    if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return empty_strings();
    if (name == "PlaybackStatus") return g_variant_new_string(playback_status(self->now_playing_.state));
    // MPRIS forbids a rate of 0.0: paused or playing is in PlaybackStatus.
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") return g_variant_new_double(1.0);
    if (name == "Volume") return g_variant_new_double(mpris_volume(self->now_playing_));
    if (name == "Metadata") return metadata_variant(self->now_playing_);
    // Worked out at each read, so a client asking twice during playback need not wait for a
    // publish() in between.
    if (name == "Position") return g_variant_new_int64(position_us(self->now_playing_, self->now_()));
    if (name == "CanGoNext") return g_variant_new_boolean(self->now_playing_.can_next);
    if (name == "CanGoPrevious") return g_variant_new_boolean(self->now_playing_.can_previous);
    if (name == "CanPlay" || name == "CanPause" || name == "CanControl") return g_variant_new_boolean(TRUE);
    // Left out of GetAll while not known; Get says why.
    if (name == "Shuffle" && self->now_playing_.shuffle) return g_variant_new_boolean(*self->now_playing_.shuffle);
    if (name == "LoopStatus" && self->now_playing_.loop) {
        return g_variant_new_string(loop_status_name(*self->now_playing_.loop));
    }
    // Reached only when the mode is unknown, as the two branches above return otherwise.
    if (name == "Shuffle" || name == "LoopStatus") {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED, "%s is not available for what plays now",
                    property);
        return nullptr;
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

namespace {

// Shuffle or LoopStatus from a client: handed to the core when valid and
// while the modes can be changed; the property follows when the speaker's
// new mode is read back.
gboolean set_play_mode_property(const NowPlaying& shown, const PlayModeHandlers& handlers, std::string_view name,
                                GVariant* value, GError** error) {
    if (name == "Shuffle") {
        if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "Shuffle must be a boolean");
            return FALSE;
        }
        if (!shown.shuffle || !handlers.shuffle) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED, "Shuffle is not available for what plays now");
            return FALSE;
        }
        handlers.shuffle(g_variant_get_boolean(value) != FALSE);
        return TRUE;
    }
    // A wrong type and an unknown word both end as nullopt and share one error.
    const auto loop = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                          ? parse_loop_status(g_variant_get_string(value, nullptr))
                          : std::nullopt;
    if (!loop) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "LoopStatus must be None, Playlist or Track");
        return FALSE;
    }
    // Both are needed: a mode known for what plays now, and a handler to pass the request to.
    if (!shown.loop || !handlers.loop) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED, "LoopStatus is not available for what plays now");
        return FALSE;
    }
    handlers.loop(*loop);
    return TRUE;
}

}  // namespace

// TRUE means that the request was accepted, not that the speaker has changed.
gboolean Mpris::on_set_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                GVariant* value, GError** error, gpointer data) {
    auto* self = static_cast<Mpris*>(data);
    const std::string_view name = property;
    if (name == "Shuffle" || name == "LoopStatus") {
        return set_play_mode_property(self->now_playing_, self->play_mode_handlers_, name, value, error);
    }
    if (name != "Volume" || !g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "property %s is read-only", property);
        return FALSE;
    }
    const double volume = g_variant_get_double(value);
    // Checked before the clamp, which would let NaN through because its comparisons are all false.
    // Infinity is refused as well.
    if (!std::isfinite(volume)) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "volume must be a number");
        return FALSE;
    }
    // The core sets the speaker; the property follows when its volume is read back.
    if (self->volume_handler_) self->volume_handler_(std::clamp(volume, 0.0, 1.0));
    return TRUE;
}

}  // namespace trellin::platform::linux_shell
