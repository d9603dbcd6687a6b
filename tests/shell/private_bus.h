#pragma once

#include <gio/gio.h>

namespace trellin::platform::linux_shell {

// A client connection to a GTestDBus daemon: how a panel or a media widget
// reaches the program in these tests.
inline GDBusConnection* connect_to_private_bus(GTestDBus* dbus) {
    return g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(dbus),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
}

}  // namespace trellin::platform::linux_shell
