// The shell itself, AppKitShell, under GNUstep with the Apple-only files'
// stand-ins: its loop, quitting by the menu and by the system, reopening,
// and what the core's worker threads post to it.
#import <AppKit/AppKit.h>

#include "macos/stand_ins/stand_ins.h"
#include "platform/macos/appkit_shell.h"

#include <gtest/gtest.h>

#include <thread>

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
}

TEST_F(AppKitShellTest, GnustepsStatusBarHasNoRoomAndSaysSo) {
    // GNUstep's status bar is a placeholder that makes no items: the shell
    // fails cleanly, and everything else goes on without one.
    Image image{2, 2, std::vector<std::uint8_t>(16, 0), ""};
    Result<> created = shell_.create_status_item("main", image, true);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, "the menu bar has no room for a status item");
    EXPECT_FALSE(shell_.has_status_item("main"));
}

}  // namespace
}  // namespace trellin::platform::macos
