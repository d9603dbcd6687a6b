#pragma once
// Which program is on the other end of a D-Bus call: the bus tells the
// caller's process id, /proc tells its name. Used to pick the host's scroll
// rule. Main thread only.
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace trellin::platform::linux_shell {

struct PeerProcess {
    std::string comm;  // /proc/<pid>/comm: the name the process gave itself
    std::string exe;   // the file name of /proc/<pid>/exe
};

// Empty names when the process is gone or hidden.
PeerProcess process_names(pid_t pid);

class BusPeers {
public:
    explicit BusPeers(GDBusConnection* bus);
    ~BusPeers();
    BusPeers(const BusPeers&) = delete;
    BusPeers& operator=(const BusPeers&) = delete;

    using Done = std::function<void(const PeerProcess&)>;
    // Calls `done` with the process behind `unique_name` (":1.42"): at once
    // when known, else once the bus has answered; calls for one name are
    // answered in the order asked.
    void lookup(const std::string& unique_name, Done done);

private:
    static void on_pid(GObject* source, GAsyncResult* result, gpointer self);

    // Far more than the hosts a desktop runs; past it the cache starts over.
    static constexpr std::size_t max_cached = 32;

    GDBusConnection* bus_;
    GCancellable* cancellable_;
    std::map<std::string, PeerProcess> known_;
    std::map<std::string, std::vector<Done>> waiting_;
};

}  // namespace trellin::platform::linux_shell
