#pragma once
// One tray per session. The tray owns a well-known name on the session bus;
// a second start finds the name taken, asks the owner to show its About
// window (starting a running tray program again is how a user says "show
// yourself") and ends.
#include "platform/linux/app_id.h"

#include <functional>

namespace trellin::platform::linux_shell {

// The tray owns the application's identifier; ShowAbout is at its object path.
inline constexpr const char* single_instance_name = app_id;

enum class InstanceClaim {
    first,        // this process owns the name now
    handed_over,  // another copy owns it and was asked to show itself
    no_bus,       // no session bus: the shell reports that itself
};

// Claims the name for this process (on the main thread, before the shell is
// made; the name is held until the process ends). When another copy holds
// it, asks that copy to show its About window and logs one line.
InstanceClaim claim_single_instance();

// What the first copy does when a later start asks it to show itself; runs on
// the main loop. Empty: nothing.
void set_show_request_handler(std::function<void()> handler);

}  // namespace trellin::platform::linux_shell
