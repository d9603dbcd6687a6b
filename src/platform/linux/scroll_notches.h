#pragma once
// Turns a StatusNotifierItem Scroll(delta, orientation) into the core's scroll
// delta: 5.0 a notch, positive = wheel down. Hosts disagree on units and sign,
// and their values alone cannot tell them apart (a waybar half-notch looks
// like a GNOME notch), so the host is recognised by the process that called,
// and each host has one rule in a table. An unrecognised caller is read by
// the size of what it sends: Qt's units from half a Qt notch up, else GTK's.
#include "platform/scroll_units.h"

#include <string_view>

namespace trellin::platform::linux_shell {

using platform::core_delta_per_notch;
using platform::max_notches_per_scroll;

struct ScrollRule {
    std::string_view name;   // for the log and the docs
    double units_per_notch;  // what one wheel notch adds up to
    bool positive_is_up;     // Qt: positive = wheel up; GTK: positive = wheel down
};

// An unrecognised caller sending at least this much (either sign) speaks Qt's
// units (120 a notch, positive = up): half a Qt notch, and far more than any
// GTK host sends for one notch (1 or 2).
inline constexpr int qt_units_from = 60;

// The rules for callers not in the table.
inline constexpr ScrollRule unrecognised_qt_rule{"Qt (unrecognised caller)", 120.0, true};
inline constexpr ScrollRule unrecognised_gtk_rule{"GTK (unrecognised caller)", 1.0, false};

// The rule for a caller whose process calls itself `comm` (its
// /proc/<pid>/comm) and runs the executable named `exe`: the table's row for
// `comm`, else for `exe`; for an unrecognised caller the rule that the size
// of `delta` points to.
const ScrollRule& scroll_rule_for(std::string_view comm, std::string_view exe, int delta);

// The core's delta for one call: fractions of a notch stay fractions (the
// core adds them up), at most max_notches_per_scroll either way; 0 for
// horizontal scrolling, unknown orientations and a zero delta.
double scroll_to_core_delta(const ScrollRule& rule, int delta, std::string_view orientation);

}  // namespace trellin::platform::linux_shell
