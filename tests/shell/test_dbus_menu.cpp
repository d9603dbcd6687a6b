/*
 * Drives DbusMenu over a real D-Bus connection, as a desktop panel would, and checks what gets
 * published and when. Tests change model_, then either ask AboutToShow or call schedule_rebuild;
 * the source callback hands the model over and counts the build. Answers and signals arrive
 * through the default main context, which nothing else turns, so a test has to wait with
 * turn_until or settle before it reads a counter. The counters run on from set-up, so tests
 * compare them with a value taken beforehand.
 */
#include "platform/linux/dbus_menu.h"

#include "shell/private_bus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trellin::platform::linux_shell {
namespace {

constexpr const char* menu_path = "/MenuBar";

// The menu on a private session bus, and a host's view of it over a second
// connection. The menu answers on the main context, so every host call is
// asynchronous and the test turns the context until the answer is in.
class DbusMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // g_test_dbus_up puts the private bus's address in the environment, and g_bus_get_sync
        // reads it there. Fetching the session bus any earlier would not reach this daemon.
        dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(dbus_);
        host_ = connect_to_private_bus(dbus_);
        ASSERT_NE(host_, nullptr);
        server_bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(server_bus_, nullptr);
        // Both subscriptions are made before the menu exists, so signals sent during its export
        // are counted too.
        g_dbus_connection_signal_subscribe(host_, nullptr, "com.canonical.dbusmenu", "LayoutUpdated", menu_path,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &DbusMenuTest::on_layout_updated, this,
                                           nullptr);
        g_dbus_connection_signal_subscribe(
            host_, nullptr, "com.canonical.dbusmenu", "ItemsPropertiesUpdated", menu_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
                ++static_cast<DbusMenuTest*>(self)->property_updates_;
            },
            this, nullptr);
        // The 50 ms are the least time between two rebuilds. settle's default of 200 ms is well
        // beyond that, so after a settle the next schedule_rebuild runs at once.
        menu_.emplace(menu_path, std::chrono::milliseconds(50));
        menu_->set_source(
            [this] {
                // Counts each time the menu asks for a model, whether or not the layout then turns
                // out to differ.
                ++builds_;
                return model_;
            },
            MenuActions{});
        // libdbusmenu-glib exports once it has its bus.
        turn_until([&] { return layout_labels().has_value(); });
    }
    void TearDown() override {
        // The menu goes while its bus is still up. g_test_dbus_down waits for the shared session
        // connection to be released, so the reference held here has to be dropped before that
        // call.
        menu_.reset();
        g_object_unref(server_bus_);
        g_dbus_connection_close_sync(host_, nullptr, nullptr);
        g_object_unref(host_);
        g_test_dbus_down(dbus_);
        g_object_unref(dbus_);
    }

    static void on_layout_updated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                  gpointer self) {
        ++static_cast<DbusMenuTest*>(self)->layout_updates_;
    }

    // Polls without blocking, sleeping a millisecond between turns, so that a deadline can be kept
    // even if no event comes. ASSERT_LT leaves just this function on a timeout: the test is marked
    // failed, but the caller carries on.
    template <typename Done>
    void turn_until(Done done, int max_ms = 5000) {
        // The monotonic clock counts microseconds, so 5000 ms become 5,000,000.
        const gint64 deadline = g_get_monotonic_time() + max_ms * 1000;
        while (!done()) {
            ASSERT_LT(g_get_monotonic_time(), deadline) << "timed out";
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
    }

    // Turns the context for a while, so that anything due has happened.
    void settle(int ms = 200) {
        const gint64 end = g_get_monotonic_time() + ms * 1000;
        while (g_get_monotonic_time() < end) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
    }

    // Makes an asynchronous call look synchronous: the callback fills two locals through pointers
    // while turn_until runs the context. The result is null if the call failed, for instance
    // because the object is not exported yet.
    GVariant* host_call(const char* method, GVariant* args, const char* reply_type) {
        GVariant* reply = nullptr;
        bool done = false;
        struct Call {
            GVariant** reply;
            bool* done;
        } call{&reply, &done};
        // The call's 3000 ms limit is shorter than turn_until's 5000 ms. An unanswered call
        // therefore ends with an error, and its callback writes to the locals, before the wait
        // would give up and leave this frame.
        g_dbus_connection_call(
            host_, g_dbus_connection_get_unique_name(server_bus_), menu_path, "com.canonical.dbusmenu", method, args,
            G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* c = static_cast<Call*>(data);
                *c->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                *c->done = true;
            },
            &call);
        turn_until([&] { return done; });
        return reply;
    }

    // The labels at the root, as a host reads them; none before the export.
    std::optional<std::vector<std::string>> layout_labels() {
        // Item 0 is the root, depth -1 asks for all levels, and the null stands for an empty list
        // of property names, which means no filter.
        GVariant* reply = host_call("GetLayout", g_variant_new("(iias)", 0, -1, nullptr), "(u(ia{sv}av))");
        if (!reply) return std::nullopt;
        std::vector<std::string> labels;
        // The reply is a revision followed by the root item, and an item is its id, its properties
        // and its children. Hence index 1 for the root and index 2 for the children, which are
        // each boxed in a variant.
        GVariant* root = g_variant_get_child_value(reply, 1);
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* child = g_variant_get_variant(g_variant_get_child_value(children, i));
            GVariant* props = g_variant_get_child_value(child, 1);
            const gchar* label = nullptr;
            // An entry without a label, such as a separator, gives an empty string, so positions
            // still match the model.
            labels.push_back(g_variant_lookup(props, "label", "&s", &label) ? label : "");
        }
        return labels;
    }

    bool about_to_show(int id = 0) {
        GVariant* reply = host_call("AboutToShow", g_variant_new("(i)", id), "(b)");
        EXPECT_NE(reply, nullptr);
        // g_variant_get writes a gboolean, which is an int and wider than bool, so it needs a
        // variable of its own.
        gboolean need_update = FALSE;
        if (reply) g_variant_get(reply, "(b)", &need_update);
        return need_update;
    }

    GTestDBus* dbus_ = nullptr;
    GDBusConnection* host_ = nullptr;
    GDBusConnection* server_bus_ = nullptr;
    std::optional<DbusMenu> menu_;
    Menu model_{MenuEntry::action("No speakers found", "x", false), MenuEntry::quit()};
    int builds_ = 0;
    int layout_updates_ = 0;
    int property_updates_ = 0;
};

