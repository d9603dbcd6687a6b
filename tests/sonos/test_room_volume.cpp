// One room's volume and mute inside a group, against the simulated household
// (private network namespace): each member's own RenderingControl, its own
// events, and the group's volume following.
#include "sim/household.h"
#include "sonos/event_sink.h"
#include "sonos/gena.h"
#include "sonos/playback.h"
#include "sonos/soap.h"
#include "support/eventually.h"
#include "support/run_async.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace trellin::sonos {
namespace {

using namespace std::chrono_literals;

template <class T>
Result<T> run(boost::asio::awaitable<Result<T>> task) {
    // An awaitable can be moved but not copied, so the task is handed on with std::move.
    return test::run_async(std::move(task));
}

class RoomVolume : public ::testing::Test {
protected:
    void SetUp() override {
        home_.start();
        // The three rooms join one group, so there is a group volume for get_volume to read. The
        // starting levels 10, 30 and 50 differ, which shows up a change that lands on the wrong
        // room.
        home_.regroup({{"Room 01", "Room 02", "Room 03"}});
        for (auto [room, volume] : {std::pair{"Room 01", 10}, std::pair{"Room 02", 30}, std::pair{"Room 03", 50}})
            home_.set_volume(room, volume);
    }
    std::string ip(const char* room) { return home_.ip_of(room); }

    sim::Household home_{sim::make_household(3)};
    HttpClient http_{kSoapClientOptions};
};

TEST_F(RoomVolume, OneMemberChangesAndTheGroupFollows) {
    ASSERT_TRUE(run(set_speaker_volume(http_, ip("Room 02"), 35)));
    ASSERT_TRUE(run(set_speaker_mute(http_, ip("Room 03"), true)));
    EXPECT_EQ(home_.volume("Room 01"), 10);
    EXPECT_EQ(home_.volume("Room 02"), 35);
    EXPECT_EQ(home_.volume("Room 03"), 50);
    EXPECT_EQ(run(get_speaker_volume(http_, ip("Room 02"))), 35);
    EXPECT_EQ(run(get_mute(http_, ip("Room 03"))), true);
    EXPECT_EQ(run(get_mute(http_, ip("Room 01"))), false);
    // get_volume reads the group, not the speaker asked: (10 + 35 + 50) / 3 = 31.67, rounded to
    // 32. Room 03 is muted by now and its 50 still counts.
    EXPECT_EQ(run(get_volume(http_, ip("Room 01"))), 32) << "the rounded mean of 10, 35 and 50";
}

TEST_F(RoomVolume, EachMembersEventsTellItsOwnVolumeAndMute) {
    test::RenderingEventSink events;
    std::map<std::string, std::string> sid_of;
    for (const char* room : {"Room 01", "Room 02", "Room 03"}) {
        auto sub =
            run(gena_subscribe(http_, ip(room), kRenderingControlEvents, events.port(), "/event", 1800s, 2000ms));
        ASSERT_TRUE(sub) << sub.error().message;
        sid_of[room] = sub->sid;
    }
    // Before a sid's first event there is nothing to return; an empty RenderingChange stands in,
    // so the polling conditions below can read a field at once.
    auto last = [&](const char* room) { return events.last(sid_of[room]).value_or(RenderingChange{}); };
    ASSERT_TRUE(test::eventually([&] { return last("Room 03").volume == 50; }));
    EXPECT_EQ(last("Room 01").volume, 10);
    EXPECT_EQ(last("Room 02").volume, 30);

    ASSERT_TRUE(run(set_speaker_mute(http_, ip("Room 03"), true)));
    ASSERT_TRUE(test::eventually([&] { return last("Room 03").muted == true; }));
    home_.set_volume("Room 02", 44);  // another app
    ASSERT_TRUE(test::eventually([&] { return last("Room 02").volume == 44; }));
    // The whole struct is compared, so neither Room 03's mute nor Room 02's 44 may show up under
    // Room 01's sid.
    EXPECT_EQ(last("Room 01"), (RenderingChange{.volume = 10, .muted = false})) << "untouched";
    // sid_of is searched from sid back to room, to find whose subscription an event belongs to;
    // the sender must then be that room's own address, not the coordinator's.
    for (const auto& heard : events.heard()) {
        for (const auto& [room, sid] : sid_of)
            if (heard.sid == sid) {
                EXPECT_EQ(heard.sender, ip(room.c_str())) << "from the member itself";
            }
    }
}

}  // namespace
}  // namespace trellin::sonos
