// The core's state has one owner: its strand.
#include "app/core/app.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "platform/headless/headless_shell.h"
#include "support/on_core.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace trellin::app {
namespace {

// Shows that the core's state can be written and read back through on_core, and that touching it
// straight from the test's thread aborts when strand checks are built in. The fixture gives each
// test a new App over a headless shell, a manual clock and a temporary settings directory, which
// goes once the runtime has stopped.
class CoreStrand : public ::testing::Test {
protected:
    CoreStrand() {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/trellin-core-strand-XXXXXX";
        root_ = ::mkdtemp(pattern);
        app_ = std::make_shared<App>(shell_, clock_, runtime_, config::SettingsFile(root_), config::AppConfig{});
    }
    ~CoreStrand() override {
        runtime_.stop();
        std::filesystem::remove_all(root_);
    }

    platform::HeadlessShell shell_;
    ManualClock clock_;
    Runtime runtime_{2};
    std::filesystem::path root_;
    std::shared_ptr<App> app_;
};

TEST_F(CoreStrand, StateIsReachedOnTheStrand) {
    test::on_core(*app_, [](App& app) { app.state().volume = 42; });
    EXPECT_EQ(test::on_core(*app_, [](App& app) { return app.state().volume; }), 42);
}

#ifdef TRELLIN_STRAND_CHECKS
TEST_F(CoreStrand, StateTouchedOffTheStrandAborts) {
    EXPECT_DEATH((void)app_->state().volume, "off the core's strand");
}
#endif

}  // namespace
}  // namespace trellin::app
