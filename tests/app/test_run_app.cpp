// The whole core on the headless shell against the simulated household.
#include "core_fixture.h"

#include "app/view/menu_builder.h"

#include <gmock/gmock.h>

namespace trellin::app::testing_core {
namespace {

using platform::NowPlaying;
using platform::PlaybackState;
using platform::RemoteCommand;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The Now Playing entry's basics: state, title, rate.
std::optional<std::tuple<PlaybackState, std::string, double>> basics(const std::optional<NowPlaying>& info) {
    // An empty optional stays empty, so a comparison made before anything is published is simply
    // false and can be retried. The volume is left out because the published value carries it as
    // well, and it would differ from an expected value written with three fields.
    if (!info) return std::nullopt;
    return std::make_tuple(info->state, info->title, info->rate);
}

// Checks two moments of one start: the view drawn before any player has answered, held open by the
// delayed answers, and the view once the search has ended. No target is stored, so the second must
// list the household without reading any room's state.
TEST_F(CoreTest, FirstStartWithoutSettings) {
    start_household();
    // Nothing answers for a second: what shows before any answer.
    home_->set_ssdp_answer_delay(1000ms, 0ms);
    start_app(/*wait_for_discovery=*/false);
    drain();  // the view pushed at start

    // Before discovery ends: the no-connection look, no title, About shown.
    EXPECT_EQ(shell_.image(), image_of(TrayImage::no_connection));
    EXPECT_EQ(shell_.title(), "");
    EXPECT_TRUE(shell_.window_shown());
    EXPECT_EQ(shell_.now_playing(), (NowPlaying{PlaybackState::unknown, "Sonos", 0.0}));
    // With no players known, the menu has no playback, volume or speaker entries at all, just the
    // notice, Refresh and Quit.
    EXPECT_THAT(titles(open_menu()), ElementsAre("No speakers found", "", "Refresh", "Quit"));
    // The start-up hook's fixed order.
    EXPECT_THAT(shell_.calls(), ::testing::IsSupersetOf({"run", "create_status_item main", "set_scroll_handler main",
                                                         "register_remote_command play", "publish_now_playing",
                                                         "set_status_handlers main"}));
    // The position of a call that was not made is calls.size(), so a missing call on the left of a
    // comparison fails it. A missing one on the right would pass, which is why the check above
    // first proves that those right-hand calls were made.
    auto calls = shell_.calls();
    auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_LT(at("create_status_item main"), at("set_scroll_handler main"));
    EXPECT_LT(at("set_scroll_handler main"), at("register_remote_command play"));
    EXPECT_LT(at("register_remote_command previous_track"), at("set_status_handlers main"));

    wait_for_discovery();
    EXPECT_TRUE(log_.contains("Found 4 devices"));
    EXPECT_EQ(shell_.image(), image_of(TrayImage::speaker));
    EXPECT_EQ(shell_.title(), "");
    auto menu = open_menu();
    // Players are known but none is chosen: the entry that would control playback is there, but
    // disabled.
    EXPECT_THAT(titles(menu), ::testing::Contains("Select a speaker"));
    EXPECT_FALSE(find_entry(menu, "toggle_play_pause")->enabled);
    EXPECT_THAT(titles(find_submenu(menu, "Speakers")->children), ElementsAre("Bath", "Den", "Kitchen", "Office"));
    // Office plays alone, so it is listed as a speaker and not as a group. The speakers are sorted
    // by name, while a group's title begins with its coordinator.
    EXPECT_THAT(titles(find_submenu(menu, "Groups")->children), ElementsAre("Kitchen + Den + Bath"));
    // Without an active target nothing is read from the speakers, and
    // nothing is written.
    for (const auto& request : received()) {
        // The match is case-sensitive: "GET" accepts plain HTTP fetches but not a control action
        // such as GetVolume. GetZoneGroupState is the one action let through.
        EXPECT_THAT(request, ::testing::AnyOf(HasSubstr("GET"), HasSubstr("GetZoneGroupState")));
    }
    EXPECT_FALSE(fs::exists(settings_dir_ / "config.json"));
    EXPECT_EQ(log_.count("Init failed"), 0u);
}

// With nothing remembered, the rooms show once the first player has told
// its grouping, while the search window is still open; the saved target is
// resolved and read when the search ends.
TEST_F(CoreTest, FirstStartShowsTheRoomsBeforeTheSearchEnds) {
    start_household();
    home_->set_ssdp_answer_delay(0ms, 1000ms);  // as real players spread theirs
    // The stored id has no "speaker:" prefix, so it must be resolved against the discovered
    // players before it can be read.
    write_settings(R"({"default_target_id": "RINCON_OFFICE000001400"})");
    start_app(/*wait_for_discovery=*/false);
    // Opens a fresh menu on each call, and gives an empty list while there is no Speakers submenu,
    // so it can be polled from the very start.
    auto speakers = [&] {
        auto menu = open_menu();
        auto* submenu = find_submenu(menu, "Speakers");
        return submenu ? titles(submenu->children) : std::vector<std::string>{};
    };
    // The list is stored before its log line is written: wait for both.
    ASSERT_TRUE(test::eventually([&] { return !speakers().empty() && log_.contains("while the search goes on"); }));
    // "Found " is logged at the end of a search. Its absence here proves that the rooms below come
    // from the early list and not from the finished one.
    EXPECT_FALSE(log_.contains("Found ")) << "the search window is still open";
    EXPECT_THAT(speakers(), ElementsAre("Bath", "Den", "Kitchen", "Office"));
    // One line for the early list, although several players answer during the window. The same
    // count after the search shows that later answers do not log it again.
    EXPECT_EQ(log_.count("while the search goes on"), 1u);
    EXPECT_EQ(home_->count("Office", "GetTransportInfo"), 0u) << "the target is resolved at the end";

    wait_for_discovery();
    EXPECT_TRUE(log_.contains("Found 4 devices"));
    EXPECT_THAT(speakers(), ElementsAre("Bath", "Den", "Kitchen", "Office"));
    EXPECT_TRUE(find_entry(open_menu(), "target:" + speaker_id(kOffice))->checked);
    // The counterpart of the zero above: the saved target is read once the search is over, without
    // the user choosing anything.
    EXPECT_GT(home_->count("Office", "GetTransportInfo"), 0u);
    EXPECT_EQ(log_.count("while the search goes on"), 1u);
}

TEST_F(CoreTest, StartupStopsWhenTheStatusItemCannotBeCreated) {
    shell_.fail_status_item(true);
    // run_app is called directly because it is expected to return by itself. The join must come
    // before exit_status_ is read, since the thread writes it, and it would hang if the event loop
    // were entered despite the failure.
    main_ = std::thread([this] { exit_status_ = run_app(shell_, clock_, runtime_, settings_dir_); });
    main_.join();
    EXPECT_EQ(exit_status_, 101);
    // Creating the status item is the first step of the start-up hook. When it fails, the later
    // steps must not run, and neither must discovery.
    EXPECT_EQ(shell_.count("set_scroll_handler"), 0u);
    EXPECT_EQ(shell_.count("register_remote_command"), 0u);
    EXPECT_EQ(shell_.count("set_status_handlers"), 0u);
    EXPECT_FALSE(log_.contains("Starting device discovery"));
}

// This test's private network namespace with loopback down (a laptop before
// its network): a search cannot send. It comes back at the end whatever happens.
class NoNetwork {
public:
    // A constructor cannot end the test, so the outcome of the command is kept for the test to
    // assert through ok(). The command needs the right to change network interfaces.
    NoNetwork() { ok_ = std::system("ip link set lo down") == 0; }
    ~NoNetwork() {
        // Taking an interface down drops the routes through it, so the multicast route that the
        // search needs is put back along with the interface. Nothing is restored if it was not
        // taken down in the first place.
        if (ok_) (void)std::system("ip link set lo up && ip route replace 224.0.0.0/4 dev lo");
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

TEST_F(CoreTest, StartupSearchThatCannotSendIsAnErrorLaterOnesAWarning) {
    // Declared before the program starts and destroyed when the test body ends, also when a failed
    // ASSERT leaves the body early. Loopback is therefore back for the tests that follow.
    NoNetwork no_network;
    ASSERT_TRUE(no_network.ok());
    start_app(/*wait_for_discovery=*/false);
    // Both sleeps must be registered before the clock moves. A sleep begun after the advance would
    // count from the later time and not end with it.
    settle(2);  // the poll loop, and the back-off before the next search
    // Returns copies of the matching lines with their level and target, which a plain count does
    // not give.
    auto lines_with = [&](std::string_view text) {
        std::vector<log::Capture::Line> found;
        for (auto& line : log_.lines())
            if (line.text.find(text) != std::string::npos) found.push_back(line);
        return found;
    };
    auto init = lines_with("Init failed: ");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].level, spdlog::level::err);
    EXPECT_EQ(init[0].target, "trellin");
    // The start-up failure is reported under its own text alone, not a second time as a failed
    // search.
    EXPECT_TRUE(lines_with("Search failed").empty());

