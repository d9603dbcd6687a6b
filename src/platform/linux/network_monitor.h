#pragma once
// Watches the kernel's routing netlink for interfaces and IPv4 addresses that
// come or go, on the GLib main loop, and reports each burst of changes.
#include <glib.h>

#include <functional>

namespace trellin::platform::linux_shell {

class NetworkMonitor {
public:
    // Starts watching on the default main context; `changed` runs on the main
    // thread. Without a netlink socket (a sandbox) it logs and never reports.
    explicit NetworkMonitor(std::function<void()> changed);
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

private:
    static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);

    std::function<void()> changed_;
    int fd_ = -1;
    guint source_ = 0;
};

}  // namespace trellin::platform::linux_shell
