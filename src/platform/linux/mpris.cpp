#include "platform/linux/mpris.h"

#include "log/log.h"

namespace trellin::platform::linux_shell {
namespace {

constexpr const char* object_path = "/org/mpris/MediaPlayer2";
constexpr const char* root_interface = "org.mpris.MediaPlayer2";
constexpr const char* player_interface = "org.mpris.MediaPlayer2.Player";
constexpr const char* track_id = "/com/vexlo/trellin/track/0";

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
    <property name="Volume" type="d" access="read"/>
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

GDBusNodeInfo* node_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    return node;
}

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.platform.linux.mpris"); }

GVariant* empty_strings() { return g_variant_new_strv(nullptr, 0); }

}  // namespace

const char* playback_status(PlaybackState state) {
    switch (state) {
    case PlaybackState::playing: return "Playing";
    case PlaybackState::paused: return "Paused";
    case PlaybackState::unknown: break;
    }
    return "Stopped";
}

Mpris::Mpris(GDBusConnection* bus) : bus_(G_DBUS_CONNECTION(g_object_ref(bus))) {
    now_playing_.title = "Sonos";
    static const GDBusInterfaceVTable vtable = {&Mpris::on_method_call, &Mpris::on_get_property, nullptr, {}};
    GError* error = nullptr;
    root_id_ = g_dbus_connection_register_object(bus_, object_path, node_info()->interfaces[0], &vtable, this,
                                                 nullptr, &error);
    if (root_id_) {
        player_id_ = g_dbus_connection_register_object(bus_, object_path, node_info()->interfaces[1], &vtable,
                                                       this, nullptr, &error);
    }
    if (!root_id_ || !player_id_) {
        logger()->error("cannot export the media player object: {}", error ? error->message : "unknown error");
        g_clear_error(&error);
        return;
    }
    own_id_ = g_bus_own_name_on_connection(
        bus_, "org.mpris.MediaPlayer2.trellin", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar* name, gpointer) {
            logger()->warn("cannot own {}: media keys will not reach Trellin", name);
        },
        nullptr, nullptr);
}

Mpris::~Mpris() {
    if (own_id_) g_bus_unown_name(own_id_);
    if (player_id_) g_dbus_connection_unregister_object(bus_, player_id_);
    if (root_id_) g_dbus_connection_unregister_object(bus_, root_id_);
    g_object_unref(bus_);
}

void Mpris::set_command(RemoteCommand command, std::function<CommandStatus()> handler) {
    commands_.at(static_cast<std::size_t>(command)) = std::move(handler);
}

void Mpris::run(RemoteCommand command) {
    const auto& handler = commands_.at(static_cast<std::size_t>(command));
    if (handler) handler();
}

GVariant* Mpris::metadata() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(track_id));
    g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(now_playing_.title.c_str()));
    return g_variant_builder_end(&builder);
}

void Mpris::publish(const NowPlaying& info) {
    const NowPlaying before = now_playing_;
    now_playing_ = info;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    bool any = false;
    if (playback_status(before.state) != std::string_view(playback_status(info.state))) {
        g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string(playback_status(info.state)));
        any = true;
    }
    if (before.title != info.title) {
        g_variant_builder_add(&changed, "{sv}", "Metadata", metadata());
        any = true;
    }
    if (!any) {
        g_variant_builder_clear(&changed);
        return;
    }
    GVariant* params = g_variant_new("(sa{sv}as)", player_interface, &changed, nullptr);
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(bus_, nullptr, object_path, "org.freedesktop.DBus.Properties",
                                       "PropertiesChanged", params, &error)) {
        logger()->debug("cannot emit PropertiesChanged: {}", error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

void Mpris::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Mpris*>(data);
    const std::string_view name = method;
    // Reply at once: the command's work runs on the core's run time.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Play") self->run(RemoteCommand::play);
    else if (name == "Pause") self->run(RemoteCommand::pause);
    else if (name == "PlayPause") self->run(RemoteCommand::toggle_play_pause);
    else if (name == "Next") self->run(RemoteCommand::next_track);
    else if (name == "Previous") self->run(RemoteCommand::previous_track);
    // Raise, Quit, Stop, Seek, SetPosition, OpenUri: nothing to do.
}

GVariant* Mpris::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError** error, gpointer data) {
    auto* self = static_cast<Mpris*>(data);
    const std::string_view name = property;
    if (name == "CanQuit" || name == "CanRaise" || name == "HasTrackList" || name == "CanSeek") {
        return g_variant_new_boolean(FALSE);
    }
    if (name == "Identity") return g_variant_new_string("Trellin");
    if (name == "DesktopEntry") return g_variant_new_string("trellin");
    if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return empty_strings();
    if (name == "PlaybackStatus") return g_variant_new_string(playback_status(self->now_playing_.state));
    // MPRIS forbids a rate of 0.0: paused or playing is in PlaybackStatus.
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate" || name == "Volume") {
        return g_variant_new_double(1.0);
    }
    if (name == "Metadata") return self->metadata();
    if (name == "Position") return g_variant_new_int64(0);
    if (name == "CanGoNext" || name == "CanGoPrevious" || name == "CanPlay" || name == "CanPause" ||
        name == "CanControl") {
        return g_variant_new_boolean(TRUE);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

}  // namespace trellin::platform::linux_shell