    // The 5 s back-off ends and the search is tried again, still without a network. Two sleeps are
    // expected afterwards: the poll loop and the next back-off.
    advance(5s, 2);  // the back-off search fails too
    auto later = lines_with("Search failed: ");
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].level, spdlog::level::warn);
    // The count of start-up errors stays at one, so the later failure was reported as a warning
    // and not as both.
    EXPECT_EQ(lines_with("Init failed").size(), 1u);
}

TEST_F(CoreTest, PlayersThatRefuseControlGiveAdviceUntilRefresh) {
    auto setup = home_setup();
    // The players still answer the search but refuse to be controlled, which is a different case
    // from finding nobody.
    for (auto& player : setup.players) player.upnp_enabled = false;
    start_household(setup);
    start_app(/*wait_for_discovery=*/false);
    end_search();
    settle(2);  // the poll loop, and the back-off before the next search: nothing usable was found

    EXPECT_TRUE(log_.contains("No speakers found; searching again in 5 s"));
    EXPECT_TRUE(
        log_.contains("4 speakers refuse control: turn on UPnP in the Sonos app "
                      "(Account > Privacy & Security > UPnP)"));
    // The advice takes the place that "No speakers found" has in an empty household. The players
    // are not listed, since none of them can be used.
    EXPECT_THAT(titles(open_menu()), ElementsAre(kUpnpOffAdvice, "", "Refresh", "Quit"));

    // The players are switched before Refresh is chosen, so the search it starts already finds
    // them willing. The back-off timer is not advanced, so what follows comes from Refresh.
    for (const char* player : {kKitchen, kDen, kBath, kOffice}) home_->set_upnp_enabled(player, true);
    choose("refresh");
    end_search();
    ASSERT_TRUE(test::eventually([&] { return log_.count("Found 4 devices") == 1; }, 20s));
    ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::speaker); }));
    auto menu = open_menu();
    EXPECT_THAT(titles(menu), ::testing::Contains("Select a speaker"));
    EXPECT_THAT(titles(find_submenu(menu, "Speakers")->children), ElementsAre("Bath", "Den", "Kitchen", "Office"));
    // Still the one line from the first search: the second found four usable players and had no
    // refusal to report.
    EXPECT_EQ(log_.count("speakers refuse control"), 1u);
}

