#include "platform/linux/scroll_notches.h"

#include <gtest/gtest.h>

namespace trellin::platform::linux_shell {
namespace {

// The core's delta: 5.0 a notch, positive = wheel down.
TEST(ScrollNotches, ConversionTable) {
    struct Case {
        int delta;
        const char* orientation;
        std::vector<double> expected;
        const char* host;
    } cases[] = {
        // Qt/KDE: 120 a notch, positive = wheel up.
        {120, "vertical", {-5.0}, "Qt wheel up"},
        {-120, "vertical", {5.0}, "Qt wheel down"},
        {240, "vertical", {-5.0, -5.0}, "Qt two notches up"},
        {-360, "Vertical", {5.0, 5.0, 5.0}, "Qt three notches down, capitalised"},
        {180, "vertical", {-5.0}, "Qt one and a half notches"},
        // GTK-based hosts: 1 a notch, positive = wheel down.
        {1, "vertical", {5.0}, "GTK wheel down"},
        {-1, "vertical", {-5.0}, "GTK wheel up"},
        {2, "VERTICAL", {5.0, 5.0}, "GTK two notches down"},
        {-3, "vertical", {-5.0, -5.0, -5.0}, "GTK three notches up"},
        // Nothing to do.
        {0, "vertical", {}, "no movement"},
        {120, "horizontal", {}, "Qt horizontal"},
        {1, "horizontal", {}, "GTK horizontal"},
        {1, "", {}, "no orientation"},
        {1, "verticalx", {}, "unknown orientation"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scroll_to_core_deltas(c.delta, c.orientation), c.expected) << c.host;
    }
}

TEST(ScrollNotches, HugeDeltasAreCapped) {
    EXPECT_EQ(scroll_to_core_deltas(2147483647, "vertical").size(), static_cast<std::size_t>(max_notches_per_scroll));
    auto down = scroll_to_core_deltas(-2147483647 - 1, "vertical");
    ASSERT_EQ(down.size(), static_cast<std::size_t>(max_notches_per_scroll));
    EXPECT_EQ(down.front(), 5.0);
    EXPECT_EQ(scroll_to_core_deltas(119, "vertical").size(), static_cast<std::size_t>(max_notches_per_scroll));
}

}  // namespace
}  // namespace trellin::platform::linux_shell
