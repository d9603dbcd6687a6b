/*
 * Answers what the sleep timer shows and turns the text after a command's prefix into typed values
 * and back. The timer functions share time_left, which works out the remaining time from one
 * stored reading, so no new read of the speaker is needed as time passes. The parsers accept exact
 * spellings only and give nothing for other text.
 */
#include "app/model/transport_settings.h"

#include "sonos/playback.h"

#include <algorithm>
#include <string>

namespace trellin::app {
namespace {

std::optional<Clock::duration> time_left(const SleepTimerReading& reading, Clock::time_point now) {
    if (!reading.remaining) return std::nullopt;
    // With 90 s remaining at a reading taken 30 s ago, 60 s are left; exactly zero already counts
    // as run out.
    const Clock::duration left = *reading.remaining - (now - reading.read_at);
    if (left <= Clock::duration::zero()) return std::nullopt;
    return left;
}

}  // namespace

bool plays_from_queue(const sonos::MediaInfo& media) { return media.current_uri.starts_with("x-rincon-queue:"); }

std::optional<int> sleep_timer_minutes_left(const SleepTimerReading& reading, Clock::time_point now) {
    const auto left = time_left(reading, now);
    if (!left) return std::nullopt;
    // Rounding up shows 61 s as 2 and 60 s as 1; 0 cannot come out, since time_left gives nothing
    // by then.
    return static_cast<int>(std::chrono::ceil<std::chrono::minutes>(*left).count());
}

std::optional<Clock::duration> until_minutes_left_change(const SleepTimerReading& reading, Clock::time_point now) {
    const auto left = time_left(reading, now);
    if (!left) return std::nullopt;
    // Exactly on a whole minute the title already shows it: the next change
    // is a minute on.
    const Clock::duration into_minute = *left % std::chrono::minutes(1);
    // With 150 s left the count is 3 and drops to 2 after the odd 30 s.
    return into_minute == Clock::duration::zero() ? Clock::duration(std::chrono::minutes(1)) : into_minute;
}

std::optional<SleepTimerRequest> parse_sleep_timer_request(std::string_view rest) {
    // An engaged request without a duration means cancel, which callers must tell apart from
    // nullopt, the unrecognised text.
    if (rest == "off") return SleepTimerRequest{};
    const auto minutes = sonos::parse_i32(rest);
    if (!minutes || std::ranges::find(kSleepTimerPresets, *minutes) == std::end(kSleepTimerPresets)) {
        return std::nullopt;
    }
    // parse_i32 takes "+15" and "015" too; only the ids the menu hands out count.
    if (std::to_string(*minutes) != rest) return std::nullopt;
    return SleepTimerRequest{std::chrono::minutes(*minutes)};
}

std::optional<bool> parse_on_off(std::string_view rest) {
    if (rest == "on") return true;
    if (rest == "off") return false;
    return std::nullopt;
}

// Gives the spellings parse_repeat reads, so the two must change together.
std::string_view repeat_argument(sonos::Repeat repeat) {
    switch (repeat) {
    case sonos::Repeat::all: return "all";
    case sonos::Repeat::one: return "one";
    case sonos::Repeat::off: break;
    }
    return "off";
}

std::optional<sonos::Repeat> parse_repeat(std::string_view rest) {
    if (rest == "all") return sonos::Repeat::all;
    if (rest == "one") return sonos::Repeat::one;
    if (rest == "off") return sonos::Repeat::off;
    return std::nullopt;
}

}  // namespace trellin::app
