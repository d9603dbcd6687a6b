// Live updates by UPnP events against the simulated household: the
// subscriptions' life cycle on the manual clock, the fallback to polling, and
// the event listener against hostile requests.
#include "app/commands/play_favorite.h"
#include "app/core/live_state.h"
#include "app/core_fixture.h"
#include "app/household/album_art.h"
#include "app/household/event_subscriptions.h"
#include "app/household/poll_loop.h"

#include <gmock/gmock.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <set>

namespace trellin::app::testing_core {
namespace {

using platform::PlaybackState;

sim::HouseholdSetup playing_office() {
    sim::HouseholdSetup setup = home_setup();
    auto& office = setup.players[3];
    office.transport_state = "PLAYING";
    office.queue = {{.title = "Ex's & Oh's", .artist = "Elle King", .album = "Love Stuff", .duration = "0:03:22"},
                    {.title = "Song Two", .artist = "Someone & Co", .album = "Second", .duration = "0:04:00"}};
    return setup;
}

class EventsTest : public CoreTest {
protected:
    // With events on, returns once the first event of each of the three
    // subscriptions has been taken: the household sends them on its own
    // threads, and a test that moves the clock before they arrive races them.
    void start_office(bool events = true) {
        start_household(playing_office());
        home_->set_events_enabled(events);
        write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
        start_app();
        if (events) wait_for_first_events("Office", {"AVTransport", "RenderingControl", "ZoneGroupTopology"});
    }

    std::string now_title() const {
        auto info = shell_.now_playing();
        return info ? info->title : "";
    }

    // The listener's address, from the CALLBACK the household received.
    unsigned short listener_port() const {
        static const std::regex callback(R"(<http://[0-9.]+:([0-9]+)/)");
        for (const auto& r : home_->requests())
            for (const auto& [name, value] : r.headers) {
                std::smatch m;
                if (name == "CALLBACK" && std::regex_search(value, m, callback)) return std::stoi(m[1]);
            }
        return 0;
    }

    std::string office_sid(const std::string& path) const {
        std::string sid;
        for (const auto& n : home_->notifications())
            if (n.player_ip == ip("Office") && path.find(n.service) != std::string::npos) sid = n.sid;
        return sid;
    }

    bool all_notifications_accepted() const {
        auto sent = home_->notifications();
        return !sent.empty() && std::ranges::all_of(sent, [](const sim::NotifyRecord& n) { return n.status == 200; });
    }

    // The SIDs of the NOTIFYs sent so far.
    std::set<std::string> notified_sids() const {
        std::set<std::string> sids;
        for (const auto& n : home_->notifications()) sids.insert(n.sid);
        return sids;
    }

    // Every NOTIFY was taken, but those of `replaced` subscriptions may be
    // refused with 412 (as GENA asks); at least `fresh` other subscriptions
    // have had their first event taken.
    bool live_notifications_accepted(const std::set<std::string>& replaced, std::size_t fresh) const {
        std::set<std::string> started;
        for (const auto& n : home_->notifications()) {
            if (replaced.contains(n.sid)) {
                if (n.status != 200 && n.status != 412) return false;
                continue;
            }
            if (n.status != 200) return false;
            if (n.seq == 0) started.insert(n.sid);
        }
        return started.size() >= fresh;
    }

    std::string notification_answers() const {
        std::string out;
        for (const auto& n : home_->notifications())
            out += n.service + " " + n.sid + " seq " + std::to_string(n.seq) + ": " + std::to_string(n.status) + "\n";
        return out;
    }
};

// A raw request to the listener from `from`; the status line's code, or 0
// when the connection gave no answer.
int send_raw(const std::string& from, unsigned short port, const std::string& request) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.open(boost::asio::ip::tcp::v4());
    socket.bind({boost::asio::ip::make_address_v4(from), 0});
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port}, ec);
    if (ec) return 0;
    boost::asio::write(socket, boost::asio::buffer(request), ec);
    std::string reply(64, '\0');
    std::size_t n = socket.read_some(boost::asio::buffer(reply), ec);
    if (n < 12) return 0;
    return std::stoi(reply.substr(9, 3));
}

