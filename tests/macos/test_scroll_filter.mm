// Scrolling over the status item: synthetic scroll-wheel events through the
// filter the shell's event monitor calls.
#import <AppKit/AppKit.h>

#include "platform/macos/scroll_filter.h"
#include "platform/macos/gnustep_compat.h"

#include <gtest/gtest.h>

#include <vector>

namespace trellin::platform::macos {
namespace {

constexpr NSInteger status_window = 7;

NSEvent* scroll_event(NSInteger window, double delta_y) {
    return [NSEvent mouseEventWithType:NSScrollWheel
                              location:NSMakePoint(5, 5)
                         modifierFlags:0
                             timestamp:0
                          windowNumber:window
                               context:nil
                           eventNumber:0
                            clickCount:0
                              pressure:0
                          buttonNumber:0
                                deltaX:0
                                deltaY:delta_y
                                deltaZ:0];
}

TEST(ScrollFilter, RawDeltasOverTheStatusItemReachTheCoreInOrder) {
    std::vector<double> received;
    ScrollFilter filter(status_window, [&](double d) { received.push_back(d); });
    // A trackpad's fine deltas, a mouse's line steps, a flick's large one, both ways.
    const std::vector<double> deltas = {0.1, 2.5, -1.0, 12.0, -0.75, 40.0};
    for (double d : deltas) EXPECT_TRUE(filter.handle(scroll_event(status_window, d))) << d;
    EXPECT_EQ(received, deltas);  // unscaled and unsigned-flipped: the core does the arithmetic
}

TEST(ScrollFilter, ScrollingElsewhereOrWithoutVerticalMovementIsIgnored) {
    int calls = 0;
    ScrollFilter filter(status_window, [&](double) { ++calls; });
    EXPECT_FALSE(filter.handle(scroll_event(status_window + 1, 5.0)));  // the About window, say
    EXPECT_FALSE(filter.handle(scroll_event(0, 5.0)));
    EXPECT_FALSE(filter.handle(scroll_event(status_window, 0.0)));  // horizontal, or a gesture's end
    EXPECT_FALSE(filter.handle(nil));
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace trellin::platform::macos
