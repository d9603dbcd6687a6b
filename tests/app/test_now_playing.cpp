#include "app/now_playing.h"

#include <gtest/gtest.h>

namespace trellin::app {
namespace {

using platform::PlaybackState;

TEST(NowPlayingFor, StateMapping) {
    struct Case {
        const char* state;
        PlaybackState playback;
        double rate;
    };
    for (const Case& c : {Case{"PLAYING", PlaybackState::playing, 1.0},
                          Case{"PAUSED_PLAYBACK", PlaybackState::paused, 0.0},
                          Case{"STOPPED", PlaybackState::unknown, 0.0},
                          Case{"UNKNOWN", PlaybackState::unknown, 0.0},
                          Case{"TRANSITIONING", PlaybackState::unknown, 0.0},
                          Case{"PLAYING ", PlaybackState::unknown, 0.0}}) {
        SCOPED_TRACE(c.state);
        auto info = now_playing_for(sonos::parse_transport_state(c.state));
        EXPECT_EQ(info.state, c.playback);
        EXPECT_EQ(info.rate, c.rate);
        EXPECT_EQ(info.title, "Sonos");
    }
}

}  // namespace
}  // namespace trellin::app