// Goes from a group to one of its members and then to a group that no longer exists, checking each
// time which player is asked, which events are taken and dropped, and what is saved. The steps
// build on each other, so their order matters.
TEST_F(CoreTest, ChoosingAGroupThenASpeakerReadsTheRightAddressesAndSavesTheChoice) {
    start_household();
    // Set before the start, so that the first reading of the group already finds it playing.
    home_->set_transport_state("Kitchen", "PLAYING");
    start_app();
    // The lists below are exact, so the requests made by discovery must be out of the way before
    // the choice.
    home_->clear_requests();

    // Sixteen requests follow: ten for the group as a target, then volume and mute for each of
    // three rooms, 10 + 3 * 2. Kitchen is asked GetMute twice, once for the group and once as a
    // room.
    select(group_id(kKitchen));
    const std::string kitchen = ip("Kitchen");
    const std::string den = ip("Den");
    const std::string bath = ip("Bath");
    // Then each room's own volume and mute.
    EXPECT_THAT(received_actions(),
                ElementsAre(kitchen + " Browse", kitchen + " GetTransportInfo", kitchen + " GetGroupVolume",
                            kitchen + " GetMute", kitchen + " GetPositionInfo", kitchen + " GetMediaInfo",
                            kitchen + " GetCurrentTransportActions", kitchen + " GetRemainingSleepTimerDuration",
                            kitchen + " GetTransportSettings", kitchen + " GetCrossfadeMode", kitchen + " GetVolume",
                            kitchen + " GetMute", den + " GetVolume", den + " GetMute", bath + " GetVolume",
                            bath + " GetMute"));
    // A group's events: transport and group volume at the coordinator, topology at the target,
    // each room's own volume at the room.
    EXPECT_THAT(received_gena(), ElementsAre(kitchen + " SUBSCRIBE /MediaRenderer/AVTransport/Event",
                                             kitchen + " SUBSCRIBE /MediaRenderer/GroupRenderingControl/Event",
                                             kitchen + " SUBSCRIBE /MediaRenderer/RenderingControl/Event",
                                             den + " SUBSCRIBE /MediaRenderer/RenderingControl/Event",
                                             bath + " SUBSCRIBE /MediaRenderer/RenderingControl/Event",
                                             kitchen + " SUBSCRIBE /ZoneGroupTopology/Event"));
    // The id is saved with its "group:" prefix, which tells the group from the speaker that
    // coordinates it.
    EXPECT_EQ(saved_settings()->default_target_id, group_id(kKitchen));
    // The icon shows what a click would do, so a playing target has the pause icon.
    EXPECT_EQ(shell_.image(), image_of(TrayImage::pause));
    auto menu = open_menu();
    EXPECT_TRUE(find_entry(menu, "target:" + group_id(kKitchen))->checked);
    EXPECT_EQ(find_entry(menu, "toggle_play_pause")->title, "Pause");
    EXPECT_EQ(find_submenu(menu, "Volume")->title, "Volume (30%)");  // mean of 20, 30, 40
    // The shuffle entry and a separator come before the favorites themselves. The quotes and the
    // ampersand must reach the menu unescaped.
    EXPECT_THAT(titles(find_submenu(menu, "Favorites")->children),
                ElementsAre("Shuffle Favorite", "", "Road Trip", "Radio \"One\" & Co"));

    // A grouped speaker plays through its coordinator; volume and mute are its own.
    home_->clear_requests();
    select(speaker_id(kDen));
    // Ten requests and no round of the rooms this time. Den is asked three of them, Browse, volume
    // and mute; the seven about playback go to Kitchen, which coordinates it.
    EXPECT_THAT(received_actions(),
                ElementsAre(den + " Browse", kitchen + " GetTransportInfo", den + " GetVolume", den + " GetMute",
                            kitchen + " GetPositionInfo", kitchen + " GetMediaInfo",
                            kitchen + " GetCurrentTransportActions", kitchen + " GetRemainingSleepTimerDuration",
                            kitchen + " GetTransportSettings", kitchen + " GetCrossfadeMode"));
    // The group's subscriptions are dropped; a speaker's volume events come from itself.
    EXPECT_THAT(received_gena(),
                ::testing::UnorderedElementsAre(kitchen + " UNSUBSCRIBE /MediaRenderer/AVTransport/Event",
                                                kitchen + " UNSUBSCRIBE /MediaRenderer/GroupRenderingControl/Event",
                                                kitchen + " UNSUBSCRIBE /MediaRenderer/RenderingControl/Event",
                                                den + " UNSUBSCRIBE /MediaRenderer/RenderingControl/Event",
                                                bath + " UNSUBSCRIBE /MediaRenderer/RenderingControl/Event",
                                                kitchen + " UNSUBSCRIBE /ZoneGroupTopology/Event",
                                                kitchen + " SUBSCRIBE /MediaRenderer/AVTransport/Event",
                                                den + " SUBSCRIBE /MediaRenderer/RenderingControl/Event",
                                                den + " SUBSCRIBE /ZoneGroupTopology/Event"));
    // The group's six subscriptions are gone and three are new. Kitchen keeps one, for playback,
    // even though its old one was dropped and taken again; Den has its own volume and the
    // topology.
    EXPECT_EQ(home_->subscriptions("Kitchen"), 1u);
    EXPECT_EQ(home_->subscriptions("Den"), 2u);
    EXPECT_EQ(saved_settings()->default_target_id, speaker_id(kDen));
    menu = open_menu();
    // Den's own volume is 30, the same as the group's mean, so the title does not change. The
    // request list above is what shows whose volume was read.
    EXPECT_EQ(find_submenu(menu, "Volume")->title, "Volume (30%)");
    EXPECT_FALSE(find_entry(menu, "target:" + group_id(kKitchen))->checked);
    EXPECT_TRUE(find_entry(menu, "target:" + speaker_id(kDen))->checked);

    // A target that vanished after the menu was built changes nothing.
    open_menu();
    home_->regroup({{"Kitchen"}, {"Den"}, {"Bath"}, {"Office"}});
    for (int i = 0; i < 6; ++i) poll();
    // The program must have replaced its targets before the old entry is clicked, or the click
    // would still find its group.
    ASSERT_EQ(log_.count("Topology changed, updating targets"), 1u);
    home_->clear_requests();
    // shell_.choose acts on the menu opened before the regrouping, so the click carries the id of
    // a group that has since gone.
    ASSERT_TRUE(shell_.choose("target:" + group_id(kKitchen)));
    // The third target event of this test, after the group and Den. Waiting for it, and then for
    // the work it starts, keeps the empty request list below from being checked too early.
    ASSERT_TRUE(test::eventually([&] { return log_.count("[menu] event id=target:") == 3; }));
    drain();
    EXPECT_TRUE(received().empty());
    // A click on a vanished target must not overwrite the saved choice either.
    EXPECT_EQ(saved_settings()->default_target_id, speaker_id(kDen));
    EXPECT_TRUE(find_entry(open_menu(), "target:" + speaker_id(kDen))->checked);
}

TEST_F(CoreTest, StoredIdWithoutPrefixIsResolvedAndReadAtStart) {
    start_household();
    home_->set_transport_state("Office", "PAUSED_PLAYBACK");
    write_settings(R"({"default_target_id": "RINCON_OFFICE000001400", "show_speaker_name": true})");
    start_app();

    const std::string office = ip("Office");
    // Discovery has asked its own questions by now, so only the last ten requests are compared.
    // They are the first full reading of the restored target, in the same order as after a choice
    // from the menu.
    auto requests = received_actions();
    EXPECT_THAT(std::vector<std::string>(requests.end() - 10, requests.end()),
                ElementsAre(office + " Browse", office + " GetTransportInfo", office + " GetVolume",
                            office + " GetMute", office + " GetPositionInfo", office + " GetMediaInfo",
                            office + " GetCurrentTransportActions", office + " GetRemainingSleepTimerDuration",
                            office + " GetTransportSettings", office + " GetCrossfadeMode"));
    EXPECT_EQ(shell_.image(), image_of(TrayImage::play));
    EXPECT_EQ(shell_.title(), "Office");
    // Now Playing can be published after the icon is drawn, so it is waited for and not read once.
    EXPECT_TRUE(test::eventually([&] {
        return basics(shell_.now_playing()) == basics(NowPlaying{PlaybackState::paused, "Sonos", 0.0});
    }));
    EXPECT_TRUE(find_entry(open_menu(), "target:" + speaker_id(kOffice))->checked);
    // The file keeps what the user chose.
    EXPECT_EQ(saved_settings()->default_target_id, "RINCON_OFFICE000001400");
}

