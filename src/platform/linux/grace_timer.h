#pragma once
// One pending deadline on the main loop: how long the tray waits for a panel
// before it tells the user that none is there. Tests end the wait by hand.
// Main thread only.
#include <chrono>
#include <functional>
#include <memory>

namespace trellin::platform::linux_shell {

class GraceTimer {
public:
    virtual ~GraceTimer() = default;
    // Calls `over` once the grace has passed; a pending wait starts afresh.
    virtual void start(std::function<void()> over) = 0;
    // Forgets a pending wait; `over` is not called.
    virtual void stop() = 0;
};

// A GLib timeout of `grace` on the default main context.
std::unique_ptr<GraceTimer> make_glib_grace_timer(std::chrono::milliseconds grace);

}  // namespace trellin::platform::linux_shell
