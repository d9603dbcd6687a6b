// Group Rooms against the simulated household: joining, leaving, a leader
// that leaves, All Rooms, Ungroup, a refused join and a click from a menu
// that no longer shows the grouping.
#include "app/core_fixture.h"

#include <gmock/gmock.h>

namespace trellin::app::testing_core {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using Groups = std::vector<std::vector<std::string>>;

class GroupRoomsTest : public CoreTest {
protected:
    void start_with(const std::string& target_id) {
        start_household();
        write_settings(R"({"default_target_id": ")" + target_id + R"("})");
        start_app();
    }

    // Chooses a Group Rooms entry and waits until the program is done with
    // it; its waits for the new grouping run on the manual clock. The view
    // may follow a moment later (a target that moves is switched after the
    // list is stored), so what the menu shows is awaited too.
    void group(const std::string& id, const platform::Menu* menu = nullptr) {
        const std::size_t done = log_.count("[group] done");
        if (menu) {
            ASSERT_TRUE(find_entry(*menu, id)) << id;
            shell_.choose(id);
        } else {
            choose(id);
        }
        ASSERT_TRUE(test::eventually(
            [&] {
                if (log_.count("[group] done") > done) return true;
                if (clock_.sleepers() > 1) clock_.advance(50ms);
                return false;
            },
            20s))
            << id;
        drain();
    }

    std::vector<std::string> checked_rooms() {
        std::vector<std::string> out;
        auto menu = open_menu();
        const auto* rooms = find_submenu(menu, "Group Rooms");
        if (!rooms) return {"(no Group Rooms)"};
        for (const auto& entry : rooms->children)
            if (entry.kind == platform::MenuEntry::Kind::checkbox && entry.checked) out.push_back(entry.title);
        return out;
    }

