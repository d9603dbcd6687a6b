#pragma once
// Scrolling over the status item: of every scroll-wheel event the
// application receives, only those on the status item's window count, and
// each is converted to the core's unit (platform/scroll_units.h) as a wheel
// notch means it, whatever device sent it and whatever the system's
// scrolling direction says, so that Invert Scroll means the same on every Mac.
#import <AppKit/AppKit.h>

#include <functional>
#include <optional>

namespace trellin::platform::macos {

// What the conversion reads of one scroll-wheel event.
struct ScrollReading {
    double delta_y = 0.0;   // scrollingDeltaY
    bool precise = false;   // hasPreciseScrollingDeltas: points, else lines
    bool inverted = false;  // isDirectionInvertedFromDevice (natural scrolling)
    bool momentum = false;  // momentumPhase is not none: the glide after a swipe
};

// A line is a wheel notch. Precise deltas (trackpads, Magic Mouse) come in
// points, for which AppKit names no line height: this many points count as
// one line (docs/macos.md).
inline constexpr double precise_points_per_line = 10.0;

// The core's delta for one event: positive = wheel down (towards the user),
// at most max_notches_per_scroll either way; 0 for momentum events and for
// events without vertical movement.
double scroll_to_core_delta(const ScrollReading& reading);

ScrollReading read_scroll(NSEvent* event);

class ScrollFilter {
public:
    // `status_window` gives the number of the status item's window at the
    // moment of each event (it has none until the menu bar shows it).
    ScrollFilter(std::function<std::optional<NSInteger>()> status_window, std::function<void(double delta_y)> scrolled);

    // Main thread, for each scroll-wheel event. True when the event was over
    // the status item and went to the core. Either way the event itself goes
    // on to its window as usual.
    bool handle(NSEvent* event) const;

private:
    std::function<std::optional<NSInteger>()> status_window_;
    std::function<void(double)> scrolled_;
};

}  // namespace trellin::platform::macos
