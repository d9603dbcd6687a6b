// The whole program as a Mac runs it, under GNUstep: the core on AppKitShell
// (with the Apple-only files' stand-ins and the stand-in status bar) against
// the simulated household, driven through the status item's own paths: the
// button's action for clicks, the scroll monitor's handler for the wheel, the
// shown menu's items for choices. The main thread runs AppKit's loop; a
// driver thread acts as the user and hands each step to the loop. The
// program's own waits run on a ManualClock.
#import <AppKit/AppKit.h>
#include <objc/runtime.h>

#include "app/commands/scroll_volume.h"
#include "app/household/startup_discovery.h"
#include "app/run/run.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "config/settings.h"
#include "log/log.h"
#include "macos/stand_ins/stand_ins.h"
#include "macos/synthetic_events.h"
#include "platform/macos/appkit_shell.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/ns_text.h"
#include "sim/household.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace trellin::platform::macos {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::make_current;
using trellin::test::eventually;
using test::mouse_event;

constexpr const char* kKitchen = "RINCON_KITCHEN0001400";
constexpr const char* kDen = "RINCON_DEN00000001400";
constexpr const char* kOffice = "RINCON_OFFICE000001400";

// Kitchen leads Den; Office stands alone at volume 20.
sim::HouseholdSetup household() {
    sim::HouseholdSetup setup;
    setup.players = {
        {.uuid = kKitchen, .room = "Kitchen", .volume = 20},
        {.uuid = kDen, .room = "Den", .volume = 30},
        {.uuid = kOffice, .room = "Office", .volume = 20},
    };
    setup.groups = {{kKitchen, {kKitchen, kDen}}};
    return setup;
}

// Counts the objects that carry each task to the main loop, posted and
// freed: the class is the shell's own, counted from outside through the
// runtime (each carrier posts itself once).
struct TaskCount {
    std::atomic<int> made{0};
    std::atomic<int> made_off_main{0};
    std::atomic<int> freed{0};
};
TaskCount task_count;
IMP base_post = nullptr;
IMP base_dealloc = nullptr;

void counting_post(id self, SEL selector, SEL action, id argument, BOOL wait) {
    ++task_count.made;
    if (![NSThread isMainThread]) ++task_count.made_off_main;
    reinterpret_cast<void (*)(id, SEL, SEL, id, BOOL)>(base_post)(self, selector, action, argument, wait);
}

void counting_dealloc(id self, SEL selector) {
    ++task_count.freed;
    reinterpret_cast<void (*)(id, SEL)>(base_dealloc)(self, selector);
}

void count_main_thread_tasks() {
    Class task = (Class)objc_getClass("TRMainThreadTask");
    ASSERT_NE(task, Nil);
    [(id)task class];  // the runtime sets the class up at its first message: before it changes
    SEL post = @selector(performSelectorOnMainThread:withObject:waitUntilDone:);
    base_post = class_getMethodImplementation([NSObject class], post);
    base_dealloc = class_getMethodImplementation([NSObject class], @selector(dealloc));
    ASSERT_TRUE(class_addMethod(task, post, reinterpret_cast<IMP>(counting_post), "v@::@c"));
    ASSERT_TRUE(class_addMethod(task, @selector(dealloc), reinterpret_cast<IMP>(counting_dealloc), "v@:"));
}

// Runs `step` on the main loop and waits for it, from the driver thread.
template <class Step>
auto on_main(Step step) -> decltype(step()) {
    using Value = decltype(step());
    auto done = std::make_shared<std::promise<Value>>();
    std::future<Value> result = done->get_future();
    post_to_main_loop([done, step]() mutable {
        if constexpr (std::is_void_v<Value>) {
            step();
            done->set_value();
        } else {
            done->set_value(step());
        }
    });
    if (result.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "the main loop did not run a step";
        std::abort();  // the loop is stuck: nothing else can end the run
    }
    return result.get();
}

NSStatusBarButton* status_button() {
    if (stand_in::record().status_items.empty()) return nil;
    return [(NSStatusItem*)stand_in::record().status_items[0] button];
}

// Clicks the status item with `type` as the current event, as AppKit's loop
// hands a release to the button.
void click(NSEventType type) {
    NSStatusBarButton* button = status_button();
    make_current(mouse_event(type, 0, [[button window] windowNumber]));
    [button performClick:nil];
}

// Chooses the item titled `title` in `menu` or one of its submenus.
bool choose(NSMenu* menu, const std::string& title) {
    for (NSInteger i = 0; i < [menu numberOfItems]; ++i) {
        NSMenuItem* item = [menu itemAtIndex:i];
        if ([item hasSubmenu] && choose([item submenu], title)) return true;
        if (![item hasSubmenu] && std_text([item title]) == title) {
            [menu performActionForItemAtIndex:i];
            return true;
        }
    }
    return false;
}

// Right-clicks the status item and chooses `title` in the menu it shows.
// Returns how many menus have been shown.
std::size_t choose_in_menu(const std::string& title) {
    return on_main([title] {
        stand_in::record().while_menu_open = [title](NSMenu* menu) { EXPECT_TRUE(choose(menu, title)) << title; };
        click(NSEventTypeRightMouseUp);
        stand_in::record().while_menu_open = nullptr;
        return stand_in::record().menus_shown.size();
    });
}

std::string button_title() {
    return on_main([] { return status_button() ? std_text([status_button() title]) : std::string(); });
}

