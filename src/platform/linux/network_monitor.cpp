/*
 * Turns netlink activity into at most one callback per main-loop wake-up. The messages' contents
 * are never looked at; their arrival is the news. The socket and its GLib source belong to the
 * object and end with it.
 */
#include "platform/linux/network_monitor.h"

#include "log/log.h"

#include <glib-unix.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace trellin::platform::linux_shell {

NetworkMonitor::NetworkMonitor(std::function<void()> changed) : changed_(std::move(changed)) {
    // Non-blocking, because the reader drains until recv fails; a blocking socket would stall the
    // main loop there.
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        log::get("trellin.network")->warn("Not watching the network: {}", std::strerror(errno));
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return;
    }
    source_ = g_unix_fd_add(fd_, G_IO_IN, &NetworkMonitor::on_readable, this);
}

NetworkMonitor::~NetworkMonitor() {
    // The source goes first, so the loop never polls a closed descriptor.
    if (source_) g_source_remove(source_);
    if (fd_ >= 0) ::close(fd_);
}

gboolean NetworkMonitor::on_readable(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<NetworkMonitor*>(data);
    // Drain everything queued: one report per wake-up is enough, the core
    // waits for the changes to settle.
    std::array<char, 8192> buffer;
    bool any = false;
    for (;;) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EAGAIN, or ENOBUFS after an overflow (still a change)
    }
    // Three queued messages give three reads, then EAGAIN, and one call. ENOBUFS means the kernel
    // dropped messages, so it counts as a change even when nothing was read.
    if ((any || errno == ENOBUFS) && self->changed_) self->changed_();
    return G_SOURCE_CONTINUE;
}

}  // namespace trellin::platform::linux_shell
