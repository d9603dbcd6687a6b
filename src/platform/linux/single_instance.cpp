#include "platform/linux/single_instance.h"

#include "log/log.h"

#include <gio/gio.h>

#include <string>
#include <utility>

namespace trellin::platform::linux_shell {
namespace {

constexpr const char* kInterface = TRELLIN_APP_ID ".Tray";
constexpr const char* kIntrospection =
    "<node><interface name='" TRELLIN_APP_ID ".Tray'><method name='ShowAbout'/></interface></node>";
// A copy that owns the name but does not answer within this is left alone.
constexpr int kCallTimeoutMs = 3000;
// org.freedesktop.DBus.RequestName: flag and replies.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

std::function<void()>& show_handler() {
    static std::function<void()> handler;  // touched on the main thread only
    return handler;
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                    GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "ShowAbout") != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "unknown method");
        return;
    }
    log::get("trellin")->info("Another start of Trellin asked this one to show itself");
    if (auto& handler = show_handler()) handler();
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

std::string take_message(GError*& error) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

// Kept for the life of the process: the shared session connection (whose
// name goes when the process ends) and the exported object.
struct Claim {
    GDBusConnection* bus = nullptr;
    guint object_id = 0;
};

}  // namespace

void set_show_request_handler(std::function<void()> handler) { show_handler() = std::move(handler); }

InstanceClaim claim_single_instance() {
    static Claim claim;
    if (claim.bus) return InstanceClaim::first;
    auto log = log::get("trellin");
    const std::string path = object_path_of(single_instance_name);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return InstanceClaim::no_bus;
    }

    // The object first, so that a copy started right after the name is taken
    // finds something to call.
    static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    const guint object_id =
        g_dbus_connection_register_object(bus, path.c_str(), node->interfaces[0], &vtable, nullptr, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (object_id == 0) log->warn("Cannot export {}: {}", path, take_message(error));

    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", single_instance_name, kDoNotQueue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    } else {
        // Without the name the tray still runs: one copy too many beats none.
        log->warn("Cannot claim the bus name {}: {}", single_instance_name, take_message(error));
        claim = {bus, object_id};
        return InstanceClaim::first;
    }
    if (result == kPrimaryOwner || result == kAlreadyOwner) {
        claim = {bus, object_id};
        return InstanceClaim::first;
    }

    if (object_id != 0) g_dbus_connection_unregister_object(bus, object_id);
    GVariant* shown =
        g_dbus_connection_call_sync(bus, single_instance_name, path.c_str(), kInterface, "ShowAbout", nullptr, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (shown) {
        g_variant_unref(shown);
        log->info("Trellin is already running; asked it to show its About window");
    } else {
        log->info("Trellin is already running; it did not answer the request to show itself: {}", take_message(error));
    }
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return InstanceClaim::handed_over;
}

}  // namespace trellin::platform::linux_shell