std::string notify(const std::string& sid, const std::string& body, const std::string& extra = {}) {
    return "NOTIFY /event HTTP/1.1\r\nHOST: 127.0.0.1\r\nCONTENT-TYPE: text/xml\r\nNT: upnp:event\r\n"
           "NTS: upnp:propchange\r\nSID: " +
           sid + "\r\nSEQ: 7\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(EventsTest, ChangesElsewhereShowWithoutAPoll) {
    start_office();
    ASSERT_TRUE(test::eventually([&] { return now_title() == "Ex's & Oh's"; }));
    EXPECT_EQ(shell_.now_playing()->artist, "Elle King");
    EXPECT_EQ(shell_.now_playing()->line, "Ex's & Oh's \u2014 Elle King");
    EXPECT_EQ(shell_.now_playing()->length_us, 202000000);
    EXPECT_TRUE(shell_.now_playing()->can_next);
    EXPECT_EQ(open_menu().front().title, "Ex's & Oh's \u2014 Elle King");

    // Another app skips and pauses: no clock moves, no poll runs.
    const std::size_t reads = home_->count("Office", "GetPositionInfo");
    home_->next_track("Office");
    ASSERT_TRUE(test::eventually([&] { return now_title() == "Song Two"; }));
    EXPECT_EQ(shell_.now_playing()->artist, "Someone & Co");
    home_->set_transport_state("Office", "PAUSED_PLAYBACK");
    ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::play); }));
    EXPECT_TRUE(
        test::eventually([&] { return shell_.now_playing() && shell_.now_playing()->state == PlaybackState::paused; }));
    home_->set_volume("Office", 45);
    ASSERT_TRUE(test::eventually([&] { return shell_.now_playing()->volume == 0.45; }));

    // With events the poll loop asks for no track, playing or not: only
    // the elapsed time is read, which events do not tell, for the new track
    // and when playback resumed.
    home_->set_transport_state("Office", "PLAYING");
    ASSERT_TRUE(test::eventually([&] { return shell_.now_playing()->state == PlaybackState::playing; }));
    ASSERT_TRUE(test::eventually([&] { return home_->count("Office", "GetPositionInfo") == reads + 2; }));
    for (int i = 0; i < 3; ++i) poll();
    EXPECT_EQ(home_->count("Office", "GetPositionInfo"), reads + 2);
    // Every event was taken: the listener did not hide behind the polls.
    EXPECT_TRUE(test::eventually([&] { return all_notifications_accepted(); }));
    EXPECT_FALSE(log_.contains("No events from"));
}

TEST_F(EventsTest, ElapsedTimeIsReadWhereEventsDoNotTellIt) {
    start_household(playing_office());
    home_->set_elapsed("Office", "0:01:02");
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
    start_app();
    wait_for_first_events("Office", {"AVTransport", "RenderingControl", "ZoneGroupTopology"});
    auto elapsed = [&]() -> std::optional<std::chrono::milliseconds> {
        auto info = shell_.now_playing();
        if (!info || !info->position) return std::nullopt;
        return info->position->elapsed;
    };
    ASSERT_TRUE(test::eventually([&] { return elapsed() == 62s; }));
    EXPECT_EQ(shell_.now_playing()->position->read_at, clock_.now()) << "read on the core's clock";

    // Paused five seconds on: held where it was then.
    poll();
    home_->set_transport_state("Office", "PAUSED_PLAYBACK");
    ASSERT_TRUE(test::eventually([&] { return shell_.now_playing()->state == PlaybackState::paused; }));
    EXPECT_EQ(elapsed(), 62s + kPollInterval);

    // Seeked elsewhere, resumed: read again when it plays.
    home_->set_elapsed("Office", "0:02:30");
    home_->set_transport_state("Office", "PLAYING");
    ASSERT_TRUE(test::eventually([&] { return elapsed() == 150s; }));

    // Another track starts at its beginning.
    home_->next_track("Office");
    ASSERT_TRUE(test::eventually([&] { return now_title() == "Song Two" && elapsed() == 0s; }));

    // A seek made elsewhere: the player passes through TRANSITIONING.
    home_->set_elapsed("Office", "0:03:00");
    home_->set_transport_state("Office", "TRANSITIONING");
    home_->set_transport_state("Office", "PLAYING");
    ASSERT_TRUE(test::eventually([&] { return elapsed() == 180s; }));
}