TEST_F(CoreTest, StoredTargetThatNoLongerExistsIsCleared) {
    start_household();
    write_settings(R"({"default_target_id": "speaker:RINCON_GONE"})");
    start_app();
    // The stored id matches no player, so the program starts as if nothing had been chosen: the
    // same icon and the same prompt as a first start once its search has ended.
    EXPECT_EQ(shell_.image(), image_of(TrayImage::speaker));
    EXPECT_THAT(titles(open_menu()), ::testing::Contains("Select a speaker"));
}

// Sends play and pause by every route the shell offers, one after another on the same player. Each
// part starts from the state the last one left, so steps cannot be moved or dropped alone.
TEST_F(CoreTest, PlayPauseFromClickMenuAndMediaKeys) {
    start_household();
    home_->set_events_enabled(false);  // what the program does itself, without the household's events
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
    start_app();
    ASSERT_EQ(shell_.image(), image_of(TrayImage::play));

    // Left click: Play, the icon and Now Playing follow at once, a burst starts.
    shell_.left_click();
    // The poll clock has not been moved, so a changed icon can only come from the click itself and
    // not from a later reading.
    ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::pause); }));
    EXPECT_EQ(home_->transport_state("Office"), "PLAYING");
    EXPECT_TRUE(test::eventually([&] {
        return basics(shell_.now_playing()) == basics(NowPlaying{PlaybackState::playing, "Sonos", 1.0});
    }));
    // The left click goes through the same event as the menu entry, so both share one path.
    EXPECT_TRUE(log_.contains("[menu] event id=toggle_play_pause"));
    poll();  // the 5 s sleep that was running; from now on 1.5 s
    // After the wait under way ends, the next one is the shorter burst interval. The poll loop is
    // the sleeper with the nearest deadline here.
    EXPECT_EQ(*clock_.next_deadline() - clock_.now(), Clock::duration(1500ms));

    choose("toggle_play_pause");
    ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::play); }));
    EXPECT_EQ(home_->transport_state("Office"), "PAUSED_PLAYBACK");
    EXPECT_TRUE(
        test::eventually([&] { return shell_.now_playing() && shell_.now_playing()->state == PlaybackState::paused; }));

    struct Press {
        RemoteCommand command;
        const char* state;
        TrayImage image;
    };
    // The player is paused when the loop starts, so the toggle plays, pause pauses and play plays
    // again. Each row changes the state, which means that no wait can be met by the icon of the
    // row before.
    for (const Press& p : {Press{RemoteCommand::toggle_play_pause, "PLAYING", TrayImage::pause},
                           Press{RemoteCommand::pause, "PAUSED_PLAYBACK", TrayImage::play},
                           Press{RemoteCommand::play, "PLAYING", TrayImage::pause}}) {
        // Success says that the command was accepted. Its effect on the player and the icon comes
        // later and is waited for.
        EXPECT_EQ(shell_.press(p.command), platform::CommandStatus::success);
        ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(p.image); })) << p.state;
        EXPECT_EQ(home_->transport_state("Office"), p.state);
    }
    // The icon is drawn on the main thread while the worker goes on to
    // publish Now Playing: count from the last press's own publication.
    ASSERT_TRUE(test::eventually(
        [&] { return shell_.now_playing() && shell_.now_playing()->state == PlaybackState::playing; }));
    std::size_t published = shell_.count("publish_now_playing");
    // Changing track leaves the player playing and events are off, so neither command has a new
    // state to publish.
    shell_.press(RemoteCommand::next_track);
    shell_.press(RemoteCommand::previous_track);
    ASSERT_TRUE(test::eventually(
        [&] { return home_->count("Office", "Previous") == 1 && home_->count("Office", "Next") == 1; }));
    EXPECT_EQ(shell_.count("publish_now_playing"), published);

    // Media keys off: the shell is told (so that it may give the keys up),
    // still success for the desktop, nothing sent.
    EXPECT_EQ(shell_.count("set_remote_commands_enabled"), 1u);
    EXPECT_EQ(shell_.count("set_remote_commands_enabled on"), 1u);
    choose("media_keys");
    ASSERT_TRUE(test::eventually([&] { return !find_entry(open_menu(), "media_keys")->checked; }));
    EXPECT_EQ(shell_.count("set_remote_commands_enabled off"), 1u);
    // Taken after the keys are known to be off, so it includes the plays sent earlier in the test
    // and any further one would show.
    std::size_t plays = home_->count("Office", "Play");
    EXPECT_EQ(shell_.press(RemoteCommand::pause), platform::CommandStatus::success);
    EXPECT_EQ(shell_.press(RemoteCommand::play), platform::CommandStatus::success);
    EXPECT_EQ(home_->count("Office", "Play"), plays);
    // The two are the pause chosen from the menu and the pause key in the loop. The one pressed
    // just now adds nothing.
    EXPECT_EQ(home_->count("Office", "Pause"), 2u);

    // Nothing loaded (701): not an error, the state stays.
    home_->set_transport_state("Office", "PAUSED_PLAYBACK");
    // With events off, the program learns of the paused state by polling. Without this it would
    // still believe the player is playing, and the toggle would send Pause instead of the Play
    // that is set to fail.
    poll();
    ASSERT_EQ(shell_.image(), image_of(TrayImage::play));
    home_->fail_next("Office", "Play", 1, 701);
    choose("toggle_play_pause");
    ASSERT_TRUE(test::eventually([&] { return log_.contains("Cannot resume: no media loaded (UPnP 701)"); }));
    EXPECT_FALSE(log_.contains("Menu event error"));
    EXPECT_EQ(shell_.image(), image_of(TrayImage::play));
}

