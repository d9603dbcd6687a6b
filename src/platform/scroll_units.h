#pragma once
// The core's scroll unit, which every shell converts its desktop's scrolling
// to: 5.0 a wheel notch, positive = wheel down.
namespace trellin::platform {

inline constexpr double core_delta_per_notch = 5.0;
// A single event never moves the volume by more than this many steps, whatever
// a desktop sends or however its units were misjudged.
inline constexpr double max_notches_per_scroll = 5.0;

}  // namespace trellin::platform
