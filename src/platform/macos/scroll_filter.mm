#include "platform/macos/scroll_filter.h"

#include "platform/macos/gnustep_compat.h"
#include "platform/scroll_units.h"

#include <algorithm>
#include <utility>

namespace trellin::platform::macos {

double scroll_to_core_delta(const ScrollReading& reading) {
    if (reading.momentum || reading.delta_y == 0.0) return 0.0;
    // AppKit inverts the deltas for natural scrolling; undo that, so that a
    // positive delta is always the wheel turned up (away from the user).
    const double up = reading.inverted ? -reading.delta_y : reading.delta_y;
    double notches = reading.precise ? up / precise_points_per_line : up;
    notches = std::clamp(notches, -max_notches_per_scroll, max_notches_per_scroll);
    return -notches * core_delta_per_notch;
}

// https://developer.apple.com/documentation/appkit/nsevent/scrollingdeltay
// https://developer.apple.com/documentation/appkit/nsevent/hasprecisescrollingdeltas
// https://developer.apple.com/documentation/appkit/nsevent/isdirectioninvertedfromdevice
// https://developer.apple.com/documentation/appkit/nsevent/momentumphase
ScrollReading read_scroll(NSEvent* event) {
    ScrollReading reading;
    reading.delta_y = [event scrollingDeltaY];
    reading.precise = [event hasPreciseScrollingDeltas] ? true : false;
    reading.inverted = [event isDirectionInvertedFromDevice] ? true : false;
    reading.momentum = [event momentumPhase] != NSEventPhaseNone;
    return reading;
}

ScrollFilter::ScrollFilter(std::function<std::optional<NSInteger>()> status_window,
                           std::function<void(double delta_y)> scrolled)
    : status_window_(std::move(status_window)), scrolled_(std::move(scrolled)) {}

bool ScrollFilter::handle(NSEvent* event) const {
    if (event == nil || !scrolled_ || !status_window_) return false;
    const std::optional<NSInteger> window = status_window_();
    if (!window || [event windowNumber] != *window) return false;
    const double delta = scroll_to_core_delta(read_scroll(event));
    if (delta == 0.0) return false;
    scrolled_(delta);
    return true;
}

}  // namespace trellin::platform::macos