TEST_F(CoreTest, VolumeStepsPresetsAndClamping) {
    start_household();
    write_settings(R"({"default_target_id": "group:RINCON_KITCHEN0001400"})");
    start_app();

    // A change of the group's volume leaves its rooms at one value: the first step takes 20, 30
    // and 40 to 35 in each room.
    auto all_at = [&](int volume) {
        return home_->volume("Kitchen") == volume && home_->volume("Den") == volume && home_->volume("Bath") == volume;
    };
    // The log carries the volume asked for before it is limited; the speakers and the view carry
    // the limited one. Up from 100 asks for 105 and stays at 100, down from 0 asks for -5 and
    // stays at 0.
    struct Step {
        const char* id;
        int requested;
        int volume;
    };
    // From the group volume 30.
    for (const Step& s :
         {Step{"vol:up", 35, 35}, Step{"vol:100", 100, 100}, Step{"vol:up", 105, 100}, Step{"vol:10", 10, 10},
          Step{"vol:down", 5, 5}, Step{"vol:down", 0, 0}, Step{"vol:down", -5, 0}}) {
        SCOPED_TRACE(s.id);
        std::string line = "[volume] changing to " + std::to_string(s.requested);
        // Counted first because the search is by substring: "changing to 10" is also found in the
        // lines for 100 and 105 from the steps before.
        std::size_t before = log_.count(line);
        choose(s.id);
        ASSERT_TRUE(test::eventually([&] { return log_.count(line) > before; }));
        ASSERT_TRUE(test::eventually([&] {
            return all_at(s.volume) &&
                   find_submenu(open_menu(), "Volume")->title == "Volume (" + std::to_string(s.volume) + "%)";
        }));
        // The title shows the new volume at once although show_volume is off.
        ASSERT_TRUE(test::eventually([&] { return shell_.title() == std::to_string(s.volume) + "%"; }));
    }
    EXPECT_FALSE(log_.contains("Menu event error"));

    // The volume leaves the title once the display hold is over.
    settle(8);  // the poll loop and seven title refreshes
    // The 3 s hold ends before the 5 s poll is due, so the poll loop is the one sleep left and the
    // title is cleared by the hold's own end.
    advance(3s, 1);
    EXPECT_TRUE(test::eventually([&] { return shell_.title().empty(); }));
}

// Each volume set is a connection of its own: changes made while one is under
// way must not overtake it. They wait, and only the newest is sent after it.
TEST_F(CoreTest, VolumeChangesMadeDuringASendArriveInOrder) {
    start_household();
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
    start_app();
    // The slow answer keeps the first volume request open long enough for three more choices to be
    // made behind it.
    home_->set_delay("Office", 300ms);

    choose("vol:10");
    // The request for 10 must have reached the player first. Otherwise 10 could be replaced while
    // still waiting and the count at the end would be one.
    ASSERT_TRUE(test::eventually([&] { return home_->count("Office", "SetVolume") == 1; }));
    // 25 and 50 are each replaced while they wait, so 75 is the value left to send when the first
    // request is done.
    for (int volume : {25, 50, 75}) {
        choose("vol:" + std::to_string(volume));
        ASSERT_TRUE(test::eventually([&] { return log_.contains("[volume] changing to " + std::to_string(volume)); }));
    }
    ASSERT_TRUE(test::eventually([&] { return home_->volume("Office") == 75; }));
    EXPECT_EQ(home_->count("Office", "SetVolume"), 2u);  // 10, then 75
    EXPECT_FALSE(log_.contains("Menu event error"));
}

TEST_F(CoreTest, ScrollStepsAreDebouncedToOneRequest) {
    start_household();
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
    start_app();
    // A new subscription first reports the current values. Taking those events now keeps a report
    // of volume 20 from arriving between the notches and undoing what they show.
    wait_for_first_events("Office", {"AVTransport", "RenderingControl"});

    // One notch is 5.0 and changes the volume by 1, starting from 20. The title follows each notch
    // at once, while nothing is sent yet.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(shell_.scroll(-5.0));  // three notches up
    drain();
    auto calls = shell_.calls();
    EXPECT_THAT(calls,
                ::testing::IsSupersetOf({"set_status_title 21%", "set_status_title 22%", "set_status_title 23%"}));
    EXPECT_EQ(home_->count("Office", "SetVolume"), 0u);
    settle(4);  // the poll loop and three send tasks

    // Each notch started its own 150 ms wait. When they end, the two older ones find that a newer
    // notch has come and give up, and the last sends 23.
    advance(150ms, 2);  // one send survives, then waits 3 s for the title
    EXPECT_EQ(home_->count("Office", "SetVolume"), 1u);
    EXPECT_EQ(home_->volume("Office"), 23);
    EXPECT_TRUE(log_.contains("[scroll] setting volume to 23%"));
    advance(3s, 1);
    EXPECT_TRUE(test::eventually([&] { return shell_.title().empty(); }));

    // Inverted: the same wheel turns the volume down; half notches add up.
    choose("invert_scroll");
    ASSERT_TRUE(test::eventually([&] { return find_entry(open_menu(), "invert_scroll")->checked; }));
    // Half a notch is kept and not rounded, so nothing shows yet. The second half completes -5.0,
    // which inverted is one step down, from 23 to 22.
    shell_.scroll(-2.5);
    drain();
    EXPECT_EQ(shell_.title(), "");
    shell_.scroll(-2.5);
    // The poll loop and a single send are waiting: the first half notch started none.
    settle(2);
    advance(150ms, 2);
    EXPECT_EQ(home_->volume("Office"), 22);
}

TEST_F(CoreTest, MuteAcrossThreeMembersWithOneFailing) {
    start_household();
    write_settings(R"({"default_target_id": "group:RINCON_KITCHEN0001400"})");
    start_app();

    // Den is the middle room, so the test can tell whether a failure there stops the rooms after
    // it.
    home_->fail_next("Den", "SetMute", 1, 501);
    choose("mute");
    ASSERT_TRUE(test::eventually([&] { return log_.contains("Menu event error"); }));
    // Bath is still asked although Den refused: each room gets its request before the error is
    // reported.
    ASSERT_TRUE(test::eventually([&] { return home_->count("Bath", "SetMute") == 1; }));
    for (const auto& line : log_.lines()) {
        if (line.text.starts_with("Menu event error")) {
            EXPECT_THAT(line.text, HasSubstr("501"));
        }
    }
    // One room refused, so the group must not be shown as muted, even though other rooms took the
    // request.
    EXPECT_FALSE(find_entry(open_menu(), "mute")->checked);

    // The unchecked entry asks for mute again, not for a toggle, so a room already muted stays so.
    // The failure was set for one request, and this time Den accepts. Office is outside the group
    // and is left alone.
    choose("mute");
    ASSERT_TRUE(test::eventually([&] { return find_entry(open_menu(), "mute")->checked; }));
    EXPECT_TRUE(home_->muted("Kitchen") && home_->muted("Den") && home_->muted("Bath"));
    EXPECT_FALSE(home_->muted("Office"));
}