TEST_F(DbusMenuTest, AboutToShowAnswersWhetherTheLayoutChanged) {
    const int before = builds_;
    EXPECT_FALSE(about_to_show()) << "nothing changed since the last rebuild";
    EXPECT_EQ(builds_, before + 1) << "but it was rebuilt from a fresh model";

    model_.insert(model_.begin(), MenuEntry::action("Play", "toggle_play_pause"));
    EXPECT_TRUE(about_to_show()) << "the rebuild changed the layout";
    EXPECT_EQ(layout_labels(), (std::vector<std::string>{"Play", "No speakers found", "Quit"}))
        << "and the answer comes after the rebuild";
}

TEST_F(DbusMenuTest, ChangeIsPublishedWithLayoutUpdatedBeforeAnyClick) {
    settle();
    const int updates = layout_updates_;
    model_.push_back(MenuEntry::action("Kitchen", "speaker:K"));
    menu_->schedule_rebuild();
    turn_until([&] { return layout_updates_ > updates; });
    EXPECT_EQ(layout_labels(), (std::vector<std::string>{"No speakers found", "Quit", "Kitchen"}));
}

// Play turning into Pause, a volume read: the entries change in place, and
// a host's open menu is not laid out again.
TEST_F(DbusMenuTest, ChangedTitleIsPublishedInPlace) {
    settle();
    const int layouts = layout_updates_;
    const int properties = property_updates_;
    model_[0].title = "Searching for speakers";
    menu_->schedule_rebuild();
    // The wait ends on the property signal. The second settle below gives a stray LayoutUpdated
    // time to arrive before the count is compared.
    turn_until([&] { return property_updates_ > properties; });
    EXPECT_EQ(layout_labels(), (std::vector<std::string>{"Searching for speakers", "Quit"}));
    settle();
    EXPECT_EQ(layout_updates_, layouts);
}

TEST_F(DbusMenuTest, UnchangedModelSendsNoLayoutUpdated) {
    settle();
    const int updates = layout_updates_;
    menu_->schedule_rebuild();
    settle();
    menu_->schedule_rebuild();
    settle();
    EXPECT_EQ(layout_updates_, updates);
}

TEST_F(DbusMenuTest, BurstOfChangesCostsAtMostTwoRebuildsAndEndsCurrent) {
    settle();
    const int before = builds_;
    // The loop never turns the context, so a delayed rebuild cannot run inside it. The first call
    // builds with Room 0 and the other 19 share one pending rebuild, which picks up everything to
    // Room 19.
    for (int i = 0; i < 20; ++i) {
        model_.push_back(MenuEntry::action("Room " + std::to_string(i), "speaker:" + std::to_string(i)));
        menu_->schedule_rebuild();
    }
    // One at once (the interval had passed), one when it has passed again.
    EXPECT_EQ(builds_, before + 1);
    EXPECT_TRUE(menu_->rebuild_pending());
    turn_until([&] { return !menu_->rebuild_pending(); });
    EXPECT_EQ(builds_, before + 2);
    auto labels = layout_labels();
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->back(), "Room 19") << "the last change is in";
}

TEST_F(DbusMenuTest, SubmenuAboutToShowIsLeftToTheLibrary) {
    const int before = builds_;
    // Calls the host method directly because about_to_show expects a reply, while here the error
    // is the expected result.
    GVariant* reply = host_call("AboutToShow", g_variant_new("(i)", 12345), "(b)");
    EXPECT_EQ(reply, nullptr) << "an unknown id is an error";
    EXPECT_EQ(builds_, before);
}

}  // namespace
}  // namespace trellin::platform::linux_shell
