// Menu actions, scroll steps, media keys, time and the poll loop all at once
// against the simulated household. Meant for ThreadSanitizer as much as for
// the plain build: it checks that nothing races, deadlocks or crashes, and
// that the program still answers afterwards.
#include "core_fixture.h"

#include <gmock/gmock.h>

#include <atomic>
#include <random>

namespace trellin::app::testing_core {
namespace {

using platform::RemoteCommand;

TEST_F(CoreTest, EverythingAtOnce) {
    start_household();
    write_settings(R"({"default_target_id": "group:RINCON_KITCHEN0001400", "show_volume": true})");
    start_app();

    const std::vector<std::string> ids = {
        "vol:up",
        "vol:down",
        "vol:50",
        "mute",
        "toggle_play_pause",
        "show_volume",
        "show_speaker_name",
        "invert_scroll",
        "media_keys",
        "launch_at_login",
        "favorite:FV:2/1",
        "favorite:FV:2/2",
        "shuffle_favorite",
        "about",
        "target:" + group_id(kKitchen),
        "target:" + speaker_id(kDen),
        "target:" + speaker_id(kOffice),
        "refresh",
    };
    const RemoteCommand commands[] = {RemoteCommand::play, RemoteCommand::pause, RemoteCommand::toggle_play_pause,
                                      RemoteCommand::next_track, RemoteCommand::previous_track};

    std::atomic<bool> stop{false};
    std::vector<std::thread> users;
    users.emplace_back([&] {  // the menu
        std::mt19937 random(1);
        while (!stop) {
            shell_.open_menu();
            shell_.choose(ids[random() % ids.size()]);
        }
    });
    users.emplace_back([&] {  // the wheel
        std::mt19937 random(2);
        const double deltas[] = {-5.0, 5.0, -2.5, 2.5, -12.0};
        while (!stop) shell_.scroll(deltas[random() % 5]);
    });
    users.emplace_back([&] {  // the keyboard
        std::mt19937 random(3);
        while (!stop) shell_.press(commands[random() % 5]);
    });
    users.emplace_back([&] {  // time
        while (!stop) {
            clock_.advance(100ms);
            std::this_thread::sleep_for(2ms);
        }
    });
    users.emplace_back([&] {  // the household, changed from elsewhere
        std::mt19937 random(4);
        while (!stop) {
            home_->set_transport_state("Office", random() % 2 ? "PLAYING" : "PAUSED_PLAYBACK");
            if (random() % 8 == 0) home_->regroup({{"Kitchen", "Den"}, {"Office", "Bath"}});
            if (random() % 8 == 0) home_->regroup({{"Kitchen", "Den", "Bath"}});
            std::this_thread::sleep_for(20ms);
        }
    });

    std::this_thread::sleep_for(3s);
    stop = true;
    for (auto& user : users) user.join();

    // Still answering: the menu builds, a choice is carried out.
    EXPECT_FALSE(shell_.open_menu().empty());
    std::size_t events = log_.count("[menu] event id=");
    choose("about");
    EXPECT_TRUE(test::eventually([&] { return log_.count("[menu] event id=") > events; }));
    EXPECT_FALSE(log_.contains("task ended abnormally"));
    EXPECT_GT(home_->count("Kitchen", "GetTransportInfo") + home_->count("Den", "GetTransportInfo"), 0u);
}

}  // namespace
}  // namespace trellin::app::testing_core
