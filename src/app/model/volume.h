#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trellin::app {

inline constexpr std::int32_t kVolumeStep = 5;
// While a volume change is this recent, the title shows the volume and the
// poll loop does not read it back.
inline constexpr std::chrono::seconds kVolumeDisplayHold{3};

inline std::int32_t clamp_volume(std::int64_t volume) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(volume, 0, 100));
}

// The volume sends of the moment (volume_sender.h): whether one is under way,
// and the newest value waiting for it to end.
struct PendingVolume {
    std::vector<std::string> member_ips;
    std::int32_t volume = 0;
};

struct VolumeSends {
    std::optional<PendingVolume> waiting;
    bool sending = false;
};

}  // namespace trellin::app
