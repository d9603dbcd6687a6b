/*
 * Resolves a D-Bus unique name to the process behind it in two steps: an asynchronous call asks
 * the bus for the pid, then /proc gives its names. Callers for one name queue in waiting_ behind a
 * single call, and on_pid stores the outcome in known_ before it answers them. A failed query is
 * cached as empty names too, so it is not asked again until the cache is cleared.
 */
#include "platform/linux/bus_peer.h"

#include "log/log.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace trellin::platform::linux_shell {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.platform.linux.bus_peer"); }

struct PidQuery {
    BusPeers* peers;
    std::string name;
};

}  // namespace

PeerProcess process_names(pid_t pid) {
    PeerProcess out;
    if (pid <= 0) return out;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::ifstream comm(proc / "comm");
    std::getline(comm, out.comm);
    // With an error_code, an unreadable link does not throw: exe stays empty while comm may still
    // be filled.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(proc / "exe", ec);
    if (!ec) out.exe = exe.filename().string();
    return out;
}

BusPeers::BusPeers(GDBusConnection* bus)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), cancellable_(g_cancellable_new()) {}

BusPeers::~BusPeers() {
    // Makes a pending on_pid finish with G_IO_ERROR_CANCELLED, on which it returns before it
    // touches the peers pointer, dangling by then.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    g_object_unref(bus_);
}

void BusPeers::lookup(const std::string& unique_name, Done done) {
    if (auto known = known_.find(unique_name); known != known_.end()) {
        done(known->second);
        return;
    }
    auto& queue = waiting_[unique_name];
    queue.push_back(std::move(done));
    if (queue.size() > 1) return;  // asked already
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", unique_name.c_str()),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, cancellable_, &BusPeers::on_pid,
                           new PidQuery{this, unique_name});
}

void BusPeers::on_pid(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PidQuery> query(static_cast<PidQuery*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;  // the item is gone
    }
    BusPeers* self = query->peers;
    PeerProcess peer;
    if (reply) {
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
        peer = process_names(static_cast<pid_t>(pid));
    } else {
        logger()->debug("cannot tell which process {} is: {}", query->name, error ? error->message : "unknown");
        g_clear_error(&error);
    }
    if (self->known_.size() >= max_cached) self->known_.clear();
    self->known_[query->name] = peer;
    // Taken out and erased before the calls, so a callback that looks the same name up again
    // cannot change the list being walked.
    auto waiting = std::move(self->waiting_[query->name]);
    self->waiting_.erase(query->name);
    for (auto& done : waiting) done(peer);
}

}  // namespace trellin::platform::linux_shell