    std::string active_target() {
        auto menu = open_menu();
        for (const char* title : {"Groups", "Speakers"}) {
            const auto* sub = find_submenu(menu, title);
            if (!sub) continue;
            for (const auto& entry : sub->children)
                if (entry.checked) return entry.id;
        }
        return "";
    }
};

TEST_F(GroupRoomsTest, TheMenuShowsWhoPlaysWithTheTarget) {
    start_with(group_id(kKitchen));
    auto menu = open_menu();
    std::vector<std::string> order = titles(menu);
    auto at = [&](const char* t) { return std::ranges::find(order, t) - order.begin(); };
    EXPECT_EQ(at("Group Rooms"), at("Speakers") + 1);
    const auto* rooms = find_submenu(menu, "Group Rooms");
    ASSERT_TRUE(rooms);
    EXPECT_TRUE(rooms->enabled);
    EXPECT_THAT(titles(rooms->children), ElementsAre("Bath", "Den", "Kitchen", "Office", "", "All Rooms", "Ungroup"));
    EXPECT_TRUE(test::eventually([&] {
        return checked_rooms() == std::vector<std::string>{"Bath", "Den", "Kitchen"};
    })) << ::testing::PrintToString(checked_rooms());
    EXPECT_TRUE(find_entry(menu, std::string("group_leave:") + kDen));
    EXPECT_TRUE(find_entry(menu, std::string("group_join:") + kOffice));
}

TEST_F(GroupRoomsTest, DisabledWithoutATarget) {
    start_household();
    start_app();
    auto menu = open_menu();
    const auto* rooms = find_submenu(menu, "Group Rooms");
    ASSERT_TRUE(rooms);
    EXPECT_FALSE(rooms->enabled);
}

// A lone speaker that a room joins leads the new group, which becomes the
// target; the saved choice stays what the user chose.
TEST_F(GroupRoomsTest, JoiningALoneSpeakerMakesItLeadTheGroup) {
    start_with(speaker_id(kOffice));
    group(std::string("group_join:") + kDen);
    EXPECT_THAT(home_->groups(), UnorderedElementsAre(std::vector<std::string>{kKitchen, kBath},
                                                      std::vector<std::string>{kOffice, kDen}));
    EXPECT_TRUE(test::eventually([&] { return active_target() == "target:" + group_id(kOffice); })) << active_target();
    EXPECT_TRUE(test::eventually([&] {
        return checked_rooms() == std::vector<std::string>{"Den", "Office"};
    })) << ::testing::PrintToString(checked_rooms());
    EXPECT_EQ(saved_settings()->default_target_id, speaker_id(kOffice));

    group(std::string("group_leave:") + kDen);
    EXPECT_THAT(home_->groups(),
                UnorderedElementsAre(std::vector<std::string>{kKitchen, kBath}, std::vector<std::string>{kOffice},
                                     std::vector<std::string>{kDen}));
    EXPECT_TRUE(test::eventually([&] { return checked_rooms() == std::vector<std::string>{"Office"}; }))
        << ::testing::PrintToString(checked_rooms());
}

// The leader leaves: the speakers hand the group to the next member, and
// the target follows the room the user was controlling.
TEST_F(GroupRoomsTest, TheLeaderLeavingHandsTheGroupOn) {
    start_with(group_id(kKitchen));
    home_->set_transport_state("Kitchen", "PLAYING");
    group(std::string("group_leave:") + kKitchen);
    EXPECT_THAT(home_->groups(),
                UnorderedElementsAre(std::vector<std::string>{kDen, kBath}, std::vector<std::string>{kKitchen},
                                     std::vector<std::string>{kOffice}));
    EXPECT_EQ(home_->transport_state("Den"), "PLAYING") << "the group plays on under Den";
    EXPECT_EQ(home_->transport_state("Kitchen"), "STOPPED");
    EXPECT_TRUE(test::eventually([&] { return active_target() == "target:" + speaker_id(kKitchen); }))
        << active_target();
}

TEST_F(GroupRoomsTest, AllRoomsThenUngroup) {
    start_with(speaker_id(kOffice));
    group("group_all");
    ASSERT_EQ(home_->groups().size(), 1u);
    EXPECT_EQ(home_->groups().front().front(), kOffice);
    EXPECT_TRUE(test::eventually([&] { return active_target() == "target:" + group_id(kOffice); })) << active_target();
    EXPECT_TRUE(test::eventually([&] {
        return checked_rooms() == std::vector<std::string>{"Bath", "Den", "Kitchen", "Office"};
    })) << ::testing::PrintToString(checked_rooms());

    group("ungroup");
    EXPECT_EQ(home_->groups().size(), 4u);
    EXPECT_TRUE(test::eventually([&] { return checked_rooms() == std::vector<std::string>{"Office"}; }))
        << ::testing::PrintToString(checked_rooms());
}

// Each room is changed on its own: one refusal is logged with its fault and
// the others join all the same.
TEST_F(GroupRoomsTest, ARefusedJoinLeavesTheOthersJoined) {
    start_with(group_id(kKitchen));
    home_->regroup({{kKitchen}, {kDen}, {kBath}, {kOffice}});
    ASSERT_TRUE(test::eventually([&] { return checked_rooms() == std::vector<std::string>{"Kitchen"}; }));
    home_->fail_next("Den", "SetAVTransportURI", 1, 800);
    group("group_all");
    EXPECT_THAT(home_->groups(), UnorderedElementsAre(std::vector<std::string>{kKitchen, kBath, kOffice},
                                                      std::vector<std::string>{kDen}));
    EXPECT_TRUE(log_.contains("[group] Den could not join Kitchen: "));
    EXPECT_TRUE(log_.contains("800"));
}

// The menu was opened before another app grouped the rooms: a click does
// what its entry said, and nothing when that is done already.
TEST_F(GroupRoomsTest, AClickFromAStaleMenuDoesWhatItSaid) {
    start_with(speaker_id(kOffice));
    const platform::Menu stale = open_menu();
    const std::size_t changes = log_.count("Topology changed, updating targets");
    home_->regroup({{kOffice, kDen}, {kKitchen, kBath}});
    ASSERT_TRUE(test::eventually([&] { return log_.count("Topology changed, updating targets") > changes; }));
    const std::size_t joins = home_->count("Den", "SetAVTransportURI");
    group(std::string("group_join:") + kDen, &stale);
    EXPECT_EQ(home_->count("Den", "SetAVTransportURI"), joins) << "Den plays with Office already";
    EXPECT_THAT(home_->groups(), UnorderedElementsAre(std::vector<std::string>{kOffice, kDen},
                                                      std::vector<std::string>{kKitchen, kBath}));
}

}  // namespace
}  // namespace trellin::app::testing_core
