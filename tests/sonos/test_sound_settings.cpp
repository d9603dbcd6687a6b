// One room's TV sound against the simulated household (private network
// namespace): an older soundbar (DialogLevel is the switch), a newer one
// (SpeechEnhanceEnabled is the switch, DialogLevel its intensity) and a
// speaker without HTControl.
#include "sim/household.h"
#include "sonos/discovery.h"
#include "sonos/event_sink.h"
#include "sonos/faults.h"
#include "sonos/gena.h"
#include "sonos/soap.h"
#include "sonos/sound_settings.h"
#include "support/eventually.h"
#include "support/run_async.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trellin::sonos {
namespace {

template <class T>
Result<T> run(boost::asio::awaitable<Result<T>> task) {
    return test::run_async(std::move(task));
}

// Three players with different sets of switches: Room 01 has none, TV has NightMode and
// DialogLevel, and Living Room has SpeechEnhanceEnabled as well. The tests rely on the starting
// values, night sound on at TV and off at Living Room.
sim::HouseholdSetup tv_household() {
    sim::HouseholdSetup setup = sim::make_household(1);  // "Room 01": no HTControl
    sim::PlayerSetup playbar;
    playbar.room = "TV";
    playbar.model = "Sonos Playbar";
    playbar.model_number = "S9";
    playbar.ht_control = true;
    playbar.night_mode = 1;
    setup.players.push_back(playbar);
    // A copy of the older soundbar, so ht_control carries over; night_mode does too and has to be
    // set back to 0.
    sim::PlayerSetup arc = playbar;
    arc.room = "Living Room";
    arc.model = "Sonos Arc";
    arc.model_number = "S19";
    arc.speech_enhance_switch = true;
    arc.night_mode = 0;
    setup.players.push_back(arc);
    return setup;
}

class SoundSettings : public ::testing::Test {
protected:
    void SetUp() override { home_.start(); }

    // googletest builds a fresh fixture for each test, so a switch set in one test is back at its
    // tv_household value in the next.
    sim::Household home_{tv_household()};
    HttpClient http_{kSoapClientOptions};
};

TEST_F(SoundSettings, SetEqSendsTypeAndValueWithoutAChannel) {
    ASSERT_TRUE(run(set_eq(http_, home_.ip_of("TV"), SoundSwitch::night_mode, false)));
    const auto seen = home_.requests_to("TV");
    // Exactly one request: set_eq sends its SetEQ without reading the switch before or after.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, kRenderingControlPath);
    // Comparing the whole body proves that no Channel argument is there and fixes the argument
    // order; a search for single values would miss both. The value false is sent as "0".
    EXPECT_EQ(seen[0].body, build_envelope(kRenderingControlType, "SetEQ",
                                           {{"InstanceID", "0"}, {"EQType", "NightMode"}, {"DesiredValue", "0"}}));
    EXPECT_EQ(home_.eq("TV", "NightMode"), 0);
}

TEST_F(SoundSettings, EachPlayerAnswersTheSwitchesItHas) {
    struct Case {
        std::string room;
        SoundSwitch which;
        std::optional<bool> read;  // nothing: fault 402
    };
    const Case cases[] = {
        {"TV", SoundSwitch::night_mode, true},
        {"TV", SoundSwitch::dialog_level, false},
        {"TV", SoundSwitch::speech_enhance_enabled, std::nullopt},  // older: DialogLevel is the switch
        {"Living Room", SoundSwitch::night_mode, false},
        {"Living Room", SoundSwitch::speech_enhance_enabled, false},
        {"Living Room", SoundSwitch::dialog_level, true},  // an intensity, never 0: not the switch
        {"Room 01", SoundSwitch::night_mode, std::nullopt},
        {"Room 01", SoundSwitch::dialog_level, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room + " " + std::string(eq_type(c.which)));
        auto got = run(get_eq(http_, home_.ip_of(c.room), c.which));
        if (c.read) {
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(*got, *c.read);
        } else {
            ASSERT_FALSE(got);
            // A switch the player lacks comes back as the fault for invalid arguments, so a caller
            // can tell it from other failures. Writing it has to fail as well, not pass silently.
            EXPECT_TRUE(is_invalid_args(got.error())) << got.error().message;
            EXPECT_FALSE(run(set_eq(http_, home_.ip_of(c.room), c.which, true)));
        }
    }
}

TEST_F(SoundSettings, SpeechEnhancementSetOnEitherSoundbarReadsBack) {
    for (auto [room, which] :
         {std::pair{"TV", SoundSwitch::dialog_level}, std::pair{"Living Room", SoundSwitch::speech_enhance_enabled}}) {
        SCOPED_TRACE(room);
        const std::string ip = home_.ip_of(room);
        // Both switches start out off, so reading back true shows that the write arrived, and the
        // false after it shows that the answer is not a fixed one.
        ASSERT_TRUE(run(set_eq(http_, ip, which, true)));
        EXPECT_EQ(run(get_eq(http_, ip, which)), true);
        ASSERT_TRUE(run(set_eq(http_, ip, which, false)));
        EXPECT_EQ(run(get_eq(http_, ip, which)), false);
    }
}

TEST_F(SoundSettings, AReplyWithoutAValueIsAParseError) {
    // The reply to the next GetEQ is spoilt; it must come back as an error and not as a switch
    // that is off.
    home_.malform_next("TV", "GetEQ");
    auto got = run(get_eq(http_, home_.ip_of("TV"), SoundSwitch::night_mode));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrorKind::parse) << got.error().message;
}