TEST_F(CoreTest, ContainerFavoriteThroughTheQueueWithRetries) {
    start_household();
    write_settings(R"({"default_target_id": "speaker:RINCON_DEN00000001400"})");
    start_app();
    const std::string kitchen = ip("Kitchen");
    home_->clear_requests();
    // The target is Den, but its playback belongs to Kitchen, so the failures are set there and
    // every request below is expected there.
    home_->fail_next("Kitchen", "Play", 2, 701);

    choose("favorite:FV:2/1");
    settle(2);  // the 200 ms settle wait
    // The order matters: the old queue is emptied, the container is added, and then the player is
    // pointed at its queue. Play is held back until the wait is over.
    EXPECT_THAT(received(), ElementsAre(kitchen + " RemoveAllTracksFromQueue", kitchen + " AddURIToQueue",
                                        kitchen + " SetAVTransportURI"));
    // The queue is named by the coordinator's id, not by that of Den, the speaker chosen.
    EXPECT_EQ(home_->transport_uri("Kitchen"), std::string("x-rincon-queue:") + kKitchen + "#0");
    EXPECT_THAT(home_->queue("Kitchen"), ::testing::Contains(kContainerUri));
    EXPECT_TRUE(log_.contains("[play-favorite] title=\"Road Trip\""));

    advance(200ms, 2);  // Play: 701, then a 500 ms wait
    EXPECT_TRUE(log_.contains("[play-favorite] retry 1 after 701"));
    advance(500ms, 2);
    EXPECT_TRUE(log_.contains("[play-favorite] retry 2 after 701"));
    // The third Play succeeds and no further retry wait follows, so the clock is moved without
    // waiting for a second sleep to appear.
    clock_.advance(500ms);  // third Play succeeds
    ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::pause); }));
    EXPECT_EQ(home_->count("Kitchen", "Play"), 3u);
    EXPECT_EQ(home_->transport_state("Kitchen"), "PLAYING");
    EXPECT_TRUE(test::eventually(
        [&] { return shell_.now_playing() && shell_.now_playing()->state == PlaybackState::playing; }));
    EXPECT_FALSE(log_.contains("retries exhausted"));
    for (const auto& line : log_.lines()) {
        if (line.text.starts_with("[play-favorite]")) {
            EXPECT_EQ(line.target, "trellin.sonos.favorites");
        }
    }
    settle(1);
    // The favorite took 200 ms of settling and two retries of 500 ms, 1200 ms in all, so 3.8 s of
    // the running 5 s sleep remain.
    EXPECT_EQ(*clock_.next_deadline() - clock_.now(), Clock::duration(5s - 1200ms))
        << "the running sleep is not cut short";
    poll();
    EXPECT_EQ(*clock_.next_deadline() - clock_.now(), Clock::duration(1500ms)) << "burst";
}

TEST_F(CoreTest, StreamFavoriteDirectlyAndRetriesExhausted) {
    start_household();
    write_settings(R"({"default_target_id": "group:RINCON_KITCHEN0001400"})");
    start_app();
    home_->clear_requests();
    // Four failures use up every try. A fifth Play would succeed, so the player still not playing
    // at the end shows that none was sent.
    home_->fail_next("Kitchen", "Play", 4, 701);

    choose("favorite:FV:2/2");
    settle(2);
    // (The stream's event may also bring an album art fetch.)
    EXPECT_THAT(received_actions(), ElementsAre(ip("Kitchen") + " SetAVTransportURI"));
    EXPECT_EQ(home_->transport_uri("Kitchen"), kStreamUri);
    EXPECT_TRUE(log_.contains(R"([play-favorite] title="Radio \"One\" & Co")"));
    advance(200ms, 2);
    // The first Play fails after the 200 ms wait, and each pass brings one more failure. After the
    // fourth comes a last 500 ms wait, and then the program gives up.
    for (int attempt = 1; attempt <= 3; ++attempt) advance(500ms, 2);
    clock_.advance(500ms);
    ASSERT_TRUE(
        test::eventually([&] { return log_.contains("[play-favorite] play retries exhausted, relying on poll"); }));
    EXPECT_EQ(log_.count("after 701"), 4u);
    // The icon shows playing although no Play was accepted. The program assumes success here and
    // leaves it to the polls to correct it.
    ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::pause); }));
    EXPECT_EQ(home_->count("Kitchen", "RemoveAllTracksFromQueue"), 0u);
    // The poll loop, now fast, corrects the state the speaker really has.
    settle(1);
    poll();
    poll();
    EXPECT_EQ(shell_.image(), image_of(TrayImage::play));
}

TEST_F(CoreTest, ShuffleStartsOneOfTheFavorites) {
    auto setup = home_setup();
    // With a single favorite the random choice has one outcome, so its title and its address can
    // be checked exactly.
    setup.favorites.resize(1);
    start_household(setup);
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
    start_app();
    choose("shuffle_favorite");
    settle(2);
    advance(200ms, 1);
    ASSERT_TRUE(test::eventually([&] { return home_->transport_state("Office") == "PLAYING"; }));
    // The one favorite left is a container, so shuffle must take it through the queue just as a
    // direct choice would.
    EXPECT_EQ(home_->transport_uri("Office"), std::string("x-rincon-queue:") + kOffice + "#0");
    EXPECT_TRUE(log_.contains("[play-favorite] title=\"Road Trip\""));
}

TEST_F(CoreTest, RegroupingIsNoticedAndAVanishedGroupGoesToItsRoom) {
    start_household();
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
    start_app();

    home_->regroup({{"Kitchen", "Den"}, {"Office", "Bath"}});
    for (int i = 0; i < 6; ++i) poll();  // 30 s: the first topology check
    EXPECT_EQ(log_.count("Topology changed, updating targets"), 1u);
    auto menu = open_menu();
    EXPECT_THAT(titles(find_submenu(menu, "Groups")->children), ElementsAre("Kitchen + Den", "Office + Bath"));
    // Office now coordinates a group of two, but the choice was the speaker and stays the speaker.
    EXPECT_TRUE(find_entry(menu, "target:" + speaker_id(kOffice))->checked);
    for (int i = 0; i < 6; ++i) poll();
    EXPECT_EQ(log_.count("Topology changed, updating targets"), 1u) << "an unchanged household changes nothing";

    // The group becomes the target so that the next regrouping can take it away while it is in
    // use.
    select(group_id(kOffice));
    home_->regroup({{"Kitchen"}, {"Den"}, {"Office"}, {"Bath"}});
    for (int i = 0; i < 6; ++i) poll();
    EXPECT_EQ(log_.count("Topology changed, updating targets"), 2u);
    // The group is gone; its coordinator's room plays on its own.
    menu = open_menu();
    // Each room now plays alone, and a group of one is not listed, so the submenu disappears and
    // does not remain empty.
    EXPECT_EQ(find_submenu(menu, "Groups"), nullptr);
    EXPECT_TRUE(find_entry(menu, "target:" + speaker_id(kOffice))->checked);
    EXPECT_EQ(shell_.image(), image_of(TrayImage::play));
    EXPECT_EQ(saved_settings()->default_target_id, group_id(kOffice)) << "only the user changes the default";
}

