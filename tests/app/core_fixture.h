#pragma once
// The whole core on the headless shell, against a simulated household in this
// process: run_app on a thread of its own acting as the main thread, a
// ManualClock for the program's own waits, settings in a temporary directory.
#include "app/household/startup_discovery.h"
#include "app/model/tray_images.h"
#include "app/run/run.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "config/settings.h"
#include "log/log.h"
#include "platform/headless/headless_shell.h"
#include "sim/household.h"
#include "sonos/http_client.h"
#include "support/eventually.h"

#include <gtest/gtest.h>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trellin::app::testing_core {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* kKitchen = "RINCON_KITCHEN0001400";
inline constexpr const char* kDen = "RINCON_DEN00000001400";
inline constexpr const char* kBath = "RINCON_BATH0000001400";
inline constexpr const char* kOffice = "RINCON_OFFICE000001400";
inline constexpr const char* kContainerUri = "x-rincon-cpcontainer:1006206cspotify%3aplaylist%3a37i9";
inline constexpr const char* kStreamUri = "x-sonosapi-stream:s24940?sid=254&flags=8224&sn=0";

// Kitchen (.2), Den (.3) and Bath (.4) play as one group led by Kitchen;
// Office (.5) stands alone. Sorted targets: Bath, Den, Kitchen,
// Kitchen + Den + Bath, Office.
inline sim::HouseholdSetup home_setup() {
    sim::HouseholdSetup setup;
    setup.players = {
        {.uuid = kKitchen, .room = "Kitchen", .volume = 20},
        {.uuid = kDen, .room = "Den", .volume = 30},
        {.uuid = kBath, .room = "Bath", .volume = 40},
        {.uuid = kOffice, .room = "Office", .volume = 20},
    };
    setup.groups = {{kKitchen, {kKitchen, kDen, kBath}}};
    setup.favorites = {
        {.id = "FV:2/1", .title = "Road Trip", .uri = kContainerUri},
        {.id = "FV:2/2", .title = "Radio \"One\" & Co", .uri = kStreamUri},
    };
    return setup;
}

inline std::string group_id(const char* uuid) { return std::string("group:") + uuid; }
inline std::string speaker_id(const char* uuid) { return std::string("speaker:") + uuid; }

// What the status item shows for a tray image: its pixels and its themed icon.
inline platform::Image image_of(TrayImage image) {
    auto decoded = decode_png(tray_png(image));
    EXPECT_TRUE(decoded);
    if (!decoded) return platform::Image{};
    decoded->icon_name = tray_icon_name(image);
    return *decoded;
}

// The first action entry with this id, anywhere in the menu.
inline const platform::MenuEntry* find_entry(const platform::Menu& menu, std::string_view id) {
    for (const auto& entry : menu) {
        if (entry.has_id() && entry.id == id) return &entry;
        if (entry.kind == platform::MenuEntry::Kind::submenu) {
            if (const auto* found = find_entry(entry.children, id)) return found;
        }
    }
    return nullptr;
}

inline const platform::MenuEntry* find_submenu(const platform::Menu& menu, std::string_view title_prefix) {
    for (const auto& entry : menu) {
        if (entry.kind == platform::MenuEntry::Kind::submenu && entry.title.starts_with(title_prefix)) return &entry;
    }
    return nullptr;
}

inline std::vector<std::string> titles(const platform::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu) out.push_back(entry.title);
    return out;
}

class CoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The per-request debug lines are part of what the tests check.
        ::setenv("TRELLIN_LOG",
                 "info,trellin=debug,trellin.sonos.favorites=debug,trellin.media_keys=debug,trellin.album_art=debug",
                 1);
        log::init_from_env();
    }

    CoreTest() {
        char pattern[] = "/tmp/trellin-core-XXXXXX";
        root_ = fs::path(::mkdtemp(pattern));
        settings_dir_ = root_ / "trellin";
        // The speaker cache goes here, never to the real home directory.
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    }

    ~CoreTest() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void TearDown() override { stop_app(); }

    void start_household(sim::HouseholdSetup setup = home_setup()) {
        home_ = std::make_unique<sim::Household>(std::move(setup));
        // The search window is on the manual clock, so answers spread in real
        // time only slow the tests down; a test about the spread sets it.
        home_->set_ssdp_answer_delay(0ms, 0ms);
        home_->start();
    }

    void write_settings(const std::string& json) {
        fs::create_directories(settings_dir_);
        std::ofstream(settings_dir_ / "config.json") << json;
    }

    std::optional<config::AppConfig> saved_settings() const {
        std::ifstream in(settings_dir_ / "config.json");
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = config::parse(text.str());
        if (!parsed) return std::nullopt;
        return *parsed;
    }

    // Starts the core; by default waits until discovery is over and the poll
    // loop sleeps.
    void start_app(bool wait_for_discovery = true) {
        main_ = std::thread([this] { exit_status_ = run_app(shell_, clock_, runtime_, settings_dir_, prepare_); });
        ASSERT_TRUE(shell_.wait_until_running());
        if (wait_for_discovery) this->wait_for_discovery();
    }

    // Ends the start-up search's window, then waits until the poll loop is
    // the only sleeper.
    void wait_for_discovery() {
        end_search();
        ASSERT_TRUE(test::eventually([&] { return clock_.sleepers() == 1 && !search_open(); }, 20s));
        drain();
    }

    // A search sleeps through its window on the clock.
    bool search_open() const { return clock_.sleepers_for(kDiscoveryWindow) > 0; }

    // Waits for a search's window to open, and for the household to have
    // sent every answer it owes (their spread is real time), then ends the
    // window. Time moves on by the window, as it does for a real search.
    void end_search() {
        ASSERT_TRUE(test::eventually([&] { return search_open() && (!home_ || home_->ssdp_answers_due() == 0); }, 20s))
            << "no search window open";
        clock_.advance(kDiscoveryWindow);
    }

    // Quit, then stop the run time, then drop the sleepers, in that order.
    void stop_app() {
        if (!main_.joinable()) return;
        shell_.quit();
        main_.join();
        runtime_.stop();
        clock_.drop_sleepers();
    }

    // Waits until the first event of each of `services` at `room` has been
    // answered, so that a late first event cannot overwrite what a test does
    // next with the state of before.
    void wait_for_first_events(const std::string& room, std::initializer_list<std::string_view> services) {
        ASSERT_TRUE(test::eventually([&] {
            auto sent = home_->notifications();
            return std::ranges::all_of(services, [&](std::string_view service) {
                return std::ranges::any_of(sent, [&](const sim::NotifyRecord& n) {
                    return n.player_ip == ip(room.c_str()) && n.service == service && n.seq == 0 && n.status == 200;
                });
            });
        })) << "no first events from "
            << room;
        drain();
    }

    // Lets every task posted to the core's strand so far run, then every
    // task posted to the main thread, so the views the core pushed meanwhile
    // have reached the shell. Twice round the strand: a step running when the
    // first round is posted may post more behind it (a push of the view).
    void drain() {
        for (int round = 0; round < 2; ++round) {
            auto ran = std::make_shared<std::promise<void>>();
            std::future<void> done = ran->get_future();
            boost::asio::post(runtime_.strand(), [ran] { ran->set_value(); });
            if (done.wait_for(60s) != std::future_status::ready) {
                ADD_FAILURE() << "the core's strand did not drain";
                return;
            }
        }
        shell_.run_on_main([] {});
    }

    // Every request the core sent has its answer, and what the answers
    // started has run on the strand: the way to show that a slow reply
    // changed nothing, without waiting out its delay in real time.
    void settle_requests() {
        for (int round = 0; round < 100; ++round) {
            ASSERT_TRUE(test::eventually([] { return sonos::HttpClient::requests_in_flight() == 0; }, 20s))
                << sonos::HttpClient::requests_in_flight() << " requests still in flight";
            drain();
            if (sonos::HttpClient::requests_in_flight() == 0) return;
        }
        ADD_FAILURE() << "requests kept starting";
    }

    // Opens the menu once the core has pushed what it knows.
    platform::Menu open_menu() {
        drain();
        return shell_.open_menu();
    }

    // Waits until exactly n coroutines sleep on the clock, then drains.
    void settle(std::size_t sleepers) {
        ASSERT_TRUE(test::eventually([&] { return clock_.sleepers() == sleepers; }))
            << "sleepers: " << clock_.sleepers() << ", expected " << sleepers;
        drain();
    }

    // Moves time on and waits for the woken tasks to sleep again (or end)
    // until n sleep.
    void advance(Clock::duration d, std::size_t sleepers_after) {
        clock_.advance(d);
        settle(sleepers_after);
    }

    // One poll loop iteration, when the loop is the only sleeper.
    void poll() { advance(*clock_.next_deadline() - clock_.now(), 1); }

    // Chooses a menu entry, as the user does after opening the menu.
    void choose(const std::string& id) {
        open_menu();
        ASSERT_TRUE(shell_.choose(id)) << id;
    }

    // Chooses a target and waits until its state has been read and shown.
    void select(const std::string& target_id) {
        const std::size_t chosen = log_.count("its state is read");
        choose("target:" + target_id);
        ASSERT_TRUE(test::eventually([&] { return log_.count("its state is read") > chosen; }));
        drain();
    }

    // The actions the household received, as "ip Action", in order.
    std::vector<std::string> received() const {
        std::vector<std::string> out;
        for (const auto& r : home_->requests())
            out.push_back(r.player_ip + " " + (r.action.empty() ? r.method : r.action));
        return out;
    }

    // The SOAP actions only, in order, and the GENA requests only ("ip METHOD path").
    std::vector<std::string> received_actions() const {
        std::vector<std::string> out;
        for (const auto& r : home_->requests())
            if (!r.action.empty()) out.push_back(r.player_ip + " " + r.action);
        return out;
    }
    std::vector<std::string> received_gena() const {
        std::vector<std::string> out;
        for (const auto& r : home_->requests())
            if (r.method == "SUBSCRIBE" || r.method == "UNSUBSCRIBE")
                out.push_back(r.player_ip + " " + r.method + " " + r.target);
        return out;
    }

    std::string ip(const char* player) const { return home_->ip_of(player); }

    std::function<void(App&)> prepare_;  // runs before the core starts
    log::Capture log_;
    platform::HeadlessShell shell_;
    ManualClock clock_;
    Runtime runtime_{2};
    std::unique_ptr<sim::Household> home_;
    fs::path root_;
    fs::path settings_dir_;
    std::thread main_;
    int exit_status_ = -1;
};

}  // namespace trellin::app::testing_core
