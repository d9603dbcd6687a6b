#pragma once
// Scrolling over the status item: of every scroll-wheel event the
// application receives, only those on the status item's window count, and
// their raw vertical delta goes to the core as it is (the core adds them up,
// 5.0 a volume step, and applies Invert Scroll).
#import <AppKit/AppKit.h>

#include <functional>

namespace trellin::platform::macos {

class ScrollFilter {
public:
    ScrollFilter(NSInteger status_window, std::function<void(double delta_y)> scrolled);

    // Main thread, for each scroll-wheel event. True when the event was over
    // the status item and went to the core. Either way the event itself goes
    // on to its window as usual.
    bool handle(NSEvent* event) const;

private:
    NSInteger status_window_;
    std::function<void(double)> scrolled_;
};

}  // namespace trellin::platform::macos
