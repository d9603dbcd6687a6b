/*
 * Checks the MPRIS player object over a real D-Bus daemon that is started afresh for each fixture
 * test. A NowPlaying goes in through publish(), and what a client sees comes back as Get replies,
 * Seeked positions in seeked_ and PropertiesChanged entries in changes_. Both ends share one
 * thread, so calls are sent asynchronously and the default main context is run until the answer is
 * in. Mpris is given now_ as its clock, which makes moving positions exact numbers. The rule for
 * signalling a jump is also checked as a plain function, with no bus.
 */
#include "platform/linux/mpris.h"

#include "shell/private_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::platform::linux_shell {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* object_path = "/org/mpris/MediaPlayer2";
constexpr const char* player_interface = "org.mpris.MediaPlayer2.Player";

// Leaves shuffle and loop as NowPlaying sets them up, so a test that needs the play modes fills
// them in afterwards.
NowPlaying track(const char* title, PlaybackState state, std::optional<TrackPosition> position) {
    NowPlaying info;
    info.title = title;
    info.state = state;
    info.rate = state == PlaybackState::playing ? 1.0 : 0.0;
    // 200 s in microseconds; the test that runs past the end expects the position to stop at
    // exactly this value.
    info.length_us = 200'000'000;
    info.position = position;
    return info;
}

// The media player object on a private session bus, read by a media widget
// over a second connection, on a clock the test moves.
class MprisTest : public ::testing::Test {
protected:
    // The order matters: the daemon must be up before anything connects, and the widget subscribes
    // before mpris_ exists, so no early signal is lost.
    void SetUp() override {
        dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(dbus_);
        widget_ = connect_to_private_bus(dbus_);
        ASSERT_NE(widget_, nullptr);
        // This is GLib's shared session connection. It finds the private daemon through the
        // environment variable that g_test_dbus_up has set, so it has to come after that call.
        server_bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(server_bus_, nullptr);
        // A null sender matches signals from any connection. The subscription carries a plain this
        // pointer and ends when TearDown closes the widget's connection.
        g_dbus_connection_signal_subscribe(widget_, nullptr, player_interface, "Seeked", object_path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, &MprisTest::on_seeked, this, nullptr);
        // The lambda reads now_ at each call, so assigning to now_ is all a test does to move the
        // clock.
        mpris_.emplace(server_bus_, [this] { return now_; });
    }
    // The player goes first, while its connection still exists. The shared connection is released
    // before g_test_dbus_down, which waits for it to be destroyed.
    void TearDown() override {
        mpris_.reset();
        g_object_unref(server_bus_);
        g_dbus_connection_close_sync(widget_, nullptr, nullptr);
        g_object_unref(widget_);
        g_test_dbus_down(dbus_);
        g_object_unref(dbus_);
    }

    // Runs only while a test turns the main context, so seeked_ does not change behind a test's
    // back between two checks.
    static void on_seeked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                          gpointer self) {
        gint64 position = 0;
        g_variant_get(params, "(x)", &position);
        static_cast<MprisTest*>(self)->seeked_.push_back(position);
    }

    // Publishes, then waits until a Get has been answered: a signal sent
    // before it has reached the widget by then.
    void publish(const NowPlaying& info) {
        // D-Bus keeps the order of messages between two connections, so the Get reply arrives
        // behind any signal sent here. The position itself is not needed, only the wait.
        // PropertiesChanged checks rely on the same order.
        mpris_->publish(info);
        (void)position();
    }

    // Returns microseconds. The call is asynchronous because this thread must keep dispatching the
    // main context while it waits; a blocking call would hold up everything else that runs there.
    gint64 position() {
        GVariant* reply = nullptr;
        g_dbus_connection_call(
            widget_, g_dbus_connection_get_unique_name(server_bus_), object_path, "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", player_interface, "Position"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
            3000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                *static_cast<GVariant**>(data) =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            },
            &reply);
        // Real time in microseconds, so 5 s from now; the test's own now_ plays no part in it.
        const gint64 deadline = g_get_monotonic_time() + 5'000'000;
        while (reply == nullptr && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        if (reply == nullptr) {
            ADD_FAILURE() << "no answer to Get Position";
            // No position the tests expect is negative, so -1 cannot pass for a right answer.
            return -1;
        }
        GVariant* value = nullptr;
        // Get wraps its value in a variant. Unpacking with "v" hands out a new reference, so value
        // and reply are both released.
        g_variant_get(reply, "(v)", &value);
        const gint64 position = g_variant_get_int64(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return position;
    }

    GTestDBus* dbus_ = nullptr;
    GDBusConnection* widget_ = nullptr;
    GDBusConnection* server_bus_ = nullptr;
    steady_clock::time_point now_{};
    // Optional, so that it can be built in SetUp once the bus is there and destroyed in TearDown
    // before the bus goes.
    std::optional<Mpris> mpris_;
    // Positions from Seeked in microseconds, in order of arrival; never cleared within a test.
    std::vector<gint64> seeked_;
};