TEST_F(EventsTest, WithoutEventsItSaysSoOnceAndPollsTheTrackWhilePlaying) {
    start_office(/*events=*/false);
    ASSERT_EQ(now_title(), "Ex's & Oh's");  // read when the target was chosen
    EXPECT_EQ(home_->subscriptions("Office"), 3u);
    poll();
    EXPECT_EQ(log_.count("No events from Office: inbound connections may be blocked; following it by polling"), 1u);

    home_->next_track("Office");
    home_->set_elapsed("Office", "0:00:04");
    const std::size_t reads = home_->count("Office", "GetPositionInfo");
    poll();
    EXPECT_EQ(now_title(), "Song Two");
    ASSERT_TRUE(shell_.now_playing()->position.has_value());
    EXPECT_EQ(shell_.now_playing()->position->elapsed, 4s);
    EXPECT_EQ(home_->count("Office", "GetPositionInfo"), reads + 1);
    // The next reading is about where the track was expected to be: the
    // entry keeps its first one (9 s expected, 10 s read).
    const platform::TrackPosition first = *shell_.now_playing()->position;
    home_->set_elapsed("Office", "0:00:10");
    poll();
    EXPECT_EQ(home_->count("Office", "GetPositionInfo"), reads + 2) << "one a poll while playing";
    EXPECT_EQ(shell_.now_playing()->position, first);
    // Seeked back: the entry follows.
    home_->set_elapsed("Office", "0:00:02");
    poll();
    EXPECT_EQ(shell_.now_playing()->position->elapsed, 2s);

    home_->set_transport_state("Office", "PAUSED_PLAYBACK");
    poll();  // the change of state: read once
    const std::size_t paused_reads = home_->count("Office", "GetPositionInfo");
    poll();
    poll();
    EXPECT_EQ(home_->count("Office", "GetPositionInfo"), paused_reads) << "none while paused";
    EXPECT_EQ(log_.count("No events from"), 1u);
}

TEST_F(EventsTest, RenewalA412AndResubscribing) {
    start_office();
    ASSERT_TRUE(test::eventually([&] { return all_notifications_accepted(); })) << notification_answers();
    const std::set<std::string> original = notified_sids();
    ASSERT_EQ(original.size(), 3u) << notification_answers();
    home_->clear_requests();

    // Shortly before the hour the player granted, the subscriptions are renewed.
    advance(renewal_delay(kSubscriptionTimeout), 1);
    auto gena = received_gena();
    EXPECT_EQ(
        std::ranges::count_if(gena, [](const std::string& r) { return r.find("SUBSCRIBE") != std::string::npos; }), 3);
    for (const auto& r : home_->requests()) {
        if (r.method != "SUBSCRIBE") continue;
        bool has_sid = std::ranges::any_of(r.headers, [](const auto& h) { return h.first == "SID"; });
        bool has_callback = std::ranges::any_of(r.headers, [](const auto& h) { return h.first == "CALLBACK"; });
        EXPECT_TRUE(has_sid && !has_callback) << "a renewal carries the SID only";
    }

    // The player restarts and forgets them: the renewal gets 412, and a fresh
    // subscription takes its place; events flow again.
    home_->drop_subscriptions("Office");
    EXPECT_EQ(home_->subscriptions("Office"), 0u);
    advance(renewal_delay(kSubscriptionTimeout), 1);
    EXPECT_EQ(home_->subscriptions("Office"), 3u);
    home_->next_track("Office");
    ASSERT_TRUE(test::eventually([&] { return now_title() == "Song Two"; }));
    // A NOTIFY of a forgotten subscription still on its way may be refused;
    // every event of the fresh ones is taken.
    EXPECT_TRUE(test::eventually([&] { return live_notifications_accepted(original, 3); })) << notification_answers();
}

