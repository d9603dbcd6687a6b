#pragma once
// The desktop notification that tells the user the program runs although no
// tray shows its icon (org.freedesktop.Notifications). Main thread only.
#include <gio/gio.h>

namespace trellin::platform::linux_shell {

inline constexpr const char* no_tray_summary = "Trellin is running";
inline constexpr const char* no_tray_body =
    "This desktop shows no tray icons. Media keys still work. On GNOME, turn on the AppIndicator and "
    "KStatusNotifierItem Support extension.";

// Sends the notice without waiting for it; a desktop with no notification
// server only costs a log line.
void send_no_tray_notice(GDBusConnection* bus);

}  // namespace trellin::platform::linux_shell
