#pragma once
// Runs C++ tasks on the main thread's run loop, in the order posted.
#include <functional>

namespace trellin::platform::macos {

bool on_main_thread();

// Queues `task` to the main run loop (it runs there once the loop turns).
void post_to_main_loop(std::function<void()> task);

}  // namespace trellin::platform::macos