// With every subscription live the steady poll checks on the target every
// 30 s and leaves the grouping to its events; a failed read, or a
// subscription that stops delivering, brings back the 5 s poll.
TEST_F(EventsTest, WhileEveryEventIsLiveThePollSlowsDown) {
    start_office();
    advance(kBurstLength, 1);  // the start's burst, if any, is over
    poll();
    auto reads = [&] { return home_->count("Office", "GetTransportInfo"); };
    auto topology_reads = [&] {
        return std::ranges::count_if(home_->requests(), [](const auto& r) { return r.action == "GetZoneGroupState"; });
    };
    home_->clear_requests();
    for (int i = 0; i < 12; ++i) poll();  // a minute
    EXPECT_EQ(reads(), 2u);
    EXPECT_EQ(home_->count("Office", "GetVolume"), 2u);
    EXPECT_EQ(topology_reads(), 0);

    home_->clear_requests();
    home_->fail_next("Office", "GetTransportInfo", 1, 500);
    for (int i = 0; i < 6 && reads() == 0; ++i) poll();
    ASSERT_EQ(reads(), 1u) << "the failed read";
    poll();
    EXPECT_EQ(reads(), 2u) << "5 s after a failed read";
    for (int i = 0; i < 5; ++i) poll();
    EXPECT_EQ(reads(), 2u) << "slow again once a read worked";

    // The player forgets the subscriptions and sends no events any more: the
    // fresh subscriptions made at renewal stay silent, so the poll is fast.
    home_->set_events_enabled(false);
    home_->drop_subscriptions("Office");
    advance(renewal_delay(kSubscriptionTimeout), 1);
    home_->clear_requests();
    for (int i = 0; i < 6; ++i) poll();
    EXPECT_EQ(reads(), 6u);
    EXPECT_GT(topology_reads(), 0) << "the grouping is read again within 30 s";
}

// The players may no longer reach the address they send events to.
TEST_F(EventsTest, ANetworkChangeSubscribesAfresh) {
    start_office();
    const std::set<std::string> original = notified_sids();
    ASSERT_EQ(original.size(), 3u) << notification_answers();
    home_->clear_requests();
    ASSERT_TRUE(shell_.network_changes());
    ASSERT_TRUE(test::eventually([&] {
        auto gena = received_gena();
        return std::ranges::count_if(
                   gena, [](const std::string& r) { return r.find(" UNSUBSCRIBE ") != std::string::npos; }) == 3 &&
               std::ranges::count_if(
                   gena, [](const std::string& r) { return r.find(" SUBSCRIBE ") != std::string::npos; }) == 3;
    })) << testing::PrintToString(received_gena());
    for (const auto& r : home_->requests())
        if (r.method == "SUBSCRIBE") {
            EXPECT_TRUE(std::ranges::any_of(r.headers, [](const auto& h) { return h.first == "CALLBACK"; }));
        }
    EXPECT_TRUE(test::eventually([&] { return live_notifications_accepted(original, 3); })) << notification_answers();
}

TEST_F(EventsTest, AlbumArtIsCopiedFromTheSpeakerUnlessTooLarge) {
    sim::HouseholdSetup setup = playing_office();
    auto& queue = setup.players[3].queue;
    queue.push_back({.title = "Song Three", .artist = "Third", .album = "Third"});
    for (std::size_t i = 0; i < queue.size(); ++i)
        queue[i].album_art = "/getaa?s=1&u=x-file-cifs%3a%2f%2fnas%2ftrack" + std::to_string(i) + ".mp3";
    queue.push_back({.title = "Live Again", .artist = "Elle King", .album = "Love Stuff"});
    queue.back().album_art = queue.front().album_art;  // same album, same art
    start_household(setup);
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400"})");
    start_app();
    const fs::path art_dir = root_ / "cache" / "trellin" / "art";
    auto art_url = [&] { return shell_.now_playing() ? shell_.now_playing()->art_url : std::string(); };
    auto art_fetches = [&] {
        return std::ranges::count_if(home_->requests(), [](const auto& r) { return r.target.starts_with("/getaa"); });
    };

    ASSERT_TRUE(test::eventually([&] { return !art_url().empty(); }));
    ASSERT_TRUE(art_url().starts_with("file://" + art_dir.string() + "/")) << art_url();
    EXPECT_EQ(fs::file_size(art_url().substr(7)), 1024u);

    // An image over 1 MiB is neither kept nor shown.
    home_->set_album_art_size("Office", kAlbumArtMaxBytes + 1);
    home_->next_track("Office");
    ASSERT_TRUE(test::eventually([&] { return now_title() == "Song Two"; }));
    ASSERT_TRUE(test::eventually([&] { return art_fetches() == 2; }));
    // The household logs a request before it answers: the size may change
    // only once the program has refused this answer.
    ASSERT_TRUE(test::eventually(
        [&] { return log_.contains("album art http://" + ip("Office") + ":1400" + queue[1].album_art + ": "); }));
    EXPECT_EQ(art_url(), "");
    home_->set_album_art_size("Office", 2048);
    home_->next_track("Office");
    ASSERT_TRUE(test::eventually([&] { return now_title() == "Song Three" && !art_url().empty(); }));
    EXPECT_EQ(fs::file_size(art_url().substr(7)), 2048u);
    auto art_files = [&] {
        std::string names;
        for (const auto& entry : fs::directory_iterator(art_dir)) names += entry.path().filename().string() + " ";
        return names;
    };
    EXPECT_EQ(std::distance(fs::directory_iterator(art_dir), fs::directory_iterator()), 2) << art_files();

    // Art seen before comes from the copy.
    home_->next_track("Office");
    ASSERT_TRUE(test::eventually([&] { return now_title() == "Live Again" && !art_url().empty(); }));
    EXPECT_EQ(art_fetches(), 3);
}

