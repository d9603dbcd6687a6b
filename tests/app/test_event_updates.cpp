// Events that land after the user switched target: each kind is dropped by
// its writer, whatever it says.
#include "app/core/app.h"
#include "app/core/live_state.h"
#include "app/household/event_updates.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "platform/headless/headless_shell.h"
#include "sonos/event_body.h"
#include "support/on_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace trellin::app {
namespace {

// Checks that an event is dropped when its stamp was taken before the user switched target, and
// stored when its stamp is current. The helpers build NOTIFY bodies the way a player nests them,
// XML escaped as text inside XML. The test picks Office, keeps its stamp, switches to Den, seeds
// the state and applies the same rows twice: under Office's stamp nothing may change, under Den's
// every value lands.
std::string escaped(std::string xml) {
    std::string out;
    for (char c : xml) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Replacements go to a separate string, so the ampersands they bring in are not escaped
        // again in the same pass.
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string property_set(const std::string& properties) {
    return R"(<e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0">)" + properties + "</e:propertyset>";
}

// The inner Event document travels as text, so it is escaped as a whole; anything in instance that
// was escaped before ends up escaped twice.
std::string last_change(const std::string& ns, const std::string& instance) {
    return "<e:property><LastChange>" +
           escaped(R"(<Event xmlns=")" + ns + R"("><InstanceID val="0">)" + instance + "</InstanceID></Event>") +
           "</LastChange></e:property>";
}

Target speaker(const std::string& uuid, const std::string& name, const std::string& ip) {
    return Target{name, "speaker:" + uuid, ip, ip, uuid, {{uuid, name, ip}}, true};
}

TEST(EventAfterASwitch, IsDroppedWhateverItSays) {
    platform::HeadlessShell shell;
    ManualClock clock;
    Runtime runtime{1};
    char pattern[] = "/tmp/trellin-event-updates-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    auto app = std::make_shared<App>(shell, clock, runtime, config::SettingsFile(root), config::AppConfig{});
    const Target office = speaker("RINCON_OFFICE", "Office", "198.18.0.4");
    const Target den = speaker("RINCON_DEN", "Den", "198.18.0.5");
    // The core's state lives on its strand: the whole check runs there.
    test::on_core(*app, [&](App&) {
        app->state().targets = {den, office};
        switch_target(*app, office.id);
        // Must be taken between the two switches: after the second one it would be Den's stamp and
        // the first loop's events would land.
        const TargetStamp office_stamp = current_stamp(*app);
        switch_target(*app, den.id);
        AppState& state = app->state();
        // Each seeded value differs from what the rows carry (stopped against PLAYING, 30 against
        // 77, unmuted against 1), so a wrongly stored event shows.
        state.transport_state = sonos::TransportState::stopped;
        state.volume = 30;
        state.muted = false;

        // Escaped here to fit in an attribute, then again by last_change: the title's &amp;
        // becomes &amp;amp; and then &amp;amp;amp;.
        const std::string track = escaped(
            R"(<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/"><item id="-1" parentID="-1"><dc:title>Ex's &amp; Oh's</dc:title><dc:creator>Elle King</dc:creator><upnp:class>object.item.audioItem.musicTrack</upnp:class></item></DIDL-Lite>)");
        struct Row {
            const char* kind;
            EventService service;
            std::string body;
        };
        const Row rows[] = {
            {"transport state and track", EventService::av_transport,
             property_set(last_change("urn:schemas-upnp-org:metadata-1-0/AVT/",
                                      R"(<TransportState val="PLAYING"/><CurrentTrackURI val="x-sonos-spotify:1"/>)"
                                      R"(<CurrentTrackDuration val="0:03:22"/><CurrentTrackMetaData val=")" +
                                          track + R"("/>)"))},
            {"volume and mute", EventService::rendering_control,
             property_set(last_change("urn:schemas-upnp-org:metadata-1-0/RCS/",
                                      R"(<Volume channel="Master" val="77"/><Mute channel="Master" val="1"/>)"))},
            {"group volume and mute", EventService::group_rendering_control,
             property_set("<e:property><GroupVolume>77</GroupVolume></e:property><e:property><GroupMute>1</GroupMute></"
                          "e:property>")},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.kind);
            auto properties = sonos::parse_property_set(row.body);
            // A body that did not parse would leave the state alone too and prove nothing. A
            // failed ASSERT leaves only this lambda, so the cleanup after on_core still runs.
            ASSERT_TRUE(properties) << properties.error().message;
            // The same event for the chosen target is taken (the rows say something).
            ASSERT_TRUE(apply_event(app, office_stamp, row.service, office, office.ip, *properties));
            // apply_event returned true for an event it did not store, so only the state tells
            // that it was dropped.
            EXPECT_EQ(state.transport_state, sonos::TransportState::stopped);
            EXPECT_EQ(state.volume, 30);
            EXPECT_FALSE(state.muted);
            EXPECT_EQ(state.playing_track.title, "");
        }
        // The rows do say something: under Den's stamp they land.
        for (const Row& row : rows)
            apply_event(app, current_stamp(*app), row.service, den, den.ip, *sonos::parse_property_set(row.body));
        EXPECT_EQ(state.transport_state, sonos::TransportState::playing);
        EXPECT_EQ(state.volume, 77);
        EXPECT_TRUE(state.muted);
        // The plain ampersand shows that each layer of escaping was undone.
        EXPECT_EQ(state.playing_track.title, "Ex's & Oh's");
    });

    // Stopped first, so that no task is still running when the sleepers are dropped and the
    // settings directory is removed.
    runtime.stop();
    clock.drop_sleepers();
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace trellin::app