TEST_F(CoreTest, ChangesMadeElsewhereAreNoticedWithinOneInterval) {
    start_household();
    home_->set_events_enabled(false);  // the poll loop alone
    home_->set_transport_state("Office", "PLAYING");
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400", "show_volume": true})");
    start_app();
    ASSERT_EQ(shell_.image(), image_of(TrayImage::pause));
    EXPECT_EQ(shell_.title(), "20%");

    home_->set_transport_state("Office", "PAUSED_PLAYBACK");
    home_->set_volume("Office", 45);
    // Both counts are taken just before the poll, so that the increases below belong to that one
    // reading.
    std::size_t images = shell_.count("set_status_image");
    std::size_t published = shell_.count("publish_now_playing");
    poll();
    EXPECT_EQ(shell_.image(), image_of(TrayImage::play));
    EXPECT_TRUE(
        test::eventually([&] { return shell_.now_playing() && shell_.now_playing()->state == PlaybackState::paused; }));
    EXPECT_EQ(shell_.title(), "45%");
    // State and volume both changed, yet the icon depends on the state and is drawn once.
    EXPECT_EQ(shell_.count("set_status_image"), images + 1);
    // Now Playing carries the state and the volume: one publish for each.
    EXPECT_EQ(shell_.count("publish_now_playing"), published + 2);
    // Now Playing takes the volume as a fraction: 45 percent becomes 0.45.
    EXPECT_DOUBLE_EQ(shell_.now_playing()->volume, 0.45);
    poll();  // same state: nothing changes
    EXPECT_EQ(shell_.count("set_status_image"), images + 1);
    EXPECT_EQ(shell_.count("publish_now_playing"), published + 2);
}

TEST_F(CoreTest, SpeakerOfflineAndBack) {
    start_household();
    // Polling alone: a late event would repaint the icon between the polls.
    home_->set_events_enabled(false);
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400", "show_volume": true})");
    start_app();
    ASSERT_EQ(shell_.image(), image_of(TrayImage::play));

    home_->set_offline("Office", true);
    std::size_t images = shell_.count("set_status_image");
    poll();
    EXPECT_EQ(shell_.image(), image_of(TrayImage::no_connection));
    // show_volume is on, but the last known 20 would mislead, so an unknown volume leaves the
    // title empty.
    EXPECT_EQ(shell_.title(), "");
    // Playback and volume are read separately. The failure of the first must not keep the second
    // from being tried and reported.
    EXPECT_TRUE(log_.contains("Poll transport error:"));
    EXPECT_TRUE(log_.contains("Poll volume error:"));
    EXPECT_EQ(find_submenu(open_menu(), "Volume")->title, "Volume");
    poll();
    EXPECT_EQ(shell_.count("set_status_image"), images + 1) << "UNKNOWN is shown once";

    // Scrolling with the volume unknown does nothing.
    shell_.scroll(-10.0);
    drain();
    // The one sleep is the poll loop's. A scroll that had been accepted would have added a send
    // wait, since there would be a volume to step from.
    EXPECT_EQ(clock_.sleepers(), 1u);

    home_->set_offline("Office", false);
    // One good reading is enough to restore the icon and the volume, without a new search or a new
    // choice.
    poll();
    EXPECT_EQ(shell_.image(), image_of(TrayImage::play));
    EXPECT_EQ(shell_.title(), "20%");
}

TEST_F(CoreTest, EverySpeakerMovesWithoutAWordAndIsFoundAgain) {
    start_household();
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
    start_app();
    ASSERT_EQ(shell_.image(), image_of(TrayImage::play));

    // Every player takes a new address, nothing answers at the old ones, and
    // none announces itself.
    const char* rooms[] = {"Kitchen", "Den", "Bath", "Office"};
    // The new addresses end in 201 to 204 in the order of the list, so Office, the fourth, gets
    // 201 + 3 = 204.
    for (int i = 0; i < 4; ++i) home_->move_player(rooms[i], "127.0.0." + std::to_string(201 + i), false);
    // The start-up search has already logged this line, so the new search is recognised by the
    // count going up.
    const std::size_t searches = log_.count("Found 4 devices");
    for (int i = 0; i < 3; ++i) poll();
    EXPECT_TRUE(log_.contains("The active target does not answer; searching for it"));
    end_search();
    ASSERT_TRUE(test::eventually([&] { return log_.count("Found 4 devices") > searches; }, 20s));

    // The search goes on to the topology and the targets; polls reach the
    // Office at its new address once they are replaced.
    ASSERT_TRUE(test::eventually(
        [&] {
            // When the targets are replaced is not known here, so each attempt polls again until
            // one of the readings goes to the new address.
            poll();
            return shell_.image() == image_of(TrayImage::play);
        },
        20s));
    EXPECT_THAT(received_actions(), ::testing::Contains("127.0.0.204 GetTransportInfo"));
    // Reading at the new address is not enough; a command has to reach the player there as well.
    choose("toggle_play_pause");
    ASSERT_TRUE(test::eventually([&] { return home_->transport_state("Office") == "PLAYING"; }));
}