TEST_F(EventsTest, MediaClientsSetTheVolume) {
    start_office();
    ASSERT_TRUE(shell_.set_volume(0.3));
    ASSERT_TRUE(test::eventually([&] { return home_->volume("Office") == 30; }));
    ASSERT_TRUE(test::eventually([&] { return shell_.now_playing()->volume == 0.3; }));
    ASSERT_TRUE(shell_.set_volume(std::nan("")));  // ignored
    ASSERT_TRUE(shell_.set_volume(7.0));           // clamped
    ASSERT_TRUE(test::eventually([&] { return home_->volume("Office") == 100; }));
}

TEST_F(EventsTest, TargetChangeAndQuitUnsubscribe) {
    start_office();
    EXPECT_EQ(home_->subscriptions("Office"), 3u);
    select(group_id(kKitchen));
    EXPECT_EQ(home_->subscriptions("Office"), 0u) << "the old target's subscriptions are dropped";
    EXPECT_EQ(home_->subscriptions("Kitchen"), 4u) << "the group's three and its own RenderingControl";
    EXPECT_EQ(home_->subscriptions("Den"), 1u);
    stop_app();
    EXPECT_EQ(home_->subscriptions("Kitchen"), 0u) << "Quit unsubscribes";
}

TEST_F(EventsTest, ListenerRefusesWhatIsNotOurs) {
    start_office();
    ASSERT_TRUE(test::eventually([&] { return all_notifications_accepted(); }));
    const unsigned short port = listener_port();
    ASSERT_NE(port, 0);
    const std::string office = ip("Office");
    ASSERT_TRUE(test::eventually([&] { return !office_sid("AVTransport").empty(); }));
    const std::string sid = office_sid("AVTransport");
    const std::string paused =
        "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><LastChange>&lt;Event&gt;&lt;"
        "InstanceID val=&quot;0&quot;&gt;&lt;TransportState val=&quot;PAUSED_PLAYBACK&quot;/&gt;&lt;/InstanceID&gt;"
        "&lt;/Event&gt;</LastChange></e:property></e:propertyset>";

    EXPECT_EQ(send_raw(office, port, notify("uuid:RINCON_NOBODY_sub1", paused)), 412) << "unknown SID";
    EXPECT_EQ(send_raw("127.0.0.9", port, notify(sid, paused)), 0)
        << "not from a player subscribed at: closed unanswered";
    EXPECT_EQ(send_raw(office, port,
                       notify(sid,
                              "<e:propertyset><e:property><LastChange>&lt;Event"
                              "</LastChange></e:property></e:propertyset>")),
              400)
        << "malformed LastChange";
    EXPECT_EQ(send_raw(office, port, notify(sid, "<not-xml")), 400);
    EXPECT_EQ(send_raw(office, port,
                       "NOTIFY /event HTTP/1.1\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\nSID: " + sid +
                           "\r\nContent-Length: 104857600\r\n\r\n"),
              400)
        << "a body over the bound";
    EXPECT_EQ(send_raw(office, port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 400);
    EXPECT_EQ(send_raw(office, port,
                       "NOTIFY /event HTTP/1.1\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\n"
                       "Content-Length: 0\r\n\r\n"),
              412)
        << "no SID";
    EXPECT_EQ(send_raw(office, port, "\x16\x03\x01 garbage\r\n\r\n"), 400);
    // None of that changed anything.
    drain();
    EXPECT_TRUE(test::eventually(
        [&] { return shell_.now_playing() && shell_.now_playing()->state == PlaybackState::playing; }));
    EXPECT_EQ(shell_.image(), image_of(TrayImage::pause));

    // The real thing from the right sender is taken.
    EXPECT_EQ(send_raw(office, port, notify(sid, paused)), 200);
    ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::play); }));
}

}  // namespace
}  // namespace trellin::app::testing_core