TEST_F(SoundSettings, TheDescriptionTellsWhichPlayersHaveThem) {
    for (auto [room, has] : {std::pair{"TV", true}, std::pair{"Living Room", true}, std::pair{"Room 01", false}}) {
        SCOPED_TRACE(room);
        auto outcome = test::run_async(
            fetch_device_description("http://" + home_.ip_of(room) + ":1400/xml/device_description.xml"));
        ASSERT_TRUE(outcome) << outcome.error().message;
        // has_ht_control comes from the device description, so a caller can learn it without
        // sending a GetEQ that would end in a fault on Room 01.
        EXPECT_EQ(outcome->device.has_ht_control, has);
    }
}

// Another app turns night sound on: the soundbar's RenderingControl event
// says so, in the form the reads use.
TEST_F(SoundSettings, ChangesFromElsewhereArriveAsTypedEvents) {
    test::RenderingEventSink events;
    for (const char* room : {"Living Room", "Room 01"}) {
        SCOPED_TRACE(room);
        auto sub = run(gena_subscribe(http_, home_.ip_of(room), kRenderingControlEvents, events.port(), "/event",
                                      std::chrono::seconds(1800), std::chrono::milliseconds(2000)));
        ASSERT_TRUE(sub) << sub.error().message;
        // Waits for the first event, because the lines below dereference events.last without a
        // check.
        ASSERT_TRUE(test::eventually([&] { return events.last(sub->sid).has_value(); }));
        if (std::string(room) == "Room 01") {
            // Equality covers the whole struct, so an event of Room 01 that carried a sound switch
            // would fail here.
            EXPECT_EQ(*events.last(sub->sid), (RenderingChange{.volume = 20, .muted = false}))
                << "a speaker says nothing of them";
            continue;
        }
        EXPECT_EQ(events.last(sub->sid)->night_mode, false);
        EXPECT_EQ(events.last(sub->sid)->speech_enhance_enabled, false);
        home_.set_eq(room, "NightMode", 1);
        ASSERT_TRUE(test::eventually([&] { return events.last(sub->sid)->night_mode == true; }));
        EXPECT_EQ(events.last(sub->sid)->speech_enhance_enabled, false);
        // DialogLevel arrives as true although nothing switched it on, just as get_eq reads it;
        // taken for the switch, it would contradict speech_enhance_enabled.
        EXPECT_EQ(events.last(sub->sid)->dialog_level, true) << "the newer soundbar's intensity";
    }
}

TEST(SoundSwitchNames, RoundTrip) {
    for (auto which : {SoundSwitch::night_mode, SoundSwitch::dialog_level, SoundSwitch::speech_enhance_enabled}) {
        EXPECT_EQ(parse_eq_type(eq_type(which)), which);
    }
    // Names are matched with their case, and one that does not match gives nothing instead of a
    // default switch.
    EXPECT_EQ(parse_eq_type("nightmode"), std::nullopt);
}

}  // namespace
}  // namespace trellin::sonos