class AppKitCoreTest : public ::testing::Test {
protected:
    AppKitCoreTest() {
        char pattern[] = "/tmp/trellin-appkit-XXXXXX";
        root_ = fs::path(::mkdtemp(pattern));
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::setenv("TRELLIN_LOG", "info,trellin=debug", 1);
        log::init_from_env();
        stand_in::record() = {};
    }
    ~AppKitCoreTest() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string saved_target() const {
        std::ifstream in(root_ / "trellin" / "config.json");
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = config::parse(text.str());
        return parsed ? parsed->default_target_id.value_or("") : std::string();
    }

    // Ends the start-up search's window once every answer has come.
    void end_search() {
        ASSERT_TRUE(eventually(
            [&] { return clock_.sleepers_for(app::kDiscoveryWindow) > 0 && home_->ssdp_answers_due() == 0; }, 20s));
        clock_.advance(app::kDiscoveryWindow);
    }

    // The first events of a room's transport and volume have been answered:
    // none arrives late to undo what a step does.
    bool first_events_answered(const std::string& room) const {
        int answered = 0;
        for (const auto& sent : home_->notifications()) {
            if (sent.player_ip == home_->ip_of(room) && sent.seq == 0 && sent.status == 200 &&
                (sent.service == "AVTransport" || sent.service == "RenderingControl"))
                ++answered;
        }
        return answered >= 2;
    }

    // The user's session, on the driver thread. Ends the program whatever
    // happens, so that the main loop never waits for a driver that gave up.
    void drive() {
        struct QuitAnyway {
            AppKitShell& shell;
            ~QuitAnyway() { shell.quit(); }
        } quit_anyway{*shell_};
        end_search();
        // The saved target has been read (its transport actions come last).
        ASSERT_TRUE(eventually([&] { return home_->count("Kitchen", "GetCurrentTransportActions") >= 1; }, 20s));
        ASSERT_TRUE(on_main([] { return status_button() != nil; }));

        // A left click plays the group at its coordinator.
        on_main([] { click(NSEventTypeLeftMouseUp); });
        ASSERT_TRUE(eventually([&] { return home_->count("Kitchen", "Play") == 1; }));
        EXPECT_EQ(home_->count("Den", "Play"), 0u);
        EXPECT_EQ(home_->transport_state("Kitchen"), "PLAYING");

        // A right click shows the menu; choosing a speaker there saves it and reads it.
        ASSERT_EQ(choose_in_menu("Office"), 1u);
        ASSERT_TRUE(eventually([&] { return log_.count("its state is read") == 1; }, 20s));
        ASSERT_TRUE(eventually([&] { return home_->count("Office", "GetCurrentTransportActions") >= 1; }));
        EXPECT_EQ(saved_target(), std::string("speaker:") + kOffice);
        ASSERT_TRUE(eventually([&] { return first_events_answered("Office"); }));

        // A worker thread's Now Playing update reaches the media centre on the main thread.
        ASSERT_TRUE(eventually([] {
            return on_main([] {
                const auto& published = stand_in::record().published;
                return !published.empty() && published.back().target_name == "Office";
            });
        }));
        EXPECT_TRUE(on_main([] { return stand_in::record().published_on_main_thread; }));
        EXPECT_GT(task_count.made_off_main.load(), 0);

        // A wheel notch up over the item steps the volume once; the title follows.
        ASSERT_TRUE(on_main([] {
            NSInteger window = [[status_button() window] windowNumber];
            return stand_in::record().scroll_monitor &&
                   !stand_in::record().scroll_monitor(test::scroll_event(window, 1.0));
        }));
        ASSERT_TRUE(eventually([] { return button_title() == "21%"; }));
        ASSERT_TRUE(eventually([&] { return clock_.sleepers_for(app::kScrollSendDelay) == 1; }));
        clock_.advance(app::kScrollSendDelay);
        ASSERT_TRUE(eventually([&] { return home_->volume("Office") == 21; }));
        EXPECT_EQ(home_->count("Office", "SetVolume"), 1u);

        // Quit from the menu ends the loop.
        ASSERT_EQ(choose_in_menu("Quit"), 2u);
    }

    log::Capture log_;
    ManualClock clock_;
    Runtime runtime_{2};
    std::unique_ptr<sim::Household> home_;
    std::optional<AppKitShell> shell_;
    fs::path root_;
};

TEST_F(AppKitCoreTest, TheUsersSessionThroughTheStatusItem) {
    count_main_thread_tasks();
    home_ = std::make_unique<sim::Household>(household());
    home_->set_ssdp_answer_delay(0ms, 0ms);
    home_->set_transport_state("Kitchen", "PAUSED_PLAYBACK");
    home_->start();
    fs::create_directories(root_ / "trellin");
    std::ofstream(root_ / "trellin" / "config.json") << R"({"default_target_id": "group:)" << kKitchen << R"("})";

    shell_.emplace();
    std::thread driver([this] { drive(); });
    const int status = app::run_app(*shell_, clock_, runtime_, root_ / "trellin");
    driver.join();
    EXPECT_EQ(status, 0);
    runtime_.stop();
    clock_.drop_sleepers();
    shell_.reset();

    // Every task carried to the main loop has been freed, also those made
    // on worker threads (tasks posted as the loop ended run once it turns).
    NSDate* deadline = [NSDate dateWithTimeIntervalSinceNow:10.0];
    while (task_count.freed != task_count.made && [deadline timeIntervalSinceNow] > 0) {
        @autoreleasepool {
            [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode
                                     beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.05]];
        }
    }
    EXPECT_GT(task_count.made.load(), 0);
    EXPECT_EQ(task_count.freed.load(), task_count.made.load());
    home_->stop();
}

}  // namespace
}  // namespace trellin::platform::macos
