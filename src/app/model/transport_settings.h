#pragma once
// How the active target's coordinator goes through its queue (play mode,
// crossfade) and when it stops by itself (the sleep timer), with the pure
// rules the menu and the commands share.
#include "common/clock.h"
#include "sonos/play_mode.h"
#include "sonos/track_metadata.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trellin::app {

// The durations the menu offers, in minutes.
inline constexpr int kSleepTimerPresets[] = {15, 30, 45, 60, 120};

// The sleep timer as last read: it counts down from `remaining` on the
// program's clock from `read_at`.
struct SleepTimerReading {
    std::optional<std::chrono::seconds> remaining;  // nothing while none runs
    Clock::time_point read_at{};
    std::uint32_t generation = 0;
    bool operator==(const SleepTimerReading&) const = default;
};

struct TransportSettings {
    std::optional<SleepTimerReading> sleep_timer;  // nothing until read
    std::optional<sonos::PlayMode> play_mode;      // nothing until read
    std::optional<bool> crossfade;                 // nothing until read
    // The coordinator plays its own queue: only then do play modes apply.
    bool plays_from_queue = false;
    // Bumped by each reading of a running timer: the countdown it starts
    // ends when a newer one begins.
    std::uint64_t countdown = 0;
    bool operator==(const TransportSettings&) const = default;
};

// Pure: the source is the coordinator's own queue.
bool plays_from_queue(const sonos::MediaInfo& media);

// Pure: the whole minutes left at `now`, rounded up; nothing while no timer
// runs or once it has run out.
std::optional<int> sleep_timer_minutes_left(const SleepTimerReading& reading, Clock::time_point now);

// Pure: how long until the minutes left change (the next whole minute of
// the countdown); nothing once it has run out.
std::optional<Clock::duration> until_minutes_left_change(const SleepTimerReading& reading, Clock::time_point now);

// What a "sleep_timer:{rest}" id asks for: "off" cancels (no duration), a
// preset starts a timer of that many minutes; nothing for anything else.
struct SleepTimerRequest {
    std::optional<std::chrono::minutes> duration;
    bool operator==(const SleepTimerRequest&) const = default;
};
std::optional<SleepTimerRequest> parse_sleep_timer_request(std::string_view rest);

// "on" or "off" (shuffle:, crossfade:); nothing for anything else.
std::optional<bool> parse_on_off(std::string_view rest);
// "all", "one" or "off" (repeat:); nothing for anything else.
std::optional<sonos::Repeat> parse_repeat(std::string_view rest);
std::string_view repeat_argument(sonos::Repeat repeat);

}  // namespace trellin::app
