#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace trellin::app {

inline constexpr std::int32_t kVolumeStep = 5;
// While a volume change is this recent, the title shows the volume and the
// poll loop does not read it back.
inline constexpr std::chrono::seconds kVolumeDisplayHold{3};

inline std::int32_t clamp_volume(std::int64_t volume) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(volume, 0, 100));
}

}  // namespace trellin::app
