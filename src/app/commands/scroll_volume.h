#pragma once
// Scrolling over the status item changes the volume; only the last of a quick
// run of steps is sent, 150 ms after it.
#include "app/core/app.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>

namespace trellin::app {

inline constexpr double kScrollPerStep = 5.0;
inline constexpr std::chrono::milliseconds kScrollSendDelay{150};

// The part of the scroll distance that has not yet made a whole step.
class ScrollAccumulator {
public:
    // Adds d (inverted: -d unless invert_scroll) and returns the whole steps
    // taken out, truncated toward zero; the remainder keeps its sign.
    std::int32_t add(double delta_y, bool invert_scroll);
    double remainder() const { return accumulated_; }

private:
    double accumulated_ = 0.0;
};

// Main thread, once, after the status item exists.
void setup_scroll_volume(AppHandle app);

// The core's strand: moves the volume by `steps` (never 0) and schedules the send.
void apply_scroll_volume(AppHandle app, std::int32_t steps);

}  // namespace trellin::app
