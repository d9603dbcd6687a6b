// The shell itself, AppKitShell, under GNUstep with the Apple-only files'
// stand-ins and a stand-in status bar: clicks, the menu, scrolling and the
// title through the status item's real target/action and event paths; its
// loop, quitting by the menu and by the system, reopening, and what the
// core's worker threads post to it.
#import <AppKit/AppKit.h>

#include "macos/stand_ins/stand_ins.h"
#include "macos/synthetic_events.h"
#include "platform/macos/appkit_shell.h"
#include "platform/macos/ns_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace trellin::platform::macos {
namespace {

class AppKitShellTest : public ::testing::Test {
protected:
    AppKitShellTest() { stand_in::record() = {}; }
    AppKitShell shell_;
};

TEST_F(AppKitShellTest, AMainMenuAndADelegateFromTheStart) {
    NSMenu* main = [NSApp mainMenu];
    ASSERT_NE(main, nil);
    EXPECT_EQ([main numberOfItems], 3);
    ASSERT_NE([NSApp delegate], nil);
    // Opening the app again while it runs shows About.
    const int shown = stand_in::record().about_shown;
    [(id)[NSApp delegate] applicationShouldHandleReopen:NSApp hasVisibleWindows:NO];
    EXPECT_EQ(stand_in::record().about_shown, shown + 1);
}

TEST_F(AppKitShellTest, WhatAWorkerPostsRunsOnTheLoopAndQuitEndsIt) {
    int stops = 0;
    std::thread worker;
    NowPlaying info;
    info.title = "Blue in Green";
    Result<> ran = shell_.run(
        [&]() -> Result<> {
            worker = std::thread([&] {
                shell_.publish_now_playing(info);
                shell_.quit();
            });
            return {};
        },
        [&] { ++stops; });
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(stand_in::record().published.size(), 1u);
    EXPECT_EQ(stand_in::record().published[0].title, "Blue in Green");
    EXPECT_TRUE(stand_in::record().published_on_main_thread);
    EXPECT_GE(stand_in::record().about_shown, 1);  // About greets at every start
    EXPECT_GE(stand_in::record().about_hidden, 1);
}

TEST_F(AppKitShellTest, TheSystemEndingTheAppStopsTheCoreOnce) {
    int stops = 0;
    Result<> ran = shell_.run(
        [&]() -> Result<> {
            // Logout: AppKit asks the delegate, which stops the core; a Quit
            // after that does not stop it again.
            EXPECT_EQ([(id)[NSApp delegate] applicationShouldTerminate:NSApp], NSTerminateNow);
            shell_.quit();
            return {};
        },
        [&] { ++stops; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(stops, 1);
}

TEST_F(AppKitShellTest, MediaCommandsAndTheMediaKeysSettingReachTheMediaCenter) {
    shell_.register_remote_command(RemoteCommand::next_track, [] { return CommandStatus::success; });
    shell_.set_remote_commands_enabled(false);
    EXPECT_EQ(stand_in::record().commands, (std::vector<RemoteCommand>{RemoteCommand::next_track}));
    EXPECT_EQ(stand_in::record().keys_enabled, (std::vector<bool>{false}));
    // The change-shuffle and change-repeat commands go to the core's handlers.
    std::vector<std::string> asked;
    PlayModeHandlers handlers;
    handlers.shuffle = [&](bool shuffle) { asked.push_back(shuffle ? "shuffle" : "no shuffle"); };
    handlers.loop = [&](LoopStatus loop) { asked.push_back(loop == LoopStatus::track ? "repeat one" : "other"); };
    shell_.set_play_mode_handlers(std::move(handlers));
    const PlayModeHandlers& installed = stand_in::record().play_mode_handlers;
    ASSERT_TRUE(installed.shuffle && installed.loop);
    installed.shuffle(true);
    installed.loop(LoopStatus::track);
    EXPECT_EQ(asked, (std::vector<std::string>{"shuffle", "repeat one"}));
}

TEST_F(AppKitShellTest, ClicksTheMenuScrollingAndTheTitleThroughTheStatusItem) {
    using test::make_current;
    using test::mouse_event;
    Result<> created = shell_.create_status_item("main", Image{2, 2, std::vector<std::uint8_t>(16, 0), ""}, true);
    ASSERT_TRUE(created) << created.error().message;
    int plays = 0;
    std::vector<std::string> chosen;
    StatusItemHandlers handlers{
        .left_click = [&] { ++plays; },
        .menu_event = [&](std::string id) { chosen.push_back(std::move(id)); },
    };
    ASSERT_TRUE(shell_.set_status_handlers("main", std::move(handlers)));
    ASSERT_TRUE(
        shell_.set_status_menu("main", Menu{MenuEntry::action("Pause", "toggle_play_pause"), MenuEntry::quit()}));
    std::vector<double> steps;
    ASSERT_TRUE(shell_.set_scroll_handler("main", [&](double delta) { steps.push_back(delta); }));
    ASSERT_EQ(stand_in::record().status_items.size(), 1u);
    NSStatusBarButton* button = [(NSStatusItem*)stand_in::record().status_items[0] button];
    const NSInteger window = [[button window] windowNumber];

    // A left click plays or pauses.
    make_current(mouse_event(NSEventTypeLeftMouseUp, 0, window));
    [button performClick:nil];
    EXPECT_EQ(plays, 1);

    // A right click shows the menu of that moment; a choice there reaches the core.
    stand_in::record().while_menu_open = [](NSMenu* menu) { [menu performActionForItemAtIndex:0]; };
    make_current(mouse_event(NSEventTypeRightMouseUp, 0, window));
    [button performClick:nil];
    ASSERT_EQ(stand_in::record().menus_shown.size(), 1u);
    EXPECT_EQ(std_text([[stand_in::record().menus_shown[0] itemAtIndex:0] title]), "Pause");
    EXPECT_EQ(chosen, (std::vector<std::string>{"toggle_play_pause"}));
    EXPECT_EQ(plays, 1);

    // The item keeps no menu: the next left click plays again; Control-left is a right click.
    make_current(mouse_event(NSEventTypeLeftMouseUp, 0, window));
    [button performClick:nil];
    EXPECT_EQ(plays, 2);
    make_current(mouse_event(NSEventTypeLeftMouseUp, NSEventModifierFlagControl, window));
    [button performClick:nil];
    EXPECT_EQ(stand_in::record().menus_shown.size(), 2u);
    EXPECT_EQ(plays, 2);

    // A wheel notch over the item is one step; elsewhere, nothing.
    ASSERT_TRUE(stand_in::record().scroll_monitor);
    EXPECT_EQ(stand_in::record().scroll_monitor(test::scroll_event(window, 1.0)), false);  // the event goes on
    stand_in::record().scroll_monitor(test::scroll_event(window + 1, 1.0));
    EXPECT_EQ(steps, (std::vector<double>{-5.0}));

    ASSERT_TRUE(shell_.set_status_title("main", "Kitchen 35%"));
    EXPECT_EQ(std_text([button title]), "Kitchen 35%");
}

}  // namespace
}  // namespace trellin::platform::macos
