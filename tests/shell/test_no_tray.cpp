#include "platform/linux/app_id.h"
#include "platform/linux/no_tray_notice.h"
#include "platform/linux/status_notifier_item.h"

#include "shell/private_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trellin::platform::linux_shell {
namespace {

// The wait for a watcher, ended by the test.
class ManualGraceTimer final : public GraceTimer {
public:
    // Keeps the callback without running it; a second start replaces the first.
    void start(std::function<void()> over) override { over_ = std::move(over); }
    void stop() override { over_ = nullptr; }
    bool pending() const { return static_cast<bool>(over_); }
    // Does nothing when no grace is running, so tests may call it to prove that a stopped grace
    // has no effect.
    void expire() {
        // Taken out before it is run, so that a callback which starts the timer again does not
        // have its new grace wiped. A moved-from function has no defined content, hence the
        // explicit null after it.
        auto over = std::move(over_);
        over_ = nullptr;
        if (over) over();
    }

private:
    std::function<void()> over_;
};

// One object on its own connection to the private bus, owning a well-known
// name while `own()` holds: a panel's watcher or a notification server.
class StandIn {
public:
    // Connects but does not claim the name yet. The name and path are kept as plain pointers, so
    // they must outlive the object, as string literals do.
    StandIn(GTestDBus* dbus, const char* name, const char* path, const char* xml)
        : name_(name), path_(path), node_(g_dbus_node_info_new_for_xml(xml, nullptr)) {
        bus_ = connect_to_private_bus(dbus);
    }
    ~StandIn() {
        // Name and object are given up while the connection they belong to is still open.
        leave();
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_dbus_node_info_unref(node_);
    }

    // The object is registered before the name is requested, so whoever sees the name appear finds
    // the object there. The name is granted later, through the main context; wait for owned()
    // before counting on it.
    void own() {
        static const GDBusInterfaceVTable vtable = {&StandIn::on_call, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus_, path_, node_->interfaces[0], &vtable, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(bus_, name_, G_BUS_NAME_OWNER_FLAGS_NONE, &StandIn::on_acquired, nullptr,
                                              this, nullptr);
    }
    void leave() {
        // An id of 0 means there is nothing to give back, so leave() can be called before own() or
        // twice, as happens when the destructor follows a test's own call.
        if (owner_) g_bus_unown_name(owner_);
        if (object_) g_dbus_connection_unregister_object(bus_, object_);
        owner_ = object_ = 0;
        owned_ = false;
    }

    bool owned() const { return owned_; }
    // Every call, as method name and arguments.
    std::vector<std::pair<std::string, GVariant*>> calls;

    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    static void on_acquired(GDBusConnection*, const gchar*, gpointer self) {
        static_cast<StandIn*>(self)->owned_ = true;
    }
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StandIn*>(data);
        // A reference of its own keeps the arguments readable after the call has been answered.
        self->calls.emplace_back(method, g_variant_ref(params));
        const std::string_view name = method;
        if (name == "Notify") {
            // Each notice gets the id 1; the tests count calls and do not tell notices apart by
            // id.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "", "", "1.2"));
        } else {
            // An empty reply, which fits RegisterStatusNotifierItem as it is declared without out
            // arguments.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    const char* name_;
    const char* path_;
    GDBusNodeInfo* node_;
    GDBusConnection* bus_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
};

// GDBus checks incoming calls against this description, so a method not listed here is refused
// without reaching on_call.
constexpr const char* watcher_xml = R"XML(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
</interface></node>)XML";

// The in arguments of Notify add up to susssasa{sv}i, the same layout the first test unpacks.
constexpr const char* notifications_xml = R"XML(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>)XML";

// The tray item on a private session bus with no panel, a stand-in watcher
// that comes and goes, and a stand-in notification server that records what
// it is sent. The grace is ended by hand.
class NoTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(dbus_);
        bus_ = connect_to_private_bus(dbus_);
        ASSERT_NE(bus_, nullptr);
        // Created without own(), so each test starts on a bus with no panel and decides itself
        // when one arrives.
        watcher_ =
            std::make_unique<StandIn>(dbus_, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", watcher_xml);
        notifications_ = std::make_unique<StandIn>(dbus_, "org.freedesktop.Notifications",
                                                   "/org/freedesktop/Notifications", notifications_xml);
        notifications_->own();
        // Without this wait, a notice could be sent before the server has its name.
        turn_until([&] { return notifications_->owned(); });
    }
    void TearDown() override {
        // The item goes first, since it works on bus_ and its handler points back at this fixture.
        item_.reset();
        watcher_.reset();
        // Drops the references taken in on_call, while the list that holds them still exists.
        for (auto& [method, params] : notifications_->calls) g_variant_unref(params);
        notifications_.reset();
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_test_dbus_down(dbus_);
        g_object_unref(dbus_);
    }

    void create_item() {
        auto timer = std::make_unique<ManualGraceTimer>();
        // The item takes ownership of the timer below, so this pointer is good only as long as
        // item_ lives.
        grace_ = timer.get();
        StatusNotifierItem::Handlers handlers;
        // Sent on bus_, the same connection notifications() asks on; its counting depends on that
        // order.
        handlers.no_tray = [this] { send_no_tray_notice(bus_); };
        auto item = StatusNotifierItem::create(bus_, ItemIcon{}, "", "/MenuBar", std::move(handlers), std::move(timer));
        ASSERT_TRUE(item);
        item_ = std::move(*item);
    }

