/*
 * Builds one desktop notification from the texts in the header and sends it over the given bus
 * connection. Building and sending happen in one call; the answer arrives later in a callback
 * whose only effect is a log line, so the caller never learns the outcome.
 */
#include "platform/linux/no_tray_notice.h"

#include "log/log.h"
#include "platform/linux/app_id.h"

namespace trellin::platform::linux_shell {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.platform.linux.no_tray_notice"); }

// Runs once the call has ended. A null reply means failure, including the 10-second timeout; the
// id in a good reply is dropped, since the notice is never replaced or closed.
void on_notified(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        logger()->info("told the user through a notification that no tray shows the icon");
        g_variant_unref(reply);
        return;
    }
    logger()->warn("cannot show the notification that no tray shows the icon: {}",
                   error ? error->message : "unknown error");
    g_clear_error(&error);
}

}  // namespace

void send_no_tray_notice(GDBusConnection* bus) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Lets the server show the program's name and icon from its desktop file.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_id));
    // The call below takes over this floating tuple, and the tuple uses up the hints builder, so
    // neither is freed here.
    GVariant* params = g_variant_new("(susss@asa{sv}i)", "Trellin", 0u, app_id, no_tray_summary, no_tray_body,
                                     g_variant_new_strv(nullptr, 0), &hints, -1);
    // Auto-start allowed: notification servers are often started on demand.
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify", params, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &on_notified, nullptr);
}

}  // namespace trellin::platform::linux_shell
