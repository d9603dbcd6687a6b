// A scroll-wheel event in the core's unit: 5.0 a notch, positive = wheel
// down, the same for a wheel and a trackpad, with natural scrolling on or off.
#include "platform/macos/scroll_filter.h"

#include <gtest/gtest.h>

namespace trellin::platform::macos {
namespace {

TEST(ScrollConversion, EveryDeviceAndDirectionSetting) {
    struct Case {
        const char* what;
        ScrollReading reading;
        double core;
    } cases[] = {
        // A wheel sends lines; natural scrolling flips what AppKit reports.
        {"wheel up a notch", {1.0, false, false, false}, -5.0},
        {"wheel up a notch, natural", {-1.0, false, true, false}, -5.0},
        {"wheel down a notch", {-1.0, false, false, false}, 5.0},
        {"wheel down a notch, natural", {1.0, false, true, false}, 5.0},
        {"wheel, an accelerated fraction", {0.4, false, false, false}, -2.0},
        // A trackpad sends points: ten make a notch.
        {"trackpad up ten points", {10.0, true, false, false}, -5.0},
        {"trackpad up ten points, natural", {-10.0, true, true, false}, -5.0},
        {"trackpad down three points", {-3.0, true, false, false}, 1.5},
        {"trackpad down three points, natural", {3.0, true, true, false}, 1.5},
        // The glide after a swipe is not the user's.
        {"trackpad momentum", {40.0, true, false, true}, 0.0},
        {"trackpad momentum, natural", {-40.0, true, true, true}, 0.0},
        {"wheel momentum", {3.0, false, false, true}, 0.0},
        // Horizontal scrolling carries no vertical delta.
        {"horizontal, wheel", {0.0, false, false, false}, 0.0},
        {"horizontal, trackpad", {0.0, true, true, false}, 0.0},
        // At most five notches an event.
        {"a fast wheel", {12.0, false, false, false}, -25.0},
        {"a fast swipe down", {-400.0, true, false, false}, 25.0},
        {"a fast swipe up, natural", {-400.0, true, true, false}, -25.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(scroll_to_core_delta(c.reading), c.core) << c.what;
}

}  // namespace
}  // namespace trellin::platform::macos
