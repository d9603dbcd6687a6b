#pragma once
// How a coordinator goes through its queue: AVTransport's PlayMode as two
// facts, and the sleep timer's durations as the players write them.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trellin::sonos {

enum class Repeat { off, all, one };

struct PlayMode {
    bool shuffle = false;
    Repeat repeat = Repeat::off;
    bool operator==(const PlayMode&) const = default;
};

// NORMAL, SHUFFLE_NOREPEAT, SHUFFLE (shuffle and repeat all), REPEAT_ALL,
// REPEAT_ONE, SHUFFLE_REPEAT_ONE. Any other text is nothing: a mode the
// program does not know is never taken for one it does.
std::optional<PlayMode> parse_play_mode(std::string_view text);
std::string_view play_mode_name(PlayMode mode);

// The longest sleep timer a player takes.
inline constexpr std::chrono::seconds kLongestSleepTimer{23 * 3600 + 59 * 60 + 59};

// ConfigureSleepTimer's NewSleepTimerDuration: "HH:MM:SS" ("00:30:00").
// Nothing for a duration outside 1 s to kLongestSleepTimer.
std::optional<std::string> sleep_timer_text(std::chrono::seconds duration);

}  // namespace trellin::sonos
