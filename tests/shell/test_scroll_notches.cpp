#include "platform/linux/scroll_notches.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trellin::platform::linux_shell {
namespace {

// The core's delta: 5.0 a notch, positive = wheel down.
TEST(ScrollNotches, EachHostsRuleFromItsProcessName) {
    struct Case {
        const char* process;
        int delta;
        const char* orientation;
        double expected;
        const char* what;
    } cases[] = {
        // Plasma (Qt): 120 a notch, positive = up; fractions stay fractions.
        {"plasmashell", 120, "vertical", -5.0, "Qt wheel up"},
        {"plasmashell", -120, "vertical", 5.0, "Qt wheel down"},
        {"plasmashell", -360, "Vertical", 15.0, "Qt three notches down, capitalised"},
        {"plasmashell", 60, "vertical", -2.5, "Qt half a notch (touchpad)"},
        {"plasmashell", 15, "vertical", -0.625, "Qt an eighth of a notch (fine wheel)"},
        // GNOME Shell's extension: 1 a notch, positive = down.
        {"gnome-shell", 1, "vertical", 5.0, "GNOME wheel down"},
        {"gnome-shell", -1, "vertical", -5.0, "GNOME wheel up"},
        // waybar: two calls of 1 a notch, positive = down.
        {"waybar", 1, "vertical", 2.5, "waybar half a notch down"},
        {"waybar", -1, "vertical", -2.5, "waybar half a notch up"},
        // Anything else: the GTK rule.
        {"wrapper-2.0", 1, "vertical", 5.0, "xfce wheel down"},
        {"wrapper-2.0", -1, "vertical", -5.0, "xfce wheel up"},
        {"python3", -2, "VERTICAL", -10.0, "unknown host, two notches up"},
        {"", 1, "vertical", 5.0, "unidentified caller"},
        {"plasmashell-x", 120, "vertical", 20 * 5.0, "only exact names match"},
        // Nothing to do.
        {"plasmashell", 0, "vertical", 0.0, "no movement"},
        {"plasmashell", 120, "horizontal", 0.0, "Qt horizontal"},
        {"gnome-shell", 1, "horizontal", 0.0, "GTK horizontal"},
        {"gnome-shell", 1, "", 0.0, "no orientation"},
        {"gnome-shell", 1, "verticalx", 0.0, "unknown orientation"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(scroll_to_core_delta(scroll_rule_for(c.process), c.delta, c.orientation), c.expected)
            << c.what;
    }
}

TEST(ScrollNotches, ThreeNotchesUpAreTheSameOnEveryHost) {
    struct Host {
        const char* process;
        std::vector<int> calls;  // what the host sends for three notches up
    } hosts[] = {
        {"plasmashell", {120, 120, 120}},
        {"plasmashell", {60, 60, 60, 60, 60, 60}},  // a touchpad in half notches
        {"gnome-shell", {-1, -1, -1}},
        {"waybar", {-1, -1, -1, -1, -1, -1}},
        {"wrapper-2.0", {-1, -1, -1}},
        {"someone-else", {-1, -1, -1}},
    };
    for (const auto& host : hosts) {
        double total = 0.0;
        for (int delta : host.calls) total += scroll_to_core_delta(scroll_rule_for(host.process), delta, "vertical");
        EXPECT_DOUBLE_EQ(total, -15.0) << host.process;
    }
}

TEST(ScrollNotches, HugeDeltasAreCapped) {
    const ScrollRule& qt = scroll_rule_for("plasmashell");
    EXPECT_DOUBLE_EQ(scroll_to_core_delta(qt, 2147483647, "vertical"), -max_notches_per_scroll * 5.0);
    EXPECT_DOUBLE_EQ(scroll_to_core_delta(qt, -2147483647 - 1, "vertical"), max_notches_per_scroll * 5.0);
    EXPECT_DOUBLE_EQ(scroll_to_core_delta(gtk_scroll_rule, 119, "vertical"), max_notches_per_scroll * 5.0);
}

}  // namespace
}  // namespace trellin::platform::linux_shell
