/*
 * Pins down four small conversions with fixed inputs: a sleep timer reading to the minutes shown,
 * menu ids back to requests, play modes to and from their text forms, and play modes to what a
 * media client is told. Time is passed in as a time point, so no test sleeps or reads a clock. The
 * timer functions work as a pair: one gives the number to show, the other how long that number
 * stays right.
 */
#include "app/model/transport_settings.h"
#include "app/view/now_playing_modes.h"

#include <gtest/gtest.h>

namespace trellin::app {
namespace {

using namespace std::chrono_literals;

// The title's minutes are rounded up and change exactly when a whole
// minute of the countdown has passed.
TEST(SleepTimerCountdown, MinutesLeftAndWhenTheyChange) {
    const Clock::time_point read_at{100s};
    // The reading is a remaining time plus the moment it was taken, so what is left at a later
    // moment is 30 min minus the time since read_at.
    const SleepTimerReading half_hour{std::chrono::seconds(30 * 60), read_at, 4};
    struct Case {
        Clock::duration since_read;
        std::optional<int> minutes;
        // Time until what is left reaches the next lower whole minute. After 59s, 29:01 is left,
        // which shows as 30 and drops to 29 in 1s. At zero both results turn empty, so nothing
        // further is scheduled.
        std::optional<Clock::duration> next_change;
    } cases[] = {
        {0s, 30, 60s},
        {1ms, 30, 60s - 1ms},
        {59s, 30, 1s},
        {60s, 29, 60s},
        {29min + 30s, 1, 30s},
        {30min - 1ms, 1, 1ms},
        {30min, std::nullopt, std::nullopt},
        {2h, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(c.since_read).count());
        EXPECT_EQ(sleep_timer_minutes_left(half_hour, read_at + c.since_read), c.minutes);
        EXPECT_EQ(until_minutes_left_change(half_hour, read_at + c.since_read), c.next_change);
    }
    // An odd reading ("0:29:58") shows its minute rounded up at once.
    EXPECT_EQ(sleep_timer_minutes_left({1798s, read_at, 4}, read_at), 30);
    // 29:58 shows as 30 and becomes 29 when 29:00 is left, hence 58s and not a full minute.
    EXPECT_EQ(until_minutes_left_change({1798s, read_at, 4}, read_at), 58s);
    const SleepTimerReading none{std::nullopt, read_at, 5};
    EXPECT_EQ(sleep_timer_minutes_left(none, read_at), std::nullopt);
    EXPECT_EQ(until_minutes_left_change(none, read_at), std::nullopt);
}

TEST(SleepTimerRequest, OnlyTheIdsTheMenuHandsOut) {
    EXPECT_EQ(parse_sleep_timer_request("off"), SleepTimerRequest{});
    for (int minutes : kSleepTimerPresets) {
        EXPECT_EQ(parse_sleep_timer_request(std::to_string(minutes)), SleepTimerRequest{std::chrono::minutes(minutes)});
    }
    // Numbers off the preset list fail, and so do other spellings of a number: a sign, a leading
    // zero, a trailing space. The last entry does not fit a 32-bit int, so overflow must end as
    // nullopt too.
    for (const char* nonsense : {"", "0", "10", "-15", "+15", "015", "15 ", "Off", "on", "1440", "99999999999"}) {
        EXPECT_EQ(parse_sleep_timer_request(nonsense), std::nullopt) << nonsense;
    }
}

TEST(PlayModeArguments, ReadWhatTheMenuWrites) {
    EXPECT_EQ(parse_on_off("on"), true);
    EXPECT_EQ(parse_on_off("off"), false);
    for (sonos::Repeat repeat : {sonos::Repeat::off, sonos::Repeat::all, sonos::Repeat::one}) {
        EXPECT_EQ(parse_repeat(repeat_argument(repeat)), repeat);
        EXPECT_EQ(repeat_for(loop_status_for(repeat)), repeat);
    }
    // Both parsers get the same list, so an entry must be invalid for both; "off" could not stand
    // here.
    for (const char* nonsense : {"", "ON", "true", "1", "all ", "none"}) {
        EXPECT_EQ(parse_on_off(nonsense), std::nullopt) << nonsense;
        EXPECT_EQ(parse_repeat(nonsense), std::nullopt) << nonsense;
    }
    EXPECT_TRUE(plays_from_queue({"x-rincon-queue:RINCON_1#0", "", ""}));
    EXPECT_FALSE(plays_from_queue({"x-sonosapi-stream:s24940?sid=254", "", ""}));
    EXPECT_FALSE(plays_from_queue({"x-rincon:RINCON_1", "", ""}));  // a member: its coordinator's queue is not its own
}

// A media client sees the modes only while they can be changed.
TEST(NowPlayingModes, ShownWhileKnownOnTheQueueWithATarget) {
    using platform::LoopStatus;
    // The last field says whether the queue is playing; the "off the queue" row clears it while
    // keeping a known mode, and both results must still be empty.
    const PlayModesShown shuffle_one{sonos::PlayMode{true, sonos::Repeat::one}, false, true};
    struct Case {
        const char* what;
        PlayModesShown shown;
        bool has_active;
        std::optional<bool> shuffle;
        std::optional<LoopStatus> loop;
    } cases[] = {
        {"on the queue", shuffle_one, true, true, LoopStatus::track},
        {"repeat all", {sonos::PlayMode{false, sonos::Repeat::all}, true, true}, true, false, LoopStatus::playlist},
        {"not read yet", {std::nullopt, std::nullopt, true}, true, std::nullopt, std::nullopt},
        {"off the queue", {shuffle_one.mode, false, false}, true, std::nullopt, std::nullopt},
        {"no target", shuffle_one, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::NowPlaying shown;
        // Starting from set values makes the nullopt rows prove that the fields are cleared, not
        // merely left alone.
        shown.shuffle = false;  // what a previous view said is replaced
        shown.loop = LoopStatus::none;
        show_play_modes(shown, c.shown, c.has_active);
        EXPECT_EQ(shown.shuffle, c.shuffle);
        EXPECT_EQ(shown.loop, c.loop);
    }
}

}  // namespace
}  // namespace trellin::app