    template <typename Done>
    void turn_until(Done done, int max_ms = 5000) {
        // Milliseconds to microseconds, the unit of the monotonic clock: 5000 becomes 5 s.
        const gint64 deadline = g_get_monotonic_time() + max_ms * 1000;
        while (!done()) {
            ASSERT_LT(g_get_monotonic_time(), deadline) << "timed out";
            // Does not block, so the deadline is looked at about every millisecond even when
            // nothing arrives.
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
    }

    // The Notify calls the server has had. A question sent after them on the
    // item's connection is answered after them, so its answer settles the count.
    std::vector<GVariant*> notifications() {
        bool answered = false;
        g_dbus_connection_call(
            bus_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "GetServerInformation", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer done) {
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                // An error counts as an answer too; only its place in the order matters here.
                if (reply) g_variant_unref(reply);
                *static_cast<bool*>(done) = true;
            },
            &answered);
        turn_until([&] { return answered; });
        std::vector<GVariant*> notes;
        for (auto& [method, params] : notifications_->calls) {
            // The question above is recorded in calls as well, so the list has to be filtered by
            // method. The pointers are borrowed from calls and must not be released by the caller.
            if (method == "Notify") notes.push_back(params);
        }
        return notes;
    }

    // Needs create_item() to have run. It waits for the item's registration, which comes later
    // than the name.
    void watcher_arrives() {
        watcher_->own();
        turn_until([&] { return item_->registered(); });
    }
    // A pending grace is the sign that the item has noticed the loss, so a test can call expire()
    // straight afterwards.
    void watcher_leaves() {
        watcher_->leave();
        turn_until([&] { return grace_->pending(); });
    }

    GTestDBus* dbus_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::unique_ptr<StandIn> watcher_;
    std::unique_ptr<StandIn> notifications_;
    std::unique_ptr<StatusNotifierItem> item_;
    ManualGraceTimer* grace_ = nullptr;
};

TEST_F(NoTrayTest, NoWatcherThroughTheStartGraceSendsOneNoticeForTheWholeRun) {
    create_item();
    // Holds right after creation, with no turn of the main context in between.
    ASSERT_TRUE(grace_->pending()) << "the grace runs from the start";
    EXPECT_TRUE(notifications().empty()) << "nothing before the grace is over";
    grace_->expire();
    turn_until([&] { return !notifications_->calls.empty(); });

    auto notes = notifications();
    ASSERT_EQ(notes.size(), 1u);
    const gchar *app_name, *icon, *summary, *body;
    // Starts at 99 so that the 0 checked below can only have come from the message.
    guint32 replaces = 99;
    GVariant* actions;
    GVariant* hints;
    gint32 expires = 0;
    // "&s" borrows from the recorded arguments, while "@" hands out new references, so only
    // actions and hints are released at the end.
    g_variant_get(notes[0], "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces, &icon, &summary, &body, &actions, &hints,
                  &expires);
    EXPECT_STREQ(app_name, "Trellin");
    EXPECT_EQ(replaces, 0u);
    EXPECT_STREQ(icon, app_id);
    EXPECT_STREQ(summary, "Trellin is running");
    EXPECT_STREQ(body,
                 "This desktop shows no tray icons. Media keys still work. On GNOME, turn on the AppIndicator and "
                 "KStatusNotifierItem Support extension.");
    EXPECT_EQ(g_variant_n_children(actions), 0u);
    const gchar* entry = nullptr;
    EXPECT_TRUE(g_variant_lookup(hints, "desktop-entry", "&s", &entry));
    EXPECT_STREQ(entry, app_id);
    // In the notification protocol, -1 leaves it to the server how long the notice is shown.
    EXPECT_EQ(expires, -1);
    g_variant_unref(actions);
    g_variant_unref(hints);

    // A panel comes and goes again: once a run is enough.
    watcher_arrives();
    watcher_leaves();
    // A full second grace runs out here, and the count must still be 1.
    grace_->expire();
    EXPECT_EQ(notifications().size(), 1u);
}

TEST_F(NoTrayTest, NoNoticeWhileAWatcherIsThere) {
    watcher_->own();
    // The watcher has its name before the item exists, unlike in the next test.
    turn_until([&] { return watcher_->owned(); });
    create_item();
    turn_until([&] { return item_->registered(); });
    EXPECT_FALSE(grace_->pending()) << "a watcher ends the grace";
    // Registration has dropped the callback, so this has nothing to run.
    grace_->expire();
    EXPECT_TRUE(notifications().empty());

    // A panel restart: the next watcher comes within the grace.
    watcher_leaves();
    watcher_arrives();
    // The new registration has to stop the grace that the first watcher's leaving began.
    EXPECT_FALSE(grace_->pending());
    grace_->expire();
    EXPECT_TRUE(notifications().empty());
}

TEST_F(NoTrayTest, TheLastWatcherGoneForTheGraceSendsTheNotice) {
    watcher_->own();
    // The watcher's name is not waited for, so the item may be created before or after it is
    // granted; registration follows either way.
    create_item();
    turn_until([&] { return item_->registered(); });
    watcher_leaves();
    // Losing the watcher only starts the grace; the notice comes when it runs out.
    EXPECT_TRUE(notifications().empty());
    grace_->expire();
    turn_until([&] { return !notifications_->calls.empty(); });
    EXPECT_EQ(notifications().size(), 1u);
}

TEST_F(NoTrayTest, NoNotificationServerCostsOnlyALogLine) {
    notifications_->leave();
    create_item();
    // The notice now goes to a name that nobody owns, and the item has to outlast that.
    grace_->expire();
    // The item lives on and still registers with a panel that comes later.
    watcher_arrives();
    EXPECT_TRUE(item_->registered());
}

}  // namespace
}  // namespace trellin::platform::linux_shell