// One continuous story: each step starts from the reading published before it, and seeked_ keeps
// growing, so the steps cannot be reordered.
TEST_F(MprisTest, PositionMovesOnWhilePlayingAndSeekedMarksTheJumps) {
    const auto t0 = steady_clock::time_point{} + 1h;
    now_ = t0;
    EXPECT_EQ(position(), 0) << "nothing read yet";

    // The first reading of a track: another track, so Seeked tells where it is.
    publish(track("One", PlaybackState::playing, TrackPosition{62s, t0}));
    EXPECT_EQ(seeked_, (std::vector<gint64>{62'000'000}));
    now_ = t0 + 1500ms;
    // 62 s at t0 plus 1.5 s of playing at rate 1.0 gives 63.5 s, with no new reading published.
    EXPECT_EQ(position(), 63'500'000) << "moved on at rate 1.0";

    // A reading a second off where the track was expected: no seek.
    publish(track("One", PlaybackState::playing, TrackPosition{64s, t0 + 1500ms}));
    // The object expected 63.5 s and was told 64 s. Half a second is within the tolerance, so the
    // count stays at 1, yet the new reading is taken over.
    EXPECT_EQ(seeked_.size(), 1u);
    EXPECT_EQ(position(), 64'000'000);

    // Paused where it was: held still, not a seek.
    now_ = t0 + 3500ms;
    publish(track("One", PlaybackState::paused, TrackPosition{66s, t0 + 3500ms}));
    // Another 56.5 s go by on the clock, none of which may be added to a paused position.
    now_ = t0 + 60s;
    EXPECT_EQ(position(), 66'000'000);
    EXPECT_EQ(seeked_.size(), 1u);

    // Resumed after someone seeked elsewhere: more than 2 s away.
    publish(track("One", PlaybackState::playing, TrackPosition{10s, t0 + 60s}));
    // Paused at 66 s and now read at 10 s: 56 s away from where it was expected, so a second
    // signal follows.
    EXPECT_EQ(seeked_, (std::vector<gint64>{62'000'000, 10'000'000}));

    // Past the track's length it stays at the end until the next is told.
    now_ = t0 + 60s + 500s;
    // 10 s plus 500 s would be 510 s; the length of 200 s caps it.
    EXPECT_EQ(position(), 200'000'000);

    // The next track, its position not read yet: Seeked to its start.
    publish(track("Two", PlaybackState::playing, std::nullopt));
    // With no reading, the new track counts as being at 0, and the old track's 200 s must not
    // linger.
    EXPECT_EQ(seeked_.back(), 0);
    EXPECT_EQ(position(), 0);
}

// Calls seek_signalled directly, so the border cases need neither a bus nor a moving clock.
TEST(SeekSignalled, Table) {
    const auto t0 = steady_clock::time_point{} + 1h;
    struct Case {
        const char* what;
        NowPlaying before;
        NowPlaying after;
        bool want;
    };
    // The rows compare the new reading with where the old one would be by then. From 5 s, after 5
    // s of playing, 10 s is expected: 8 s is exactly 2 s off and gives no signal, 7.5 s is 2.5 s
    // off and does. A paused track is still expected at 5 s, so 10 s is a jump. Where there was no
    // earlier reading, 1 s passes quietly and 30 s is signalled.
    const Case cases[] = {
        {"same reading", track("A", PlaybackState::playing, TrackPosition{5s, t0}),
         track("A", PlaybackState::playing, TrackPosition{5s, t0}), false},
        {"2 s late is not a jump", track("A", PlaybackState::playing, TrackPosition{5s, t0}),
         track("A", PlaybackState::playing, TrackPosition{8s, t0 + 5s}), false},
        {"2.5 s back is", track("A", PlaybackState::playing, TrackPosition{5s, t0}),
         track("A", PlaybackState::playing, TrackPosition{7500ms, t0 + 5s}), true},
        {"paused does not move on", track("A", PlaybackState::paused, TrackPosition{5s, t0}),
         track("A", PlaybackState::paused, TrackPosition{10s, t0 + 5s}), true},
        {"first reading near the start", track("A", PlaybackState::playing, std::nullopt),
         track("A", PlaybackState::playing, TrackPosition{1s, t0 + 5s}), false},
        {"first reading further in", track("A", PlaybackState::playing, std::nullopt),
         track("A", PlaybackState::playing, TrackPosition{30s, t0 + 5s}), true},
        {"another track", track("A", PlaybackState::playing, TrackPosition{5s, t0}),
         track("B", PlaybackState::playing, TrackPosition{10s, t0 + 5s}), true},
    };
    for (const Case& c : cases) {
        // Judged at the moment the new reading was taken, so that reading has not moved on itself.
        const auto now = c.after.position ? c.after.position->read_at : t0;
        EXPECT_EQ(seek_signalled(c.before, c.after, now), c.want) << c.what;
    }
}

