#include "platform/linux/scroll_notches.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace trellin::platform::linux_shell {
namespace {

double core_delta(const char* comm, const char* exe, int delta, const char* orientation = "vertical") {
    return scroll_to_core_delta(scroll_rule_for(comm, exe, delta), delta, orientation);
}

// The core's delta: 5.0 a notch, positive = wheel down.
TEST(ScrollNotches, EachHostsRuleFromItsProcessName) {
    struct Case {
        const char* comm;
        const char* exe;
        int delta;
        const char* orientation;
        double expected;
        const char* what;
    } cases[] = {
        // Plasma (Qt): 120 a notch, positive = up; fractions stay fractions.
        {"plasmashell", "plasmashell", 120, "vertical", -5.0, "Qt wheel up"},
        {"plasmashell", "", -120, "vertical", 5.0, "Qt wheel down"},
        {"plasmashell", "", -360, "Vertical", 15.0, "Qt three notches down, capitalised"},
        {"plasmashell", "", 60, "vertical", -2.5, "Qt half a notch (touchpad)"},
        {"plasmashell", "", 15, "vertical", -0.625, "Qt an eighth of a notch (fine wheel)"},
        // lxqt-panel (Qt): the same units, also below half a notch.
        {"lxqt-panel", "lxqt-panel", 120, "vertical", -5.0, "LXQt wheel up"},
        {"lxqt-panel", "lxqt-panel", -15, "vertical", 0.625, "LXQt an eighth of a notch down"},
        // GNOME Shell's extension: 1 a notch, positive = down.
        {"gnome-shell", "gnome-shell", 1, "vertical", 5.0, "GNOME wheel down"},
        {"gnome-shell", "", -1, "vertical", -5.0, "GNOME wheel up"},
        // waybar: two calls of 1 a notch, positive = down.
        {"waybar", "", 1, "vertical", 2.5, "waybar half a notch down"},
        {"waybar", "", -1, "vertical", -2.5, "waybar half a notch up"},
        // xfce4-panel's tray is known by its executable: its comm names the plugin.
        {"panel-6-systray", "wrapper-2.0", 1, "vertical", 5.0, "xfce wheel down"},
        {"panel-6-systray", "wrapper-2.0", -1, "vertical", -5.0, "xfce wheel up"},
        // Nothing to do.
        {"plasmashell", "", 0, "vertical", 0.0, "no movement"},
        {"plasmashell", "", 120, "horizontal", 0.0, "Qt horizontal"},
        {"gnome-shell", "", 1, "horizontal", 0.0, "GTK horizontal"},
        {"gnome-shell", "", 1, "", 0.0, "no orientation"},
        {"gnome-shell", "", 1, "verticalx", 0.0, "unknown orientation"},
        {"python3", "python3.11", 120, "horizontal", 0.0, "unrecognised, horizontal"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(core_delta(c.comm, c.exe, c.delta, c.orientation), c.expected) << c.what;
    }
}

// A caller in no row of the table: from half a Qt notch up its delta is read
// in Qt's units (120 a notch, positive = up), below that by GTK's rule (1 a
// notch, positive = down).
TEST(ScrollNotches, AnUnrecognisedCallerIsReadByTheSizeOfItsDelta) {
    struct Case {
        int delta;
        double expected;
        const char* what;
    } cases[] = {
        {120, -5.0, "a Qt notch up"},
        {-120, 5.0, "a Qt notch down"},
        {240, -10.0, "two Qt notches up"},
        {60, -2.5, "half a Qt notch up: the first Qt-sized delta"},
        {-60, 2.5, "half a Qt notch down"},
        {59, 25.0, "just below: GTK's rule, capped at five notches down"},
        {-59, -25.0, "just below, up: GTK's rule, capped"},
        {1, 5.0, "a GTK notch down"},
        {-1, -5.0, "a GTK notch up"},
        {2, 10.0, "two GTK notches down"},
        {-3, -15.0, "three GTK notches up"},
        {1200, -25.0, "ten Qt notches: capped at five"},
        {INT_MAX, -25.0, "the largest delta: capped"},
        {INT_MIN, 25.0, "the smallest delta: capped, no overflow"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(core_delta("python3", "python3.11", c.delta), c.expected) << c.what;
        EXPECT_DOUBLE_EQ(core_delta("", "", c.delta), c.expected) << c.what << " (caller not identified)";
    }
    // Only exact names match a row: anything else is an unrecognised caller.
    EXPECT_DOUBLE_EQ(core_delta("plasmashell-x", "", 120), -5.0);
    EXPECT_DOUBLE_EQ(core_delta("waybar-x", "", 1), 5.0);
    EXPECT_EQ(&scroll_rule_for("x", "", 120), &unrecognised_qt_rule);
    EXPECT_EQ(&scroll_rule_for("x", "", 1), &unrecognised_gtk_rule);
}

TEST(ScrollNotches, ThreeNotchesUpAreTheSameOnEveryHost) {
    struct Host {
        const char* comm;
        const char* exe;
        std::vector<int> calls;  // what the host sends for three notches up
    } hosts[] = {
        {"plasmashell", "", {120, 120, 120}},
        {"plasmashell", "", {60, 60, 60, 60, 60, 60}},  // a touchpad in half notches
        {"lxqt-panel", "", {120, 120, 120}},
        {"gnome-shell", "", {-1, -1, -1}},
        {"waybar", "", {-1, -1, -1, -1, -1, -1}},
        {"panel-1-systray", "wrapper-2.0", {-1, -1, -1}},
        {"some-gtk-panel", "", {-1, -1, -1}},
        {"some-qt-panel", "", {120, 120, 120}},
        {"some-qt-panel", "", {360}},
    };
    for (const auto& host : hosts) {
        double total = 0.0;
        for (int delta : host.calls) total += core_delta(host.comm, host.exe, delta);
        EXPECT_DOUBLE_EQ(total, -15.0) << host.comm;
    }
}

TEST(ScrollNotches, NoCallMovesMoreThanFiveNotchesOnAnyHost) {
    const char* hosts[][2] = {
        {"plasmashell", ""},
        {"lxqt-panel", ""},
        {"gnome-shell", ""},
        {"waybar", ""},
        {"panel-1-systray", "wrapper-2.0"},
        {"other", ""},
    };
    const int deltas[] = {INT_MIN, -100000, -1200, -600, -119, -59, -6, 6, 59, 119, 600, 1200, 100000, INT_MAX};
    const double limit = max_notches_per_scroll * core_delta_per_notch;
    EXPECT_DOUBLE_EQ(limit, 25.0);
    for (const auto& host : hosts) {
        for (int delta : deltas) {
            const double moved = core_delta(host[0], host[1], delta);
            EXPECT_LE(std::abs(moved), limit) << host[0] << " sent " << delta;
            EXPECT_NE(moved, 0.0) << host[0] << " sent " << delta;
        }
    }
}

}  // namespace
}  // namespace trellin::platform::linux_shell
