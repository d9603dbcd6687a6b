// Scrolling over the status item: synthetic scroll-wheel events through the
// filter the shell's event monitor calls.
#import <AppKit/AppKit.h>

#include "macos/synthetic_events.h"
#include "platform/macos/gnustep_compat.h"
#include "platform/macos/scroll_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace trellin::platform::macos {
namespace {

constexpr NSInteger status_window = 7;

using test::scroll_event;

TEST(ScrollFilter, NotchesOverTheStatusItemReachTheCoreInOrder) {
    std::vector<double> received;
    ScrollFilter filter([] { return std::optional<NSInteger>(status_window); },
                        [&](double d) { received.push_back(d); });
    for (double lines : {1.0, -1.0, 0.5, 9.0}) EXPECT_TRUE(filter.handle(scroll_event(status_window, lines))) << lines;
    EXPECT_EQ(received, (std::vector<double>{-5.0, 5.0, -2.5, -25.0}));
}

TEST(ScrollFilter, ScrollingElsewhereOrWithoutVerticalMovementIsIgnored) {
    int calls = 0;
    ScrollFilter filter([] { return std::optional<NSInteger>(status_window); }, [&](double) { ++calls; });
    EXPECT_FALSE(filter.handle(scroll_event(status_window + 1, 1.0)));  // the About window, say
    EXPECT_FALSE(filter.handle(scroll_event(0, 1.0)));
    EXPECT_FALSE(filter.handle(scroll_event(status_window, 0.0)));  // horizontal
    EXPECT_FALSE(filter.handle(nil));
    EXPECT_EQ(calls, 0);
}

TEST(ScrollFilter, TheStatusWindowIsAskedAtEachEvent) {
    // The menu bar gives the button its window late, and may give it another.
    std::optional<NSInteger> window;
    int calls = 0;
    ScrollFilter filter([&] { return window; }, [&](double) { ++calls; });
    EXPECT_FALSE(filter.handle(scroll_event(status_window, 1.0)));
    window = status_window;
    EXPECT_TRUE(filter.handle(scroll_event(status_window, 1.0)));
    window = status_window + 3;
    EXPECT_FALSE(filter.handle(scroll_event(status_window, 1.0)));
    EXPECT_TRUE(filter.handle(scroll_event(status_window + 3, 1.0)));
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace trellin::platform::macos
