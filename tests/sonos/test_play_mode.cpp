// Play modes and sleep timer durations in the players' words, and the
// AVTransport events that carry them.
#include "sonos/event_changes.h"
#include "sonos/fixture_file.h"
#include "sonos/play_mode.h"

#include <gtest/gtest.h>

namespace trellin::sonos {
namespace {

using std::chrono::seconds;

// Checks the conversions between the program's play settings and the text players use, first alone
// and then inside an AVTransport event. Play modes are converted in both directions, sleep timer
// durations only to text. The event tests parse a property set, from a fixture file or from
// last_change, and look at which settings come out. Input that cannot be converted gives an empty
// value, never a nearby guess.
TEST(PlayMode, TheSixNamesBothWays) {
    const struct {
        std::string_view name;
        PlayMode mode;
    } cases[] = {
        {"NORMAL", {false, Repeat::off}},     {"SHUFFLE_NOREPEAT", {true, Repeat::off}},
        {"SHUFFLE", {true, Repeat::all}},     {"REPEAT_ALL", {false, Repeat::all}},
        {"REPEAT_ONE", {false, Repeat::one}}, {"SHUFFLE_REPEAT_ONE", {true, Repeat::one}},
    };
    // One table serves both directions, so each name must map to one mode and back to the same
    // name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_play_mode(c.name), c.mode);
        EXPECT_EQ(play_mode_name(c.mode), c.name);
    }
}

TEST(PlayMode, UnknownTextIsNoMode) {
    // The match is exact: no trimming, no change of case. SHUFFLE_REPEAT_ALL looks plausible but
    // is no name, because shuffle with repeat all is plain SHUFFLE.
    for (std::string_view text : {"", "normal", " NORMAL", "SHUFFLE_REPEAT_ALL", "REPEAT", "NORMAL\n"}) {
        EXPECT_EQ(parse_play_mode(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(SleepTimerText, HoursMinutesSecondsWithinWhatPlayersTake) {
    const struct {
        seconds duration;
        // Empty where the duration has no valid text: zero, negative, or past 23:59:59.
        std::optional<std::string> text;
    } cases[] = {
        {seconds(1), "00:00:01"},
        {seconds(15 * 60), "00:15:00"},
        {seconds(2 * 3600), "02:00:00"},
        {kLongestSleepTimer, "23:59:59"},
        {seconds(0), std::nullopt},
        {seconds(-60), std::nullopt},
        {kLongestSleepTimer + seconds(1), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sleep_timer_text(c.duration), c.text) << c.duration.count();
    }
}

// Wraps the given variables in a LastChange event for instance 0. They are inserted as they stand,
// so they must be well-formed XML with escaped values; the r prefix is declared here for variables
// such as SleepTimerGeneration.
PropertySet last_change(std::string variables) {
    return {{"LastChange",
             "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\" "
             "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\"><InstanceID val=\"0\">" +
                 variables + "</InstanceID></Event>"}};
}

TEST(PlaySettingsEvent, ModesCrossfadeAndTimerGeneration) {
    auto set =
        parse_property_set(test::fixture_file("event_AVTransport_LastChange_play-modes_sleep-timer__written.xml"));
    // Stops the test here on failure, since the next line dereferences the set.
    ASSERT_TRUE(set) << set.error().message;
    auto change = parse_transport_change(*set);
    ASSERT_TRUE(change) << change.error().message;
    EXPECT_EQ(change->play_mode, (PlayMode{true, Repeat::one}));
    EXPECT_EQ(change->crossfade, true);
    EXPECT_EQ(change->sleep_timer_generation, 3u);
    ASSERT_TRUE(change->state);
    EXPECT_EQ(change->state->state, TransportState::playing);

    // A setting the event does not name stays unset, so a caller can tell "not mentioned" from
    // "switched off".
    auto none = parse_transport_change(last_change("<TransportState val=\"STOPPED\"/>"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->play_mode);
    EXPECT_FALSE(none->crossfade);
    EXPECT_FALSE(none->sleep_timer_generation);
}

TEST(PlaySettingsEvent, WhatCannotBeReadIsLeftOutAndTheRestKept) {
    // Three unreadable values beside a good one: an unknown mode name, a crossfade that is no
    // flag, and a negative generation. Each is dropped on its own, and the transport state still
    // arrives.
    auto change = parse_transport_change(
        last_change("<TransportState val=\"PLAYING\"/><CurrentPlayMode val=\"SHUFFLE_REPEAT_ALL\"/>"
                    "<CurrentCrossfadeMode val=\"maybe\"/><r:SleepTimerGeneration val=\"-1\"/>"));
    ASSERT_TRUE(change) << change.error().message;
    EXPECT_FALSE(change->play_mode);
    EXPECT_FALSE(change->crossfade);
    EXPECT_FALSE(change->sleep_timer_generation);
    ASSERT_TRUE(change->state);
    EXPECT_EQ(change->state->state, TransportState::playing);
}

}  // namespace
}  // namespace trellin::sonos