// Shuffle and LoopStatus: there while the core says the modes can be
// changed, each set handed to the core, nonsense refused.
class MprisPlayModesTest : public MprisTest {
protected:
    // The base must run first, as it creates widget_ and mpris_, which are both used here.
    void SetUp() override {
        MprisTest::SetUp();
        g_dbus_connection_signal_subscribe(widget_, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                           object_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                           &MprisPlayModesTest::on_changed, this, nullptr);
        PlayModeHandlers handlers;
        // The handlers only note the request and publish nothing, which lets the test see that a
        // Set alone leaves the property unchanged.
        handlers.shuffle = [this](bool shuffle) { asked_.push_back(shuffle ? "shuffle on" : "shuffle off"); };
        handlers.loop = [this](LoopStatus loop) { asked_.push_back(std::string("loop ") + loop_status_name(loop)); };
        mpris_->set_play_mode_handlers(std::move(handlers));
    }

    // The signal carries the interface name, a dictionary of changed values and a list of
    // invalidated names. Both are flattened into changes_ as text: "Shuffle=true" for a value,
    // "Shuffle gone" for a name without one.
    static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                           gpointer data) {
        auto* self = static_cast<MprisPlayModesTest*>(data);
        GVariant* changed = g_variant_get_child_value(params, 1);
        GVariantIter iter;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_iter_init(&iter, changed);
        // "&s" borrows the key from the dictionary, while "v" gives a new reference that has to be
        // released in each round.
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            // Other properties may change in the same signal; they are left out so that the tests
            // can compare the whole list.
            if (std::string_view(key) == "Shuffle" || std::string_view(key) == "LoopStatus") {
                // Without type annotations, a boolean prints as false and a string with its
                // quotes, as 'None'.
                gchar* text = g_variant_print(value, FALSE);
                self->changes_.push_back(std::string(key) + "=" + text);
                g_free(text);
            }
            g_variant_unref(value);
        }
        g_variant_unref(changed);
        // Names in this list are recorded without a filter, so any other invalidated property
        // would show up in the tests too.
        GVariant* invalidated = g_variant_get_child_value(params, 2);
        g_variant_iter_init(&iter, invalidated);
        while (g_variant_iter_next(&iter, "&s", &key)) self->changes_.push_back(std::string(key) + " gone");
        g_variant_unref(invalidated);
    }

    // A Properties call from the widget: its reply, or the error's name.
    std::string properties_call(const char* method, GVariant* args) {
        // The callback writes into this stack object, so the function must not return while the
        // call is still open.
        struct Outcome {
            bool done = false;
            std::string text;
        } outcome;
        g_dbus_connection_call(
            widget_, g_dbus_connection_get_unique_name(server_bus_), object_path, "org.freedesktop.DBus.Properties",
            method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Outcome*>(data);
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (reply) {
                    gchar* text = g_variant_print(reply, FALSE);
                    out->text = text;
                    g_free(text);
                    g_variant_unref(reply);
                } else {
                    // Gives the D-Bus error name if the other side sent the error, and null for a
                    // local one such as a timeout, where the message is used instead.
                    gchar* name = g_dbus_error_get_remote_error(error);
                    out->text = name ? name : error->message;
                    g_free(name);
                    g_error_free(error);
                }
                out->done = true;
            },
            &outcome);
        // Longer than the call's own 3 s timeout, so an unanswered call ends in the callback while
        // outcome still exists.
        const gint64 deadline = g_get_monotonic_time() + 5'000'000;
        while (!outcome.done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        return outcome.done ? outcome.text : "(no answer)";
    }

    std::string get(const char* name) { return properties_call("Get", g_variant_new("(ss)", player_interface, name)); }
    // Takes over a floating value, so the caller must not use or release it afterwards. A Set that
    // is accepted yields "()".
    std::string set(const char* name, GVariant* value) {
        return properties_call("Set", g_variant_new("(ssv)", player_interface, name, value));
    }
    std::string get_all() { return properties_call("GetAll", g_variant_new("(s)", player_interface)); }

    // What reached the handlers, in order; a refused Set must leave no entry.
    std::vector<std::string> asked_;
    std::vector<std::string> changes_;
};

