/*
 * Plays the user and the platform against HeadlessShell. start puts shell_.run on the thread
 * main_, so the test's own thread is the outsider that posts tasks, clicks and quits. Tests that
 * need the loop call wait_until_running first, and main_ is joined before result_ is read, because
 * that thread writes it. Quitting ends the loop and calls the before-quit function; a failed
 * startup leads to neither a loop nor that call.
 */
#include "platform/headless/headless_shell.h"

#include "support/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace trellin::platform {
namespace {

// Runs the shell's loop on its own thread, as the process's main thread.
class HeadlessShellTest : public testing::Test {
protected:
    void start(std::function<Result<>()> startup = [] { return Result<>{}; }) {
        main_ = std::thread([this, startup] { result_ = shell_.run(startup, [this] { before_quit_ran_ = true; }); });
    }
    // This also runs after a failed assertion: destroying a std::thread that was not joined would
    // end the program. The quit may be the second one, or come after a failed startup.
    void TearDown() override {
        shell_.quit();
        if (main_.joinable()) main_.join();
    }

    HeadlessShell shell_;
    std::thread main_;
    Result<> result_;
    std::atomic<bool> before_quit_ran_{false};
};

TEST_F(HeadlessShellTest, PostedTasksRunInOrderOnTheMainThread) {
    std::vector<int> order;
    std::atomic<bool> on_main{true};
    start();
    ASSERT_TRUE(shell_.wait_until_running());
    EXPECT_FALSE(shell_.is_main_thread());
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(shell_.post_to_main([&, i] {
            if (!shell_.is_main_thread()) on_main = false;
            order.push_back(i);
        }));
    }
    // run_on_main waits for its task, and tasks run in order, so the 50 before it are done and
    // order can be read here without a lock.
    ASSERT_TRUE(shell_.run_on_main([] {}));
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(on_main);
}

TEST_F(HeadlessShellTest, PostOnTheMainThreadRunsAtOnce) {
    start();
    ASSERT_TRUE(shell_.wait_until_running());
    bool ran_inline = false;
    shell_.run_on_main([&] {
        bool ran = false;
        shell_.post_to_main([&] { ran = true; });
        // Copied right after the post returns, so a task that was only queued and ran later would
        // leave it false.
        ran_inline = ran;
    });
    EXPECT_TRUE(ran_inline);
}

TEST_F(HeadlessShellTest, QuitRunsBeforeQuitAndRefusesLaterPosts) {
    start();
    ASSERT_TRUE(shell_.wait_until_running());
    EXPECT_TRUE(shell_.window_shown());
    shell_.quit();
    main_.join();
    EXPECT_TRUE(result_);
    EXPECT_TRUE(before_quit_ran_);
    EXPECT_TRUE(shell_.finished());
    // No loop is left to run a task, so the caller gets false and is not left waiting.
    EXPECT_FALSE(shell_.post_to_main([] {}));
    EXPECT_FALSE(shell_.run_on_main([] {}));
}

TEST_F(HeadlessShellTest, FailedStartupReturnsItsErrorWithoutALoop) {
    start([] { return Result<>(fail("no tray")); });
    main_.join();
    ASSERT_FALSE(result_);
    EXPECT_EQ(result_.error().message, "no tray");
    EXPECT_FALSE(before_quit_ran_);
    EXPECT_FALSE(shell_.wait_until_running(std::chrono::milliseconds(10)));
}

TEST_F(HeadlessShellTest, TheUserReachesTheRegisteredHandlers) {
    std::vector<std::string> events;
    std::atomic<int> clicks{0};
    // Startup runs before the loop counts as running, so the handlers are in place once
    // wait_until_running returns true.
    start([&] {
        Image image{1, 1, {0, 0, 0, 255}};
        auto created = shell_.create_status_item("main", image, true);
        if (!created) return created;
        shell_.set_status_handlers("main", {
                                               .left_click = [&] { ++clicks; },
                                               .menu_event = [&](std::string id) { events.push_back(id); },
                                           });
        (void)shell_.set_status_menu(
            "main", Menu{MenuEntry::action("Play", "play", false),
                         MenuEntry::submenu("More", {MenuEntry::action("Go", "go")}), MenuEntry::quit()});
        EXPECT_FALSE(shell_.set_status_menu("other", Menu{})) << "no such item";
        shell_.register_remote_command(RemoteCommand::next_track, [] { return CommandStatus::success; });
        return Result<>{};
    });
    ASSERT_TRUE(shell_.wait_until_running());
    shell_.left_click();
    EXPECT_EQ(clicks, 1);

    EXPECT_FALSE(shell_.choose("go")) << "no menu opened yet";
    EXPECT_EQ(shell_.open_menu().size(), 3u);
    EXPECT_FALSE(shell_.choose("play")) << "disabled";
    EXPECT_FALSE(shell_.choose("nothing"));
    // The entry sits in a submenu: ids are found below the top level of the opened menu too.
    EXPECT_TRUE(shell_.choose("go"));
    // Waits until the main thread has handled the menu event, before events is read here.
    shell_.run_on_main([] {});
    EXPECT_EQ(events, std::vector<std::string>{"go"});

    EXPECT_EQ(shell_.press(RemoteCommand::next_track), CommandStatus::success);
    // Nothing is registered for play, so the press reports a failure.
    EXPECT_EQ(shell_.press(RemoteCommand::play), CommandStatus::command_failed);
    EXPECT_FALSE(shell_.scroll(5.0)) << "no scroll handler";
    EXPECT_FALSE(shell_.set_shuffle(true)) << "no play mode handlers";
    EXPECT_FALSE(shell_.set_loop_status(LoopStatus::track));

    EXPECT_TRUE(shell_.choose_quit());
    main_.join();
    EXPECT_TRUE(before_quit_ran_);
}

TEST_F(HeadlessShellTest, WindowsAndFacilities) {
    start();
    ASSERT_TRUE(shell_.wait_until_running());
    // Without a close handler the close goes through.
    EXPECT_FALSE(shell_.close_window("main"));
    // The close removed the window, so there is nothing left to show.
    EXPECT_FALSE(shell_.has_window("main"));
    EXPECT_FALSE(shell_.show_window("main"));
    EXPECT_FALSE(shell_.invoke_page_command("hide_window"));

    EXPECT_TRUE(shell_.enable_launch_at_login());
    EXPECT_TRUE(shell_.launch_at_login());
    shell_.fail_launch_at_login(true);
    EXPECT_FALSE(shell_.disable_launch_at_login());
    // A failed disable must not change the state: launch at login is still on from before.
    EXPECT_TRUE(shell_.launch_at_login());

    EXPECT_EQ(shell_.count("enable_launch_at_login"), 1u);
}

}  // namespace
}  // namespace trellin::platform