TEST_F(CoreTest, EachSettingsToggleIsSavedAndTakesEffect) {
    start_household();
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
    home_->set_transport_state("Office", "PLAYING");
    start_app();
    ASSERT_EQ(shell_.title(), "");

    // The pointer to member lets one loop check the saved field that belongs to each menu entry.
    // The initial value is stated because media_keys starts on and the others start off.
    struct Toggle {
        const char* id;
        bool config::AppConfig::*field;
        bool initial;
    };
    for (const Toggle& t : {Toggle{"show_speaker_name", &config::AppConfig::show_speaker_name, false},
                            Toggle{"show_volume", &config::AppConfig::show_volume, false},
                            Toggle{"invert_scroll", &config::AppConfig::invert_scroll, false},
                            Toggle{"media_keys", &config::AppConfig::media_keys, true},
                            Toggle{"launch_at_login", &config::AppConfig::launch_at_login, false}}) {
        SCOPED_TRACE(t.id);
        choose(t.id);
        // The file may not exist before the first toggle is saved, so it is tested before it is
        // read. File and menu are both waited for, as either may change first.
        ASSERT_TRUE(test::eventually([&] {
            return saved_settings() && (*saved_settings()).*t.field != t.initial &&
                   find_entry(open_menu(), t.id)->checked != t.initial;
        }));
        EXPECT_EQ(saved_settings()->default_target_id, speaker_id(kOffice)) << "the other settings stay";
    }
    // The name and the volume were both switched on by the loop, and the title puts the name
    // first.
    ASSERT_TRUE(test::eventually([&] { return shell_.title() == "Office 20%"; }));
    EXPECT_TRUE(shell_.launch_at_login());

    // Twice restores the value, in memory and in the file.
    choose("show_speaker_name");
    ASSERT_TRUE(test::eventually([&] { return shell_.title() == "20%"; }));
    EXPECT_FALSE(saved_settings()->show_speaker_name);

    // Launch at login that fails is still switched, and said so.
    shell_.fail_launch_at_login(true);
    choose("launch_at_login");
    // The desktop refused, yet the setting is off in the file and in the menu. The failure appears
    // in the log alone.
    ASSERT_TRUE(test::eventually([&] {
        return saved_settings() && !saved_settings()->launch_at_login &&
               !find_entry(open_menu(), "launch_at_login")->checked;
    }));
    EXPECT_TRUE(log_.contains("Could not disable launch at login"));
}

TEST_F(CoreTest, LaunchAtLoginFollowsTheDesktopsOwnRecord) {
    start_household();
    start_app();
    using platform::LoginItemStatus;

    // Allowed once, then revoked by the user: choosing it opens the
    // desktop's settings, and nothing else changes.
    shell_.set_login_item_status(LoginItemStatus::requires_approval);
    // The menu is kept in a variable because find_entry returns a pointer into it, which would
    // dangle if the menu were a temporary.
    const platform::Menu menu = open_menu();
    const platform::MenuEntry* shown = find_entry(menu, "launch_at_login");
    ASSERT_NE(shown, nullptr);
    // Waiting for approval counts as on, so the entry is checked, with the title saying what is
    // still needed.
    EXPECT_TRUE(shown->checked);
    EXPECT_EQ(shown->title, "Launch at Login (Needs Approval)");
    choose("launch_at_login");
    ASSERT_TRUE(test::eventually([&] { return shell_.count("open_login_item_settings") == 1; }));
    // The two counts are added so that one check rules out both. Trying to enable or disable it
    // would not help while the approval is with the user.
    EXPECT_EQ(shell_.count("enable_launch_at_login") + shell_.count("disable_launch_at_login"), 0u);

    // Removed there while the setting is on: shown off, and choosing it
    // switches it on again.
    shell_.set_login_item_status(LoginItemStatus::not_registered);
    // The desktop's record decides what is shown, and it is asked again each time the menu opens:
    // nothing was chosen in between.
    EXPECT_FALSE(find_entry(open_menu(), "launch_at_login")->checked);
    choose("launch_at_login");
    ASSERT_TRUE(test::eventually([&] { return shell_.count("enable_launch_at_login") == 1; }));
    EXPECT_TRUE(test::eventually([&] { return saved_settings() && saved_settings()->launch_at_login; }));
    EXPECT_EQ(shell_.count("disable_launch_at_login"), 0u);
}

TEST_F(CoreTest, UnwritableSettingsStillChangeTheRunningProgram) {
    start_household();
    // A regular file stands where a parent directory would have to be, so creating the settings
    // directory fails whatever rights the test runs with.
    std::ofstream(root_ / "blocker") << "not a directory";
    settings_dir_ = root_ / "blocker" / "trellin";
    start_app();

    choose("show_volume");
    ASSERT_TRUE(test::eventually([&] { return log_.contains("Could not save the settings to"); }));
    EXPECT_TRUE(find_entry(open_menu(), "show_volume")->checked);
    // The title then shows the volume, which needs both the target and the unsaved show_volume
    // setting to be in force in memory.
    choose("target:" + speaker_id(kOffice));
    ASSERT_TRUE(test::eventually([&] { return shell_.title() == "20%"; }));
    // One message for each of the two changes: a failed save does not stop the next one from being
    // tried.
    EXPECT_EQ(log_.count("Could not save the settings to"), 2u);
}

TEST_F(CoreTest, AboutWindowShowsHidesAndSurvivesClosing) {
    start_household();
    start_app();
    // Closing hides the window and does not destroy it, so the About entry has something to show
    // again later.
    EXPECT_TRUE(shell_.close_window("main"));
    EXPECT_FALSE(shell_.window_shown());
    EXPECT_TRUE(shell_.has_window("main"));

    choose("about");
    ASSERT_TRUE(test::eventually([&] { return shell_.window_shown(); }));
    // Focus is requested after the window is shown, and the order is checked below, since a hidden
    // window cannot take it.
    ASSERT_TRUE(test::eventually([&] { return shell_.count("focus_window main") == 1; }));
    auto calls = shell_.calls();
    EXPECT_LT(std::find(calls.begin(), calls.end(), "show_window main"),
              std::find(calls.begin(), calls.end(), "focus_window main"));

    EXPECT_TRUE(shell_.invoke_page_command("hide_window"));
    EXPECT_FALSE(shell_.window_shown());
    // An unknown command from the page is refused and is not quietly accepted.
    EXPECT_FALSE(shell_.invoke_page_command("open_the_pod_bay_doors"));

    // Quit from the menu ends the loop with status 0.
    open_menu();
    ASSERT_TRUE(shell_.choose_quit());
    // The join proves that the loop ended, and makes the exit status ready to read. The runtime is
    // stopped before the remaining sleeps are dropped, so that no task is left to start another.
    main_.join();
    EXPECT_EQ(exit_status_, 0);
    runtime_.stop();
    clock_.drop_sleepers();
}

TEST_F(CoreTest, WithoutRemoteCommandsMediaKeysAreOff) {
    // Set before the start, because the commands are registered once, by the start-up hook.
    shell_.set_remote_commands_available(false);
    start_household();
    start_app();
    EXPECT_EQ(shell_.count("register_remote_command"), 0u);
    EXPECT_TRUE(log_.contains("[media-keys] MPRemoteCommandCenter not available"));
    // Here the shell has no handler to call, so the press fails. This differs from keys switched
    // off in the menu, where the handler is there and still reports success.
    EXPECT_EQ(shell_.press(RemoteCommand::play), platform::CommandStatus::command_failed);
}

}  // namespace
}  // namespace trellin::app::testing_core
