/*
 * Exercises GlibShell's main loop and its single tray item on a private session bus. Most of the
 * checks sit inside the start-up callback given to run, because that is where the loop's thread is
 * known and items can be created. run returns once quit has been called, or straight away with the
 * error if start-up fails. After either ending, post_to_main refuses further work.
 */
#include "platform/linux/glib_shell.h"

#include "shell/private_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace trellin::platform::linux_shell {
namespace {

// A private session bus (GTestDBus starts its own dbus-daemon).
class GlibShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points configuration lookups at a folder that is not there, so the settings of whoever
        // runs the tests cannot influence the result.
        g_setenv("XDG_CONFIG_HOME", "/nonexistent-trellin-test", TRUE);
        dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(dbus_);
        bus_ = connect_to_private_bus(dbus_);
        ASSERT_NE(bus_, nullptr);
        shell_ = std::make_unique<GlibShell>(bus_);
    }
    void TearDown() override {
        // The shell was built on bus_, so it is destroyed before that connection is closed.
        shell_.reset();
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_test_dbus_down(dbus_);
        g_object_unref(dbus_);
    }

    GTestDBus* dbus_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::unique_ptr<GlibShell> shell_;
};

TEST_F(GlibShellTest, PostsRunAtOnceOnTheMainThreadAndInOrderFromWorkers) {
    std::vector<int> order;
    // Starts as true, the wrong answer, so the later check also fails if the worker never stored
    // its own.
    std::atomic<bool> worker_saw_main{true};
    std::thread::id main_id = std::this_thread::get_id();
    std::thread::id ran_on;
    bool quit_on_main = false;

    auto result = shell_->run(
        [&]() -> Result<> {
            EXPECT_TRUE(shell_->is_main_thread());
            EXPECT_TRUE(shell_->post_to_main([&] { order.push_back(0); }));
            EXPECT_EQ(order, std::vector<int>{0}) << "on the main thread: at once";
            // The worker posts 1 to 50 and asks to quit last, so the loop has to run all 50
            // closures before it ends. They write to this test's locals by reference, which works
            // because run is still on the stack until then.
            std::thread([&] {
                worker_saw_main = shell_->is_main_thread();
                for (int i = 1; i <= 50; ++i) {
                    shell_->post_to_main([&, i] {
                        order.push_back(i);
                        ran_on = std::this_thread::get_id();
                    });
                }
                shell_->quit();
            }).detach();
            return {};
        },
        [&] { quit_on_main = shell_->is_main_thread(); });

    ASSERT_TRUE(result);
    EXPECT_FALSE(worker_saw_main);
    EXPECT_TRUE(quit_on_main) << "before_quit runs on the main thread";
    // One entry from the direct post on the main thread and 50 from the worker.
    ASSERT_EQ(order.size(), 51u);
    for (int i = 0; i <= 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(ran_on, main_id);
    EXPECT_FALSE(shell_->post_to_main([] {})) << "the loop has ended";
}

TEST_F(GlibShellTest, StartupErrorIsReturnedWithoutEnteringTheLoop) {
    bool before_quit = false;
    // The start-up callback fails, so the error comes back through run unchanged and the
    // before_quit callback is skipped.
    auto result = shell_->run([] { return Result<>(fail("invalid icon")); }, [&] { before_quit = true; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "invalid icon");
    EXPECT_FALSE(before_quit);
    EXPECT_FALSE(shell_->post_to_main([] {}));
}

TEST_F(GlibShellTest, StatusItemIsCreatedOnceAndFoundById) {
    const Image image{1, 1, {0, 0, 0, 255}};
    // The order of the checks matters: setters are tried before the item exists, then it is
    // created, then the same setters are tried with the right and a wrong id.
    auto result = shell_->run(
        [&]() -> Result<> {
            EXPECT_FALSE(shell_->has_status_item("main"));
            EXPECT_FALSE(shell_->set_status_handlers("main", {}));
            EXPECT_TRUE(shell_->create_status_item("main", image, true));
            EXPECT_TRUE(shell_->has_status_item("main"));
            EXPECT_FALSE(shell_->has_status_item("other"));
            // There is room for one item, so another id is refused even with a valid image.
            EXPECT_FALSE(shell_->create_status_item("second", image, true));
            // Refused on two counts: the item exists already, and 2x2 pixels need 16 bytes where 3
            // are given.
            EXPECT_FALSE(shell_->create_status_item("main", Image{2, 2, {1, 2, 3}}, true));
            EXPECT_TRUE(shell_->set_status_title("main", "Kitchen 35%"));
            EXPECT_FALSE(shell_->set_status_title("other", "x"));
            EXPECT_FALSE(shell_->set_status_image("main", Image{3, 3, {}})) << "a broken image is refused";
            EXPECT_TRUE(shell_->set_scroll_handler("main", [](double) {}));
            EXPECT_TRUE(shell_->set_status_handlers("main", StatusItemHandlers{[] {}, [](std::string) {}}));
            EXPECT_TRUE(shell_->set_status_menu("main", Menu{MenuEntry::quit()}));
            EXPECT_FALSE(shell_->set_status_menu("other", Menu{MenuEntry::quit()}));
            EXPECT_TRUE(shell_->has_window("main"));
            EXPECT_FALSE(shell_->has_window("other"));
            EXPECT_FALSE(shell_->show_window("other"));
            EXPECT_EQ(shell_->facility_name(Facility::scroll_monitor), "StatusNotifierItem Scroll");
            EXPECT_EQ(shell_->facility_name(Facility::remote_commands), "MPRIS");
            shell_->quit();
            return {};
        },
        [] {});
    EXPECT_TRUE(result);
}

TEST_F(GlibShellTest, StatusItemThatCannotBeExportedFailsCreation) {
    // Something else holds the item's object on this connection already.
    GDBusNodeInfo* node =
        g_dbus_node_info_new_for_xml("<node><interface name='org.kde.StatusNotifierItem'/></node>", nullptr);
    static const GDBusInterfaceVTable vtable{};
    // GDBus accepts an interface just once per path and connection. Taking this one first makes
    // the shell's own export fail.
    guint taken = g_dbus_connection_register_object(bus_, "/StatusNotifierItem", node->interfaces[0], &vtable, nullptr,
                                                    nullptr, nullptr);
    ASSERT_NE(taken, 0u);
    const Image image{1, 1, {0, 0, 0, 255}};
    auto result = shell_->run(
        [&]() -> Result<> {
            auto created = shell_->create_status_item("main", image, true);
            EXPECT_FALSE(created);
            if (!created) {
                // rfind with position 0 tests for a prefix; the rest of the message is left open
                // and printed if the check fails.
                EXPECT_EQ(created.error().message.rfind("cannot export the tray icon on the session bus: ", 0), 0u)
                    << created.error().message;
            }
            EXPECT_FALSE(shell_->has_status_item("main"));
            // Handing the failure back ends run without a call to quit.
            return created;
        },
        [] {});
    EXPECT_FALSE(result) << "start-up fails, so the program ends with status 101";
    g_dbus_connection_unregister_object(bus_, taken);
    g_dbus_node_info_unref(node);
}

}  // namespace
}  // namespace trellin::platform::linux_shell
