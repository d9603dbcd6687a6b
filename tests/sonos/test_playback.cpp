// The action table against the simulated household (private network
// namespace: the players live on 127.0.0.2 and up).
#include "common/clock.h"
#include "sim/household.h"
#include "sonos/faults.h"
#include "sonos/playback.h"
#include "sonos/soap.h"
#include "support/eventually.h"
#include "support/run_async.h"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <stdexcept>

namespace trellin::sonos {
namespace {

using namespace std::chrono_literals;

// Runs the playback actions over real HTTP against simulated players and checks both ends: the
// request a player received and the result the caller gets. The actions are coroutines; run drives
// one to its end and hands back its Result, so the tests read as plain sequential code. Most tests
// use the Playback fixture, which starts a household of three rooms and one HTTP client, then
// prepare a player's state or faults, call an action and compare. The later tests cover errors,
// their order across a group, and how connections are reused.
template <class T>
Result<T> run(boost::asio::awaitable<Result<T>> task) {
    return test::run_async(std::move(task));
}

// Gives a fixed text on success, so it can be streamed into a failure message without first
// checking that there is an error to read.
std::string error_of(const auto& result) { return result ? std::string("(no error)") : result.error().message; }

class Playback : public ::testing::Test {
protected:
    // Each test gets a household of its own, so volumes, faults and recorded requests do not carry
    // over from one test to the next.
    void SetUp() override {
        sim_ = std::make_unique<sim::Household>(sim::make_household(3));
        sim_->start();
        a_ = sim_->ip_of("Room 01");
        b_ = sim_->ip_of("Room 02");
        c_ = sim_->ip_of("Room 03");
    }

    // Expects exactly one request to this player since the record was last cleared. The check does
    // not stop the test, so an empty record is returned when nothing arrived; the caller's own
    // comparisons then fail instead of reading from an empty list.
    sim::RecordedRequest only_request_to(const std::string& ip) {
        auto seen = sim_->requests_to(ip);
        EXPECT_EQ(seen.size(), 1u);
        return seen.empty() ? sim::RecordedRequest{} : seen.front();
    }

