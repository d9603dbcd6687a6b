#pragma once
// Waits in real time for a condition that another thread makes true (a reply
// from the simulated household, a posted task). Never used to wait out the
// program's own intervals: those run on a ManualClock.
#include <chrono>
#include <functional>
#include <thread>

namespace trellin::test {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace trellin::test
