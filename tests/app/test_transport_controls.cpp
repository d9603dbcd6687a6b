// The Sleep Timer and Play Mode submenus against the simulated household:
// one table per control (a change, a refusal, no target, a click on a menu
// shown before a change made elsewhere, a change made elsewhere), the
// countdown on the program's clock, and the same commands from a media
// client.
#include "app/core_fixture.h"
#include "support/case_name.h"

#include <gmock/gmock.h>

#include <functional>

namespace trellin::app::testing_core {
namespace {

using platform::LoopStatus;

// What a submenu shows: its title, whether it is enabled, and its checked entries.
std::string shown(const platform::Menu& menu, std::string_view title) {
    const platform::MenuEntry* submenu = find_submenu(menu, title);
    if (!submenu) return "(missing)";
    std::string out = submenu->title + (submenu->enabled ? "" : " (off)") + ":";
    for (const auto& entry : submenu->children)
        if (entry.checked) out += " " + entry.title;
    return out;
}

struct Case {
    const char* name;
    bool with_target = true;
    bool events = true;
    std::string timer_at_start;  // the coordinator's sleep timer when the household starts
    // Before the click: what another app (or the household) does.
    std::function<void(sim::Household&)> elsewhere;
    // The submenu shows this before the click ("" for no check).
    std::string before;
    // The entry the user clicks; empty for none.
    std::string click;
    // Then the household's coordinator and the menu show these.
    std::function<bool(const sim::Household&)> at_the_speaker;
    std::string after;
    // A line the failure logs; empty when none is due.
    std::string error;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class TransportControlsTest : public CoreTest, public ::testing::WithParamInterface<Case> {
protected:
    void start(const Case& c, sim::HouseholdSetup setup = home_setup()) {
        setup.clock = &clock_;
        setup.players[0].sleep_timer = c.timer_at_start;
        start_household(std::move(setup));
        home_->set_events_enabled(c.events);
        if (c.with_target) write_settings(R"({"default_target_id": "group:RINCON_KITCHEN0001400"})");
        if (c.timer_at_start.empty()) {
            start_app();
        } else {
            // The running timer's countdown sleeps beside the poll loop.
            start_app(/*wait_for_discovery=*/false);
            end_search();
            ASSERT_TRUE(test::eventually([&] { return clock_.sleepers() == 2 && !search_open(); }, 20s));
            drain();
        }
        if (c.with_target && c.events) wait_for_first_events("Kitchen", {"AVTransport"});
    }

    void run(const Case& c, std::string_view submenu) {
        if (c.elsewhere) {
            c.elsewhere(*home_);
            if (!c.before.empty()) {
                ASSERT_TRUE(test::eventually([&] { return shown(open_menu(), submenu) == c.before; }))
                    << shown(open_menu(), submenu);
            }
        }
        if (!c.click.empty()) {
            if (!c.with_target) {
                EXPECT_FALSE(shell_.choose(c.click)) << "a disabled entry was chosen";
            } else {
                choose(c.click);
            }
        }
        if (!c.error.empty()) {
            EXPECT_TRUE(test::eventually([&] { return log_.contains(c.error); })) << c.error;
        }
        if (c.at_the_speaker) {
            EXPECT_TRUE(test::eventually([&] { return c.at_the_speaker(*home_); }));
        }
        EXPECT_TRUE(test::eventually([&] { return shown(open_menu(), submenu) == c.after; }))
            << shown(open_menu(), submenu);
    }
};

// --- Sleep Timer ------------------------------------------------------------------

class SleepTimerTest : public TransportControlsTest {};

TEST_P(SleepTimerTest, Table) {
    const Case& c = GetParam();
    start(c);
    run(c, "Sleep Timer");
    if (c.with_target) return;
    for (const auto& request : home_->requests()) EXPECT_NE(request.action, "ConfigureSleepTimer");
}

const auto kitchen_remaining = [](const sim::Household& home) { return home.sleep_timer_remaining("Kitchen"); };

INSTANTIATE_TEST_SUITE_P(
    Cases, SleepTimerTest,
    ::testing::Values(
        Case{.name = "set",
             .click = "sleep_timer:30",
             .at_the_speaker = [](const sim::Household& h) { return kitchen_remaining(h) == "0:30:00"; },
             .after = "Sleep Timer (30 min):"},
        Case{.name = "cancelled",
             .elsewhere = [](sim::Household& h) { h.set_sleep_timer("Kitchen", "1:00:00"); },
             .before = "Sleep Timer (60 min):",
             .click = "sleep_timer:off",
             .at_the_speaker = [](const sim::Household& h) { return kitchen_remaining(h).empty(); },
             .after = "Sleep Timer: Off"},
        Case{.name = "refused",
             .elsewhere = [](sim::Household& h) { h.fail_next("Kitchen", "ConfigureSleepTimer", 1, 800); },
             .click = "sleep_timer:15",
             .at_the_speaker = [](const sim::Household& h) { return kitchen_remaining(h).empty(); },
             .after = "Sleep Timer: Off",
             .error = "Menu event error: cannot set the sleep timer of Kitchen + Den + Bath: "},
        Case{.name = "no target", .with_target = false, .click = "sleep_timer:15", .after = "Sleep Timer (off): Off"},
        // Cancelled elsewhere while events are blocked: the menu still counts
        // down; Off cancels again (nothing runs) and the reading shows it.
        Case{.name = "stale menu",
             .events = false,
             .timer_at_start = "0:45:00",
             .elsewhere = [](sim::Household& h) { h.set_sleep_timer("Kitchen", ""); },
             .before = "Sleep Timer (45 min):",
             .click = "sleep_timer:off",
             .at_the_speaker = [](const sim::Household& h) { return kitchen_remaining(h).empty(); },
             .after = "Sleep Timer: Off"},
        Case{.name = "set elsewhere",
             .elsewhere = [](sim::Household& h) { h.set_sleep_timer("Kitchen", "2:00:00"); },
             .after = "Sleep Timer (120 min):"}),
    test::CaseName{});

// The title counts down from the reading on the program's clock; at zero
// the household stops the group, and its event has the timer read again.
TEST_F(TransportControlsTest, TheSleepTimerCountsDownAndRunsOut) {
    start(Case{});
    home_->set_transport_state("Kitchen", "PLAYING");
    choose("sleep_timer:15");
    ASSERT_TRUE(test::eventually([&] { return shown(open_menu(), "Sleep Timer") == "Sleep Timer (15 min):"; }));
    // The player has the timer and every reading of it (the read-back, the
    // one its event asks for) has landed, all before the clock moves: a
    // request still on its way would start the timer, or read it, a second
    // late by the program's clock.
    ASSERT_TRUE(test::eventually([&] { return !kitchen_remaining(*home_).empty(); }));
    settle_requests();
    // The poll loop and the countdown sleep; a reading the timer's event
    // asked for may have started a second countdown, which ends when it wakes.
    ASSERT_TRUE(test::eventually([&] { return clock_.sleepers() >= 2; }));
    clock_.advance(1s);
    drain();
    EXPECT_EQ(shown(open_menu(), "Sleep Timer"), "Sleep Timer (15 min):");
    // A countdown a later reading replaced sleeps on until its own minute, so
    // the number of sleepers is no sign of the repaint: the title is.
    clock_.advance(59s);
    EXPECT_TRUE(test::eventually([&] { return shown(open_menu(), "Sleep Timer") == "Sleep Timer (14 min):"; }))
        << shown(open_menu(), "Sleep Timer");
    clock_.advance(13min + 59s);
    EXPECT_TRUE(test::eventually([&] { return shown(open_menu(), "Sleep Timer") == "Sleep Timer (1 min):"; }))
        << shown(open_menu(), "Sleep Timer");
    const std::uint32_t generation = home_->sleep_timer_generation("Kitchen");
    clock_.advance(1s);
    ASSERT_TRUE(test::eventually([&] { return home_->transport_state("Kitchen") == "STOPPED"; }));
    EXPECT_GT(home_->sleep_timer_generation("Kitchen"), generation);
    EXPECT_TRUE(test::eventually([&] { return shown(open_menu(), "Sleep Timer") == "Sleep Timer: Off"; }));
    clock_.advance(1min);  // a replaced countdown wakes and ends
    settle(1);             // every countdown is over
    EXPECT_TRUE(test::eventually([&] { return open_menu().at(0).title == "Play"; }));
}

// With its events blocked nothing tells the program of a timer or modes set
// in another app: the poll reads them again every 30 s.
TEST_F(TransportControlsTest, WithoutEventsThePollReadsTheTimerAndModesEveryHalfMinute) {
    start(Case{.events = false});
    home_->set_play_mode("Kitchen", "REPEAT_ALL");
    home_->set_sleep_timer("Kitchen", "0:15:00");
    for (int i = 0; i < 5; ++i) poll();
    EXPECT_EQ(shown(open_menu(), "Play Mode"), "Play Mode:");
    EXPECT_EQ(shown(open_menu(), "Sleep Timer"), "Sleep Timer: Off");
    clock_.advance(5s);
    EXPECT_TRUE(test::eventually([&] { return shown(open_menu(), "Play Mode") == "Play Mode: Repeat"; }))
        << shown(open_menu(), "Play Mode");
    EXPECT_TRUE(test::eventually([&] { return shown(open_menu(), "Sleep Timer") == "Sleep Timer (15 min):"; }))
        << shown(open_menu(), "Sleep Timer");
}

// --- Play Mode ----------------------------------------------------------------------

class PlayModeTest : public TransportControlsTest {};

TEST_P(PlayModeTest, Table) {
    const Case& c = GetParam();
    start(c);
    ASSERT_TRUE(test::eventually([&] { return shown(open_menu(), "Play Mode") != "(missing)"; }));
    run(c, "Play Mode");
    if (c.with_target) return;
    for (const auto& request : home_->requests()) {
        EXPECT_NE(request.action, "SetPlayMode");
        EXPECT_NE(request.action, "SetCrossfadeMode");
    }
}

const auto kitchen_mode = [](const sim::Household& home) { return home.play_mode("Kitchen"); };

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayModeTest,
    ::testing::Values(
        Case{.name = "shuffle",
             .click = "shuffle:on",
             .at_the_speaker = [](const sim::Household& h) { return kitchen_mode(h) == "SHUFFLE_NOREPEAT"; },
             .after = "Play Mode: Shuffle"},
        Case{.name = "repeat one keeps shuffle",
             .elsewhere = [](sim::Household& h) { h.set_play_mode("Kitchen", "SHUFFLE"); },
             .before = "Play Mode: Shuffle Repeat",
             .click = "repeat:one",
             .at_the_speaker = [](const sim::Household& h) { return kitchen_mode(h) == "SHUFFLE_REPEAT_ONE"; },
             .after = "Play Mode: Shuffle Repeat One"},
        Case{.name = "repeat off",
             .elsewhere = [](sim::Household& h) { h.set_play_mode("Kitchen", "REPEAT_ALL"); },
             .before = "Play Mode: Repeat",
             .click = "repeat:off",
             .at_the_speaker = [](const sim::Household& h) { return kitchen_mode(h) == "NORMAL"; },
             .after = "Play Mode:"},
        Case{.name = "crossfade",
             .click = "crossfade:on",
             .at_the_speaker = [](const sim::Household& h) { return h.crossfade("Kitchen"); },
             .after = "Play Mode: Crossfade"},
        Case{.name = "refused",
             .elsewhere = [](sim::Household& h) { h.fail_next("Kitchen", "SetPlayMode", 1, 800); },
             .click = "shuffle:on",
             .at_the_speaker = [](const sim::Household& h) { return kitchen_mode(h) == "NORMAL"; },
             .after = "Play Mode:",
             .error = "Menu event error: cannot set the play mode on Kitchen + Den + Bath: "},
        // The group left its queue while events were blocked: the player
        // refuses (712) and the source is read again, so the menu follows.
        Case{.name = "712 off the queue",
             .events = false,
             .elsewhere = [](sim::Household& h) { h.set_transport_uri("Kitchen", kStreamUri, ""); },
             .before = "Play Mode:",
             .click = "crossfade:on",
             .at_the_speaker = [](const sim::Household& h) { return !h.crossfade("Kitchen"); },
             .after = "Play Mode (off):",
             .error = "Menu event error: cannot set crossfade on Kitchen + Den + Bath: it does not play its queue"},
        Case{.name = "no target", .with_target = false, .click = "shuffle:on", .after = "Play Mode (off):"},
        // Set elsewhere while events were blocked: the menu still shows NORMAL,
        // and Repeat asks for repeat; shuffle, which the player has, stays.
        Case{.name = "stale menu",
             .events = false,
             .elsewhere = [](sim::Household& h) { h.set_play_mode("Kitchen", "SHUFFLE_REPEAT_ONE"); },
             .before = "Play Mode:",
             .click = "repeat:all",
             .at_the_speaker = [](const sim::Household& h) { return kitchen_mode(h) == "SHUFFLE"; },
             .after = "Play Mode: Shuffle Repeat"},
        // A click shown before crossfade was turned on elsewhere asks for it
        // on: it stays on.
        Case{.name = "stale crossfade",
             .events = false,
             .elsewhere = [](sim::Household& h) { h.set_crossfade("Kitchen", true); },
             .before = "Play Mode:",
             .click = "crossfade:on",
             .at_the_speaker = [](const sim::Household& h) { return h.crossfade("Kitchen"); },
             .after = "Play Mode: Crossfade"},
        Case{.name = "set elsewhere",
             .elsewhere =
                 [](sim::Household& h) {
                     h.set_play_mode("Kitchen", "REPEAT_ONE");
                     h.set_crossfade("Kitchen", true);
                 },
             .after = "Play Mode: Repeat One Crossfade"},
        Case{.name = "off the queue elsewhere",
             .elsewhere = [](sim::Household& h) { h.set_transport_uri("Kitchen", kStreamUri, ""); },
             .after = "Play Mode (off):"}),
    test::CaseName{});

// A media client's Shuffle and LoopStatus go through the same commands, and
// see the modes only while they can change them.
TEST_F(TransportControlsTest, MediaClientsShuffleAndLoop) {
    start(Case{});
    ASSERT_TRUE(test::eventually([&] {
        const auto info = shell_.now_playing();
        return info && info->shuffle == false && info->loop == LoopStatus::none;
    }));
    ASSERT_TRUE(shell_.set_shuffle(true));
    EXPECT_TRUE(test::eventually([&] { return home_->play_mode("Kitchen") == "SHUFFLE_NOREPEAT"; }));
    ASSERT_TRUE(shell_.set_loop_status(LoopStatus::track));
    EXPECT_TRUE(test::eventually([&] { return home_->play_mode("Kitchen") == "SHUFFLE_REPEAT_ONE"; }));
    EXPECT_TRUE(test::eventually([&] {
        const auto info = shell_.now_playing();
        return info && info->shuffle == true && info->loop == LoopStatus::track;
    }));
    ASSERT_TRUE(shell_.set_loop_status(LoopStatus::playlist));
    EXPECT_TRUE(test::eventually([&] { return home_->play_mode("Kitchen") == "SHUFFLE"; }));

    // Off the queue there is nothing to change.
    home_->set_transport_uri("Kitchen", kStreamUri, "");
    EXPECT_TRUE(test::eventually([&] {
        const auto info = shell_.now_playing();
        return info && !info->shuffle && !info->loop;
    }));
}

}  // namespace
}  // namespace trellin::app::testing_core
