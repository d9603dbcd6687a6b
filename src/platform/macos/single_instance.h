#pragma once
// One copy per user session. A second start finds the first running (by
// the bundle identifier), asks it to show its About window (starting a
// running menu-bar program again is how a user says "show yourself") and
// ends. Apple only: NSRunningApplication, the distributed notification centre.
#include <functional>

namespace trellin::platform::macos {

enum class InstanceClaim {
    first,        // no other copy runs
    handed_over,  // another copy runs and was asked to show itself
};

// Main thread, before the shell is made. Outside an app bundle (no bundle
// identifier) every start is the first.
InstanceClaim claim_single_instance();

// What the first copy does when a later start asks it to show itself; runs on
// the main thread.
void set_show_request_handler(std::function<void()> handler);

}  // namespace trellin::platform::macos
