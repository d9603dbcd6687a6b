#include "platform/macos/event_monitors.h"

#include <memory>

namespace trellin::platform::macos {
namespace {

void monitor(NSEventMask mask, std::function<bool(NSEvent*)> handler) {
    auto shared = std::make_shared<std::function<bool(NSEvent*)>>(std::move(handler));
    // The monitor object is not kept: the monitor stays for the whole run.
    [NSEvent addLocalMonitorForEventsMatchingMask:mask
                                          handler:^NSEvent*(NSEvent* event) {
                                            return (*shared)(event) ? nil : event;
                                          }];
}

}  // namespace

void monitor_scroll_wheel(std::function<bool(NSEvent*)> handler) {
    monitor(NSEventMaskScrollWheel, std::move(handler));
}

}  // namespace trellin::platform::macos
