#pragma once
// Turns a StatusNotifierItem Scroll(delta, orientation) into the core's scroll
// deltas. Hosts disagree on units and sign:
//   Qt/KDE hosts: multiples of 120 per notch, positive = wheel up;
//   GTK-based hosts (GNOME's AppIndicator extension, waybar, gtk-sni-tray):
//     about 1 per notch, positive = wheel down.
// A |delta| of 120 or more is read as Qt's units, anything smaller as GTK's.
// Each notch becomes one core delta of 5.0, positive = wheel down.
#include <string_view>
#include <vector>

namespace trellin::platform::linux_shell {

inline constexpr double core_delta_per_notch = 5.0;
// A single call never moves the volume by more than its whole range.
inline constexpr int max_notches_per_scroll = 20;

// One entry per notch, in the core's units; empty for horizontal scrolling,
// unknown orientations and a zero delta.
std::vector<double> scroll_to_core_deltas(int delta, std::string_view orientation);

}  // namespace trellin::platform::linux_shell
