#pragma once
// Where the playing track is: the elapsed time a speaker reported and when it
// was read, on the steady clock (the core's Clock runs on it). Between
// readings the position moves on by itself while playing; the core and the
// shells extrapolate it the same way, here.
#include <algorithm>
#include <chrono>

namespace trellin::platform {

struct TrackPosition {
    std::chrono::milliseconds elapsed{0};
    std::chrono::steady_clock::time_point read_at{};
    bool operator==(const TrackPosition&) const = default;
};

// Speakers report whole seconds and answer a little late: a reading this close
// to where the track was expected to be is the same position, not a seek.
inline constexpr std::chrono::milliseconds kPositionTolerance{2000};

// The position at `now`, moved on at `rate` since it was read (0.0: held
// still), never before the start nor, with a known `length`, past the end.
inline std::chrono::milliseconds position_at(const TrackPosition& position, std::chrono::steady_clock::time_point now,
                                             double rate, std::chrono::milliseconds length = {}) {
    const auto since = std::max(std::chrono::steady_clock::duration::zero(), now - position.read_at);
    const auto moved = std::chrono::duration_cast<std::chrono::milliseconds>(since * rate);
    auto at = std::max(std::chrono::milliseconds::zero(), position.elapsed + moved);
    if (length > std::chrono::milliseconds::zero()) at = std::min(at, length);
    return at;
}

// Does `reading` say the track is somewhere else than `expected` said it would be?
inline bool position_jumped(std::chrono::milliseconds expected, std::chrono::milliseconds reading) {
    return std::chrono::abs(reading - expected) > kPositionTolerance;
}

}  // namespace trellin::platform
