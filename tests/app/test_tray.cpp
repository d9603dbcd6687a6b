/*
 * Checks the two decisions behind the tray item, its icon and its title, as tables of inputs and
 * results. State names go through sonos::parse_transport_state first, so the tables also cover how
 * unknown spellings of a state end up. Rows are independent, and a trace names the failing one.
 */
#include "app/view/tray.h"

#include <gtest/gtest.h>

namespace trellin::app {
namespace {

// Without an active target the state is ignored: speaker if there are targets, no_connection if
// not. With one, the targets flag is ignored and the state decides: PLAYING offers pause,
// PAUSED_PLAYBACK and STOPPED offer play, the rest give no_connection. Matching is case-sensitive,
// so "playing" counts as unknown.
TEST(TrayIconImage, ChoiceTable) {
    struct Case {
        const char* state;
        bool active;
        bool targets;
        TrayImage image;
    };
    const Case cases[] = {
        {"PLAYING", false, true, TrayImage::speaker},        {"UNKNOWN", false, true, TrayImage::speaker},
        {"PLAYING", false, false, TrayImage::no_connection}, {"PLAYING", true, false, TrayImage::pause},
        {"PLAYING", true, true, TrayImage::pause},           {"PAUSED_PLAYBACK", true, true, TrayImage::play},
        {"STOPPED", true, false, TrayImage::play},           {"TRANSITIONING", true, true, TrayImage::no_connection},
        {"UNKNOWN", true, true, TrayImage::no_connection},   {"playing", true, true, TrayImage::no_connection},
        {"", true, true, TrayImage::no_connection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " active=" << c.active << " targets=" << c.targets);
        EXPECT_EQ(choose_tray_image(sonos::parse_transport_state(c.state), c.active, c.targets), c.image);
    }
}

TEST(ComposeTitle, Pieces) {
    struct Case {
        const char* name;
        // In order: volume changed recently, show name, show volume, volume, state, name. A recent
        // change shows the volume even with its setting off, -1 means no volume is known, and an
        // unknown state empties the title whatever else is set. Pieces are joined by one space, so
        // an empty name gives " 5%" where a missing name gives "5%".
        TitleInputs in;
        const char* title;
    };
    const Case cases[] = {
        {"both settings", {false, true, true, 35, sonos::parse_transport_state("PLAYING"), "Kitchen"}, "Kitchen 35%"},
        {"name only", {false, true, false, 35, sonos::parse_transport_state("PLAYING"), "Kitchen"}, "Kitchen"},
        {"volume only", {false, false, true, 35, sonos::parse_transport_state("PLAYING"), "Kitchen"}, "35%"},
        {"unknown state hides everything",
         {true, true, true, 35, sonos::parse_transport_state("UNKNOWN"), "Kitchen"},
         ""},
        {"no active target", {false, true, true, 35, sonos::parse_transport_state("STOPPED"), std::nullopt}, "35%"},
        {"volume unknown", {true, true, true, -1, sonos::parse_transport_state("STOPPED"), "Kitchen"}, "Kitchen"},
        {"recent change shows volume",
         {true, false, false, 40, sonos::parse_transport_state("STOPPED"), "Kitchen"},
         "40%"},
        {"nothing on", {false, false, false, 40, sonos::parse_transport_state("PLAYING"), "Kitchen"}, ""},
        {"volume zero", {false, false, true, 0, sonos::parse_transport_state("PLAYING"), std::nullopt}, "0%"},
        {"empty name is still a piece", {false, true, true, 5, sonos::parse_transport_state("PLAYING"), ""}, " 5%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compose_title(c.in), c.title);
    }
}

}  // namespace
}  // namespace trellin::app