    std::unique_ptr<sim::Household> sim_;
    std::string a_, b_, c_;
    // Declared last and so destroyed first: the client is gone before the household it talks to.
    HttpClient http_{kSoapClientOptions};
};

TEST_F(Playback, PlaySendsTheExactEnvelopeAndHeaders) {
    ASSERT_TRUE(run(play(http_, a_))) << "play";
    const auto request = only_request_to(a_);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/MediaRenderer/AVTransport/Control");
    // The whole list is compared, so an added, missing or reordered header fails the test. The
    // length is taken from the body that arrived, and the body itself is checked below.
    const std::vector<std::pair<std::string, std::string>> headers{
        {"Host", a_ + ":1400"},
        {"Content-Type", "text/xml; charset=\"utf-8\""},
        {"SOAPAction", "\"urn:schemas-upnp-org:service:AVTransport:1#Play\""},
        {"Content-Length", std::to_string(request.body.size())},
    };
    EXPECT_EQ(request.headers, headers);
    EXPECT_EQ(request.body,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
              "<u:Play xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
              "<InstanceID>0</InstanceID><Speed>1</Speed></u:Play></s:Body></s:Envelope>");
    // The simulated player acted on the request and did not merely record it.
    EXPECT_EQ(sim_->transport_state(a_), "PLAYING");
}

// One row of the action table: the call to make, and the path, service, action and arguments the
// player should see. The arguments are written as they appear on the wire, with XML escaping
// already done.
struct ActionCase {
    std::string name;
    std::function<Result<>(const std::string& ip)> call;
    std::string path;
    std::string service;
    std::string action;
    SoapArgs args;
};

// Turns a read's Result with a value into one without, so reads and writes fit the same call
// signature. An error is passed on; the value is dropped, as the table looks only at the request.
Result<> drop_value(auto result) {
    if (!result) return std::unexpected(result.error());
    return {};
}

const std::string kAv = kAvTransportType;
const std::string kRc = kRenderingControlType;

TEST_F(Playback, EveryActionSendsItsArgumentsInOrder) {
    // Both texts hold characters that matter in XML. The expected rows show the effect: ampersands
    // and angle brackets are escaped, quotes and apostrophes stay. The ampersand of the entity
    // already in the metadata is escaped once more, so that the player gets the entity back after
    // decoding.
    const std::string uri = "x-sonosapi-stream:s1?sid=254&flags=8224";
    const std::string metadata = "<DIDL-Lite xmlns=\"urn:x\"><dc:title>R&amp;B 'n' \"Soul\"</dc:title></DIDL-Lite>";
    // The rows run in this order against one player, and each leaves its state to the next. Next
    // and Previous therefore come before the row that loads another URI and the one that empties
    // the queue. The volume rows also show the limits: -5 is sent as 0, 120 and 150 as 100.
    const std::vector<ActionCase> cases{
        // While the player's own queue is loaded (Next needs a next track).
        {"Next",
         [&](auto& ip) { return run(av_transport_simple(http_, ip, "Next")); },
         kAvTransportPath,
         kAv,
         "Next",
         {{"InstanceID", "0"}}},
        {"Previous",
         [&](auto& ip) { return run(av_transport_simple(http_, ip, "Previous")); },
         kAvTransportPath,
         kAv,
         "Previous",
         {{"InstanceID", "0"}}},
        {"configure_sleep_timer 30 min",
         [&](auto& ip) { return run(configure_sleep_timer(http_, ip, 30min)); },
         kAvTransportPath,
         kAv,
         "ConfigureSleepTimer",
         {{"InstanceID", "0"}, {"NewSleepTimerDuration", "00:30:00"}}},
        {"configure_sleep_timer off",
         [&](auto& ip) { return run(configure_sleep_timer(http_, ip, std::nullopt)); },
         kAvTransportPath,
         kAv,
         "ConfigureSleepTimer",
         {{"InstanceID", "0"}, {"NewSleepTimerDuration", ""}}},
        {"get_sleep_timer",
         [&](auto& ip) { return drop_value(run(get_sleep_timer(http_, ip))); },
         kAvTransportPath,
         kAv,
         "GetRemainingSleepTimerDuration",
         {{"InstanceID", "0"}}},
        {"set_play_mode",
         [&](auto& ip) {
             // Shuffle and repeat travel as one name, so this pair is sent as SHUFFLE_REPEAT_ONE
             // in a single argument.
             return run(set_play_mode(http_, ip, {true, Repeat::one}));
         },
         kAvTransportPath,
         kAv,
         "SetPlayMode",
         {{"InstanceID", "0"}, {"NewPlayMode", "SHUFFLE_REPEAT_ONE"}}},
        {"get_play_mode",
         [&](auto& ip) { return drop_value(run(get_play_mode(http_, ip))); },
         kAvTransportPath,
         kAv,
         "GetTransportSettings",
         {{"InstanceID", "0"}}},
        {"set_crossfade",
         [&](auto& ip) { return run(set_crossfade(http_, ip, true)); },
         kAvTransportPath,
         kAv,
         "SetCrossfadeMode",
         {{"InstanceID", "0"}, {"CrossfadeMode", "1"}}},
        {"get_crossfade",
         [&](auto& ip) { return drop_value(run(get_crossfade(http_, ip))); },
         kAvTransportPath,
         kAv,
         "GetCrossfadeMode",
         {{"InstanceID", "0"}}},
        {"get_volume",
         [&](auto& ip) { return drop_value(run(get_volume(http_, ip))); },
         kGroupRenderingControlPath,
         kGroupRenderingControlType,
         "GetGroupVolume",
         {{"InstanceID", "0"}}},
        {"get_speaker_volume",
         [&](auto& ip) { return drop_value(run(get_speaker_volume(http_, ip))); },
         kRenderingControlPath,
         kRc,
         "GetVolume",
         {{"InstanceID", "0"}, {"Channel", "Master"}}},
        {"set_volume_uniform 42",
         [&](auto& ip) { return run(set_volume_uniform(http_, {ip}, 42)); },
         kRenderingControlPath,
         kRc,
         "SetVolume",
         {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredVolume", "42"}}},
        {"set_volume_uniform -5",
         [&](auto& ip) { return run(set_volume_uniform(http_, {ip}, -5)); },
         kRenderingControlPath,
         kRc,
         "SetVolume",
         {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredVolume", "0"}}},
        {"set_volume_uniform 150",
         [&](auto& ip) { return run(set_volume_uniform(http_, {ip}, 150)); },
         kRenderingControlPath,
         kRc,
         "SetVolume",
         {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredVolume", "100"}}},
        {"get_mute",
         [&](auto& ip) { return drop_value(run(get_mute(http_, ip))); },
         kRenderingControlPath,
         kRc,
         "GetMute",
         {{"InstanceID", "0"}, {"Channel", "Master"}}},
        {"set_mute_uniform true",
         [&](auto& ip) { return run(set_mute_uniform(http_, {ip}, true)); },
         kRenderingControlPath,
         kRc,
         "SetMute",
         {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredMute", "1"}}},
        {"set_mute_uniform false",
         [&](auto& ip) { return run(set_mute_uniform(http_, {ip}, false)); },
         kRenderingControlPath,
         kRc,
         "SetMute",
         {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredMute", "0"}}},
        {"set_speaker_volume 120",
         [&](auto& ip) { return run(set_speaker_volume(http_, ip, 120)); },
         kRenderingControlPath,
         kRc,
         "SetVolume",
         {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredVolume", "100"}}},
        {"set_speaker_mute true",
         [&](auto& ip) { return run(set_speaker_mute(http_, ip, true)); },
         kRenderingControlPath,
         kRc,
         "SetMute",
         {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredMute", "1"}}},
        {"get_transport_info",
         [&](auto& ip) { return drop_value(run(get_transport_info(http_, ip))); },
         kAvTransportPath,
         kAv,
         "GetTransportInfo",
         {{"InstanceID", "0"}}},
        {"play",
         [&](auto& ip) { return run(play(http_, ip)); },
         kAvTransportPath,
         kAv,
         "Play",
         {{"InstanceID", "0"}, {"Speed", "1"}}},
        {"pause",
         [&](auto& ip) { return run(pause(http_, ip)); },
         kAvTransportPath,
         kAv,
         "Pause",
         {{"InstanceID", "0"}}},
        {"set_av_transport_uri",
         [&](auto& ip) { return run(set_av_transport_uri(http_, ip, uri, metadata)); },
         kAvTransportPath,
         kAv,
         "SetAVTransportURI",
         {{"InstanceID", "0"},
          {"CurrentURI", "x-sonosapi-stream:s1?sid=254&amp;flags=8224"},
          {"CurrentURIMetaData",
           "&lt;DIDL-Lite xmlns=\"urn:x\"&gt;&lt;dc:title&gt;R&amp;amp;B 'n' \"Soul\"&lt;/dc:title&gt;"
           "&lt;/DIDL-Lite&gt;"}}},
        {"add_uri_to_queue",
         [&](auto& ip) { return run(add_uri_to_queue(http_, ip, uri, metadata)); },
         kAvTransportPath,
         kAv,
         "AddURIToQueue",
         {{"InstanceID", "0"},
          {"EnqueuedURI", "x-sonosapi-stream:s1?sid=254&amp;flags=8224"},
          {"EnqueuedURIMetaData",
           "&lt;DIDL-Lite xmlns=\"urn:x\"&gt;&lt;dc:title&gt;R&amp;amp;B 'n' \"Soul\"&lt;/dc:title&gt;"
           "&lt;/DIDL-Lite&gt;"},
          {"DesiredFirstTrackNumberEnqueued", "1"},
          {"EnqueueAsNext", "1"}}},
        {"RemoveAllTracksFromQueue",
         [&](auto& ip) { return run(av_transport_simple(http_, ip, "RemoveAllTracksFromQueue")); },
         kAvTransportPath,
         kAv,
         "RemoveAllTracksFromQueue",
         {{"InstanceID", "0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, only_request_to would also count the requests of the rows before.
        sim_->clear_requests();
        auto result = c.call(a_);
        EXPECT_TRUE(result) << error_of(result);
        const auto request = only_request_to(a_);
        EXPECT_EQ(request.target, c.path);
        EXPECT_EQ(request.action, c.action);
        // Comparing the complete body checks the order of the arguments as well as their names and
        // values.
        EXPECT_EQ(request.body, build_envelope(c.service, c.action, c.args));
    }
}

TEST_F(Playback, ReadsGiveThePlayersState) {
    sim_->set_volume(a_, 37);
    sim_->set_muted(a_, true);
    sim_->set_transport_state(a_, "PAUSED_PLAYBACK");
    // Comparing the Result directly with a value also covers failure, since an error equals no
    // value. The group volume on the next line comes from a different service but should agree
    // here.
    EXPECT_EQ(run(get_speaker_volume(http_, a_)), 37);
    EXPECT_EQ(run(get_volume(http_, a_)), 37);
    EXPECT_EQ(run(get_mute(http_, a_)), true);
    EXPECT_EQ(run(get_transport_info(http_, a_))->state, TransportState::paused_playback);

    sim_->set_muted(a_, false);
    sim_->set_transport_state(a_, "NO_MEDIA_PRESENT");  // not one the program acts on: kept as text
    EXPECT_EQ(run(get_mute(http_, a_)), false);
    auto other = run(get_transport_info(http_, a_));
    EXPECT_EQ(other->state, TransportState::other);
    EXPECT_EQ(other->text, "NO_MEDIA_PRESENT");
}

TEST_F(Playback, PlayModesAreTheCoordinatorsAndOnlyOnItsQueue) {
    // The first address listed becomes the coordinator: a leads and b is its member.
    sim_->regroup({{a_, b_}});
    ASSERT_TRUE(run(set_play_mode(http_, a_, {true, Repeat::all})));
    ASSERT_TRUE(run(set_crossfade(http_, a_, true)));
    EXPECT_EQ(sim_->play_mode(a_), "SHUFFLE");
    EXPECT_EQ(run(get_play_mode(http_, b_)), (PlayMode{true, Repeat::all})) << "a member tells its coordinator's";
    EXPECT_EQ(run(get_crossfade(http_, b_)), true);

    // True only for a failure with this particular fault. A success or some other error does not
    // pass, so a timeout cannot be taken for a refusal.
    const auto not_supported = [](const Result<>& r) { return !r && is_play_mode_not_supported(r.error()); };
    EXPECT_TRUE(not_supported(run(set_play_mode(http_, b_, {}))));
    EXPECT_TRUE(not_supported(run(set_crossfade(http_, b_, false))));
    // Replaces the queue with a stream. The coordinator accepted both settings a moment ago and
    // now refuses them, so the refusal depends on what is loaded, not only on who is asked.
    sim_->set_transport_uri(a_, "x-sonosapi-stream:s1?sid=254", "");
    EXPECT_TRUE(not_supported(run(set_play_mode(http_, a_, {}))));
    EXPECT_TRUE(not_supported(run(set_crossfade(http_, a_, false))));
    // None of the refused writes changed anything: the mode and the crossfade set at the start are
    // still there.
    EXPECT_EQ(sim_->play_mode(a_), "SHUFFLE");
    EXPECT_TRUE(sim_->crossfade(a_));
    // A member refuses this too, but with a different fault. It must not be reported as an
    // unsupported play mode, which would point the caller to the wrong cause.
    auto member_timer = run(configure_sleep_timer(http_, b_, 15min));
    ASSERT_FALSE(member_timer);
    EXPECT_FALSE(is_play_mode_not_supported(member_timer.error())) << "only the coordinator has a timer: 800";
}

TEST_F(Playback, SleepTimersOutOfRangeAreNotSent) {
    // The element type is spelled out because 24h has another duration type than 0s and -1s, and a
    // braced list needs one common type. 24h is one second past the longest timer, 23:59:59.
    for (std::chrono::seconds duration : std::initializer_list<std::chrono::seconds>{0s, -1s, 24h}) {
        EXPECT_FALSE(run(configure_sleep_timer(http_, a_, duration))) << duration.count();
    }
    // The range is checked before anything is sent, so the errors above come from the client and
    // not from a player.
    EXPECT_TRUE(sim_->requests().empty());
}

// Follows the timer through its life by the generation, the second value in SleepTimer. It starts
// at 0 and goes up by one at each change: set gives 1, running out 2, set again 3, cancelled 4.
TEST(SleepTimer, CountsDownOnTheHouseholdsClockAndStopsTheGroup) {
    ManualClock clock;
    auto setup = sim::make_household(2);
    // The household keeps a pointer to this local clock. The clock is declared first, so it is
    // destroyed after the household.
    setup.clock = &clock;
    sim::Household home(std::move(setup));
    home.start();
    HttpClient http{kSoapClientOptions};
    const std::string a = home.ip_of("Room 01"), b = home.ip_of("Room 02");
    home.regroup({{a, b}});
    home.set_transport_state(a, "PLAYING");
    EXPECT_EQ(run(get_sleep_timer(http, a)), (SleepTimer{std::nullopt, 0}));

    ASSERT_TRUE(run(configure_sleep_timer(http, a, 30min)));
    clock.advance(2s);
    EXPECT_EQ(run(get_sleep_timer(http, b)), (SleepTimer{1798s, 1})) << "0:29:58, asked at a member";
    // 2 + 1797 = 1799 s of the 1800 s have passed, so the group still plays. The last second stops
    // it, and this is seen at the member b although the timer was set on a.
    clock.advance(1797s);
    EXPECT_EQ(home.transport_state(b), "PLAYING");
    clock.advance(1s);
    EXPECT_EQ(home.transport_state(b), "STOPPED");
    EXPECT_EQ(run(get_sleep_timer(http, a)), (SleepTimer{std::nullopt, 2}));

    home.set_transport_state(a, "PLAYING");
    ASSERT_TRUE(run(configure_sleep_timer(http, a, 15min)));
    ASSERT_TRUE(run(configure_sleep_timer(http, a, std::nullopt)));
    // Well past the 15 minutes, so a timer that was still running would have stopped the group by
    // now.
    clock.advance(1h);
    EXPECT_EQ(home.transport_state(a), "PLAYING") << "cancelled";
    EXPECT_EQ(run(get_sleep_timer(http, a)), (SleepTimer{std::nullopt, 4}));
}

TEST_F(Playback, GroupOperationsReachEveryMember) {
    // The limit to 100 applies to every player in the list, not just the first.
    ASSERT_TRUE(run(set_volume_uniform(http_, {a_, b_, c_}, 150)));
    ASSERT_TRUE(run(set_mute_uniform(http_, {a_, b_, c_}, true)));
    for (const auto& ip : {a_, b_, c_}) {
        EXPECT_EQ(sim_->volume(ip), 100) << ip;
        EXPECT_TRUE(sim_->muted(ip)) << ip;
    }
}

TEST_F(Playback, EmptyAddressListSucceedsWithoutARequest) {
    // With no players there is nothing that can fail, so an empty list is a success. Callers need
    // no check of their own.
    EXPECT_TRUE(run(set_volume_uniform(http_, {}, 30)));
    EXPECT_TRUE(run(set_mute_uniform(http_, {}, true)));
    EXPECT_TRUE(sim_->requests().empty());
}

TEST_F(Playback, GroupErrorIsTheFirstInListOrderAfterTheSlowerOnesBefore) {
    // Makes the first player slow and the second fail at once, so the order of the list and the
    // order in time disagree.
    sim_->set_delay(a_, 300ms);
    sim_->fail_next(b_, "SetVolume", 1, 402);
    const auto start = std::chrono::steady_clock::now();
    auto result = run(set_volume_uniform(http_, {a_, b_, c_}, 55));
    const auto waited = std::chrono::steady_clock::now() - start;

    ASSERT_FALSE(result);
    EXPECT_TRUE(error_of(result).starts_with("SOAP SetVolume failed (500 Internal Server Error): "))
        << error_of(result);
    EXPECT_NE(error_of(result).find("<errorCode>402</errorCode>"), std::string::npos) << error_of(result);
    // b failed at once, but its error is only reported once a has answered.
    EXPECT_GE(waited, 300ms);
    EXPECT_EQ(sim_->volume(a_), 55);
    // c is neither cancelled nor waited for once b's error is returned, so its change may land
    // after the call ends and has to be polled for. a comes before b in the list and had already
    // answered, so its volume can be read directly.
    EXPECT_TRUE(test::eventually([&] { return sim_->count(c_, "SetVolume") == 1 && sim_->volume(c_) == 55; }));
}

TEST_F(Playback, GroupErrorFollowsListOrderNotTime) {
    // Both players fail here, and the one listed first fails later. Reporting the earliest failure
    // would give 402; going by the list gives 800, so the same faults give the same error whatever
    // the timing.
    sim_->set_delay(a_, 200ms);
    sim_->fail_next(a_, "SetMute", 1, 800);
    sim_->fail_next(b_, "SetMute", 1, 402);
    auto result = run(set_mute_uniform(http_, {a_, b_, c_}, true));
    ASSERT_FALSE(result);
    EXPECT_NE(error_of(result).find("<errorCode>800</errorCode>"), std::string::npos) << error_of(result);
    EXPECT_TRUE(test::eventually([&] { return sim_->muted(c_); }));
}

// Three tasks cover the cases: one succeeds, one throws, one is still waiting when the exception
// comes. The exception must come out as an ordinary error Result carrying its what() text, and
// must not escape to the caller or stop the third task.
TEST(AwaitAllInListOrder, ATaskThatThrowsFailsWithItsDescription) {
    std::vector<Task<>> tasks;
    tasks.push_back([]() -> Task<> { co_return Result<>{}; }());
    tasks.push_back([]() -> Task<> {
        throw std::runtime_error("member task broke");
        // Never reached, but needed: co_return is what makes this lambda a coroutine. Without it
        // the exception would be thrown while the list is being filled, before
        // await_all_in_list_order is called.
        co_return Result<>{};
    }());
    std::atomic<bool> third_ran{false};
    // The flag is passed as a parameter, not captured. The lambda object is a temporary that is
    // gone before the coroutine's body runs, so a capture would dangle, while parameters are
    // copied into the coroutine's own frame.
    tasks.push_back([](std::atomic<bool>* ran) -> Task<> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 50ms);
        co_await timer.async_wait(boost::asio::use_awaitable);
        *ran = true;
        co_return Result<>{};
    }(&third_ran));
    auto result = run(await_all_in_list_order(std::move(tasks)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "member task broke");
    EXPECT_TRUE(third_ran);  // not cancelled: the io_context ran it to its end
}

TEST_F(Playback, FaultSevenHundredOneIsInTheMessage) {
    // The fault is set for one Play only, which is why the same call succeeds at the end: a
    // refused action leaves the client usable.
    sim_->fail_next(a_, "Play", 1, 701);
    auto refused = run(play(http_, a_));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(error_of(refused).starts_with("SOAP Play failed (500 Internal Server Error): ")) << error_of(refused);
    EXPECT_NE(error_of(refused).find("701"), std::string::npos);
    EXPECT_TRUE(run(play(http_, a_)));
}

// Sends each favorite's URI and metadata out and reads back what the player stored, both as the
// loaded URI and as a queue entry. The text is escaped for the request and decoded by the player,
// so a missing or doubled escape would show up as a difference.
TEST_F(Playback, FavoriteMetadataArrivesExactlyAsThePlayerSentIt) {
    for (const auto& favorite : sim_->favorites()) {
        // A favorite without a URI has nothing to load.
        if (favorite.uri.empty()) continue;
        SCOPED_TRACE(favorite.title);
        ASSERT_TRUE(run(set_av_transport_uri(http_, a_, favorite.uri, favorite.metadata)));
        EXPECT_EQ(sim_->transport_uri(a_), favorite.uri);
        EXPECT_EQ(sim_->transport_metadata(a_), favorite.metadata);
        ASSERT_TRUE(run(add_uri_to_queue(http_, a_, favorite.uri, favorite.metadata)));
        ASSERT_FALSE(sim_->queue_items(a_).empty());
        // The action asks for position 1, so the entry just added is at the front even though
        // earlier favorites are still in the queue.
        EXPECT_EQ(sim_->queue_items(a_).front().uri, favorite.uri);
        EXPECT_EQ(sim_->queue_items(a_).front().metadata, favorite.metadata);
    }
}

TEST_F(Playback, KeptConnectionIsReusedWhereThePlayerAllowsIt) {
    sim_->set_keep_alive(a_, true);
    // Five calls over a single accepted connection show that the client holds on to it between
    // separate runs.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(run(get_speaker_volume(http_, a_)));
    EXPECT_EQ(sim_->connections_accepted(a_), 1u);

    // Real players close after every reply: every request still succeeds.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(run(get_speaker_volume(http_, b_)));
    EXPECT_EQ(sim_->connections_accepted(b_), 5u);
}

TEST_F(Playback, EachClientKeepsItsOwnConnections) {
    // No client hidden behind the actions: what one client keeps, another
    // does not share.
    sim_->set_keep_alive(a_, true);
    HttpClient other(kSoapClientOptions);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(run(get_speaker_volume(http_, a_)));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(run(get_speaker_volume(other, a_)));
    // Counted on both sides: each client opened one connection for its three calls, and the player
    // accepted 1 + 1 = 2. A pool shared by the clients would have shown fewer.
    EXPECT_EQ(http_.connections_opened(), 1u);
    EXPECT_EQ(other.connections_opened(), 1u);
    EXPECT_EQ(sim_->connections_accepted(a_), 2u);
}

TEST_F(Playback, SilentPlayerHitsTheFiveSecondLimit) {
    // The player takes the request and never answers, so the test really waits the five seconds
    // set in kSoapClientOptions.
    sim_->set_silent(a_, true);
    auto result = run(get_transport_info(http_, a_));
    ASSERT_FALSE(result);
    EXPECT_NE(error_of(result).find("timed out after 5000 ms"), std::string::npos) << error_of(result);
}

TEST_F(Playback, RefusedConnectionAndBadAddressAreErrors) {
    sim_->set_offline(a_, true);
    auto refused = run(pause(http_, a_));
    ASSERT_FALSE(refused);
    EXPECT_NE(error_of(refused).find("Connection refused"), std::string::npos) << error_of(refused);

    // An empty address fails when the URL is built, before a connection is tried, so its message
    // differs from that of a player that cannot be reached.
    auto empty = run(get_volume(http_, ""));
    ASSERT_FALSE(empty);
    EXPECT_NE(error_of(empty).find("invalid URL"), std::string::npos) << error_of(empty);
}

TEST_F(Playback, MalformedRepliesFallBackToTheFixedValues) {
    // The state is chosen to differ from every fallback value below, so a reply that was read
    // after all could not pass for a fallback.
    sim_->set_volume(a_, 44);
    sim_->set_muted(a_, true);
    sim_->set_transport_state(a_, "PLAYING");
    for (const char* action : {"GetVolume", "GetGroupVolume", "GetMute", "GetTransportInfo"}) {
        sim_->malform_next(a_, action);
    }
    // A reply that arrives but cannot be read is not an error: the reads still succeed, with 0,
    // false or unknown. A caller cannot tell such a 0 from a real volume of 0. The state unknown
    // is kept apart from other, which stands for readable text the program does not act on.
    EXPECT_EQ(run(get_speaker_volume(http_, a_)), 0);
    EXPECT_EQ(run(get_volume(http_, a_)), 0);
    EXPECT_EQ(run(get_mute(http_, a_)), false);
    EXPECT_EQ(run(get_transport_info(http_, a_))->state, TransportState::unknown);
    // The next replies are whole again.
    EXPECT_EQ(run(get_speaker_volume(http_, a_)), 44);
}

TEST_F(Playback, OversizedReplyIsAClearError) {
    // 5 MiB is 5242880 bytes, above the client's limit of 4194304, which is 4 MiB.
    sim_->oversize_next(a_, "GetTransportInfo", 5 * 1024 * 1024);
    auto big = run(get_transport_info(http_, a_));
    ASSERT_FALSE(big);
    EXPECT_NE(error_of(big).find("reply body exceeds 4194304 bytes"), std::string::npos) << error_of(big);
    // The oversized reply leaves nothing behind that would spoil the next request from the same
    // client.
    EXPECT_TRUE(run(get_transport_info(http_, a_)));
}

}  // namespace
}  // namespace trellin::sonos