namespace trellin::app::testing_core {
namespace {

class LiveStateTest : public EventsTest {
protected:
    std::string toggle_title() {
        const platform::Menu menu = open_menu();
        const auto* entry = find_entry(menu, "toggle_play_pause");
        return entry ? entry->title : "";
    }
    bool mpris_is(PlaybackState state) const { return shell_.now_playing() && shell_.now_playing()->state == state; }
};

// A player buffering on play or skip says TRANSITIONING for a moment: the
// state is stored at once (the menu offers Play), the icon and Now Playing
// keep showing it playing.
TEST_F(LiveStateTest, AShortTransitionKeepsTheIcon) {
    start_office();
    ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::pause); }));
    home_->set_transport_state("Office", "TRANSITIONING");
    ASSERT_TRUE(test::eventually([&] { return toggle_title() == "Play"; }));
    settle(2);  // the poll loop and the repaint at 2 s
    EXPECT_EQ(shell_.image(), image_of(TrayImage::pause));
    EXPECT_TRUE(mpris_is(PlaybackState::playing));

    home_->set_transport_state("Office", "PLAYING");
    ASSERT_TRUE(test::eventually([&] { return toggle_title() == "Pause"; }));
    advance(kTransitionGrace, 1);
    EXPECT_EQ(shell_.image(), image_of(TrayImage::pause));
    EXPECT_TRUE(mpris_is(PlaybackState::playing));
}

// One that lasts is shown as what it is once the grace is over, without
// waiting for another event or poll.
TEST_F(LiveStateTest, ALongTransitionShowsAfterTwoSeconds) {
    start_office();
    ASSERT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::pause); }));
    home_->set_transport_state("Office", "TRANSITIONING");
    ASSERT_TRUE(test::eventually([&] { return toggle_title() == "Play"; }));
    settle(2);
    advance(kTransitionGrace - 1ms, 2);
    EXPECT_EQ(shell_.image(), image_of(TrayImage::pause));
    EXPECT_TRUE(mpris_is(PlaybackState::playing));
    // The repaint task ends its sleep, then posts to the main thread.
    advance(1ms, 1);
    EXPECT_TRUE(test::eventually([&] { return shell_.image() == image_of(TrayImage::no_connection); }));
    EXPECT_TRUE(test::eventually([&] { return mpris_is(PlaybackState::unknown); }));
}

