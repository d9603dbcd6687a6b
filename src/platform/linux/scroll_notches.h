#pragma once
// Turns a StatusNotifierItem Scroll(delta, orientation) into the core's scroll
// delta: 5.0 a notch, positive = wheel down. Hosts disagree on units and sign,
// and their values alone cannot tell them apart (a waybar half-notch looks
// like a GNOME notch), so the host is recognised by the process that called,
// and each host has one rule in a table. Unknown hosts get the GTK rule.
#include <string_view>

namespace trellin::platform::linux_shell {

inline constexpr double core_delta_per_notch = 5.0;
// A single call never moves the volume by more than its whole range.
inline constexpr double max_notches_per_scroll = 20.0;

struct ScrollRule {
    std::string_view name;        // for the log and the docs
    double units_per_notch;       // what one wheel notch adds up to
    bool positive_is_up;          // Qt: positive = wheel up; GTK: positive = wheel down
};

// GTK-based hosts (xfce4-panel's tray, gtk-sni-tray, the GNOME extension): 1
// a notch, positive = down.
inline constexpr ScrollRule gtk_scroll_rule{"GTK", 1.0, false};

// The rule for the host whose process is called `process` (its
// /proc/<pid>/comm, or its executable's file name); the GTK rule when unknown.
const ScrollRule& scroll_rule_for(std::string_view process);

// The core's delta for one call: fractions of a notch stay fractions (the
// core adds them up); 0 for horizontal scrolling, unknown orientations and a
// zero delta.
double scroll_to_core_delta(const ScrollRule& rule, int delta, std::string_view orientation);

}  // namespace trellin::platform::linux_shell