// Goes through three states of the modes: not known, known, and gone again.
TEST_F(MprisPlayModesTest, ReadableAndWritableWhileTheModesApply) {
    constexpr const char* not_supported = "org.freedesktop.DBus.Error.NotSupported";
    constexpr const char* invalid_args = "org.freedesktop.DBus.Error.InvalidArgs";
    // Not known yet: neither is there, and a set is refused.
    EXPECT_EQ(get("Shuffle"), not_supported);
    EXPECT_EQ(get("LoopStatus"), not_supported);
    EXPECT_EQ(get_all().find("Shuffle"), std::string::npos);
    EXPECT_EQ(set("Shuffle", g_variant_new_boolean(TRUE)), not_supported);
    EXPECT_TRUE(asked_.empty());

    NowPlaying info = track("One", PlaybackState::playing, std::nullopt);
    info.shuffle = false;
    info.loop = LoopStatus::none;
    publish(info);
    EXPECT_EQ(changes_, (std::vector<std::string>{"Shuffle=false", "LoopStatus='None'"}));
    // The printed reply is a tuple of one, hence the trailing comma, and the angle brackets mark
    // the variant inside.
    EXPECT_EQ(get("Shuffle"), "(<false>,)");
    EXPECT_EQ(get("LoopStatus"), "(<'None'>,)");
    EXPECT_NE(get_all().find("'LoopStatus': <'None'>"), std::string::npos);

    // Sets go to the core; the properties follow what it publishes next.
    struct Set {
        const char* property;
        // Floating when created and used up by the one set() call that sends it, so an entry
        // cannot be sent twice.
        GVariant* value;
        const char* answer;
    } sets[] = {
        {"Shuffle", g_variant_new_boolean(TRUE), "()"},
        {"LoopStatus", g_variant_new_string("Track"), "()"},
        {"LoopStatus", g_variant_new_string("Playlist"), "()"},
        {"LoopStatus", g_variant_new_string("None"), "()"},
        {"LoopStatus", g_variant_new_string("track"), invalid_args},
        {"LoopStatus", g_variant_new_string("Sideways"), invalid_args},
        {"LoopStatus", g_variant_new_int32(1), invalid_args},
        {"Shuffle", g_variant_new_string("On"), invalid_args},
    };
    // Names are matched with their exact case, so "track" is refused although "Track" is taken,
    // and a value of the wrong type is refused as well.
    for (const Set& s : sets) EXPECT_EQ(set(s.property, s.value), s.answer) << s.property;
    // Only the four accepted requests out of eight came through.
    EXPECT_EQ(asked_, (std::vector<std::string>{"shuffle on", "loop Track", "loop Playlist", "loop None"}));
    EXPECT_EQ(get("Shuffle"), "(<false>,)");

    changes_.clear();
    info.shuffle = true;
    info.loop = LoopStatus::track;
    publish(info);
    publish(info);  // nothing changed: nothing told
    // Two publishes but one set of entries: the second, equal one added nothing.
    EXPECT_EQ(changes_, (std::vector<std::string>{"Shuffle=true", "LoopStatus='Track'"}));

    // Off the queue: gone, and clients are told so.
    changes_.clear();
    // An empty optional says that the mode does not apply, which is different from shuffle being
    // false or loop being none.
    info.shuffle.reset();
    info.loop.reset();
    publish(info);
    EXPECT_EQ(changes_, (std::vector<std::string>{"Shuffle gone", "LoopStatus gone"}));
    EXPECT_EQ(get("LoopStatus"), not_supported);
}

}  // namespace
}  // namespace trellin::platform::linux_shell