// Every way a value of the old target can be stored, landing after the user
// switched to another: the old target's reply is slow, the new one's fast.
// Office plays (Pause icon, its song, volume 20); Den's coordinator Kitchen
// is stopped, nothing loaded, Den at 30.
TEST_F(LiveStateTest, StoresThatLandAfterASwitchAreDropped) {
    start_household(playing_office());
    home_->set_events_enabled(false);
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400", "show_volume": true})");
    start_app();
    ASSERT_TRUE(test::eventually([&] { return now_title() == "Ex's & Oh's"; }));

    struct Row {
        const char* path;
        std::function<void()> start;  // begins a store for Office, slowly
    };
    const Row rows[] = {
        {"poll transport and volume", [&] { clock_.advance(*clock_.next_deadline() - clock_.now()); }},
        {"the choose flow's reads", [&] { choose("target:" + speaker_id(kOffice)); }},
        {"media key play", [&] { shell_.press(platform::RemoteCommand::play); }},
        {"playing a favorite", [&] { choose("favorite:FV:2/2"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Office's own choose flow ends first: a read of it still on its way
        // would pass for the row's slow request below.
        const std::size_t chosen = log_.count("[menu] chose Office; its state is read");
        choose("target:" + speaker_id(kOffice));
        ASSERT_TRUE(test::eventually([&] { return log_.count("[menu] chose Office; its state is read") > chosen; }));
        ASSERT_TRUE(
            test::eventually([&] { return shell_.image() == image_of(TrayImage::pause) && now_title() != "Sonos"; }));
        settle(1);
        const std::size_t before = home_->requests().size();
        home_->set_delay("Office", 300ms);
        row.start();
        // The slow request is on its way before the switch.
        ASSERT_TRUE(test::eventually([&] {
            auto sent = home_->requests();
            return std::any_of(sent.begin() + before, sent.end(),
                               [&](const auto& r) { return r.player_ip == ip("Office"); });
        }));
        choose("target:" + speaker_id(kDen));
        ASSERT_TRUE(test::eventually([&] { return shell_.title() == "30%"; }));
        // A favorite waits a moment (on the program's clock) before its Play.
        if (clock_.sleepers() > 1) advance(kFavoriteSettleDelay, 1);
        // Everything the slow replies could start has ended.
        settle_requests();
        EXPECT_EQ(shell_.image(), image_of(TrayImage::play));
        EXPECT_EQ(shell_.title(), "30%");
        EXPECT_EQ(now_title(), "Sonos") << "the old target's song";
        EXPECT_EQ(open_menu().front().title.find("Ex's"), std::string::npos);
        home_->set_delay("Office", 0ms);
        home_->set_transport_state("Office", "PLAYING");
        // The favorite may have left the poll loop a burst; let it run out.
        while (clock_.sleepers() > 1) advance(*clock_.next_deadline() - clock_.now(), clock_.sleepers() - 1);
    }
}

// The user scrolls while a volume read is on its way: the read lands inside
// the display hold and is dropped under the volume's own lock.
TEST_F(LiveStateTest, AVolumeReadLandingWhileTheUserScrollsIsDropped) {
    start_household(playing_office());
    home_->set_events_enabled(false);
    write_settings(R"({"default_target_id": "speaker:RINCON_OFFICE000001400", "show_volume": true})");
    start_app();
    ASSERT_TRUE(test::eventually([&] { return shell_.title() == "20%"; }));
    home_->set_delay("Office", 300ms);
    const std::size_t reads = home_->count("Office", "GetVolume");
    clock_.advance(*clock_.next_deadline() - clock_.now());  // the poll's read starts
    ASSERT_TRUE(test::eventually([&] { return home_->count("Office", "GetVolume") > reads; }));
    shell_.scroll(-10.0);  // two notches up while the read is under way
    ASSERT_TRUE(test::eventually([&] { return shell_.title() == "22%"; }));
    // The read's reply (20) has landed once the poll loop sleeps again,
    // beside the scroll's send.
    settle(2);
    EXPECT_EQ(shell_.title(), "22%");
}

}  // namespace
}  // namespace trellin::app::testing_core

namespace trellin::app::testing_core {
namespace {

// Office is offline when the user switches away: its UNSUBSCRIBEs fail and
// it goes on holding the subscriptions. Once it is back and sends on one of
// them, that one gets a single UNSUBSCRIBE instead of a 412 at every event.
TEST_F(EventsTest, ASubscriptionLeftAtAnOfflinePlayerIsEndedWhenItSendsAgain) {
    start_office();
    home_->set_offline("Office", true);
    select(group_id(kKitchen));
    ASSERT_EQ(home_->subscriptions("Office"), 3u) << "its UNSUBSCRIBEs did not reach it";
    auto unsubscribes = [&] {
        return std::ranges::count(received_gena(), ip("Office") + " UNSUBSCRIBE /MediaRenderer/RenderingControl/Event");
    };
    const auto failed = unsubscribes();

    home_->set_offline("Office", false);
    home_->set_volume("Office", 45);  // told on the subscription given up
    ASSERT_TRUE(test::eventually([&] { return home_->subscriptions("Office") == 2u; })) << notification_answers();
    EXPECT_EQ(unsubscribes(), failed + 1);
    drain();
    EXPECT_EQ(unsubscribes(), failed + 1) << "once";
    for (const auto& n : home_->notifications()) {
        if (n.player_ip == ip("Office") && n.service == "RenderingControl" && n.seq > 0) {
            EXPECT_NE(n.status, 412u) << "answered by an UNSUBSCRIBE, not a 412";
        }
    }
}

}  // namespace
}  // namespace trellin::app::testing_core
