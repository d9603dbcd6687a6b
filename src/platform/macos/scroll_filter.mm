#include "platform/macos/scroll_filter.h"

#include "platform/macos/gnustep_compat.h"

#include <utility>

namespace trellin::platform::macos {

ScrollFilter::ScrollFilter(NSInteger status_window, std::function<void(double delta_y)> scrolled)
    : status_window_(status_window), scrolled_(std::move(scrolled)) {}

bool ScrollFilter::handle(NSEvent* event) const {
    if (event == nil || [event windowNumber] != status_window_) return false;
    double delta_y = [event scrollingDeltaY];
    if (delta_y == 0.0 || !scrolled_) return false;  // horizontal, or the end of a gesture
    scrolled_(delta_y);
    return true;
}

}  // namespace trellin::platform::macos
