#pragma once
// Tells when the machine's network paths change (Apple only: Network's
// NWPathMonitor), so that the core searches again for its speakers.
#include <functional>
#include <memory>

namespace trellin::platform::macos {

class NetworkMonitor {
public:
    // `changed` runs on the main thread for every change after the first
    // report (the path the monitor finds when it starts is not a change).
    explicit NetworkMonitor(std::function<void()> changed);
    ~NetworkMonitor();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace trellin::platform::macos
