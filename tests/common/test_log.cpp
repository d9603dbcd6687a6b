#include "log/log.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace trellin {
namespace {

TEST(Log, DirectivesSetLevelsPerTarget) {
    ::setenv("TRELLIN_LOG", "info,trellin.sonos.topology=debug", 1);
    log::init_from_env();
    log::Capture capture;
    log::get("trellin")->debug("root debug hidden");
    log::get("trellin")->info("root info shown");
    log::get("trellin.sonos.topology")->debug("topology debug shown");
    log::get("trellin.sonos")->debug("parent target is not matched");
    EXPECT_FALSE(capture.contains("root debug hidden"));
    EXPECT_TRUE(capture.contains("root info shown"));
    EXPECT_TRUE(capture.contains("topology debug shown"));
    EXPECT_FALSE(capture.contains("parent target"));
    auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().target, "trellin.sonos.topology");
}

TEST(Log, DefaultFilterIsInfo) {
    ::unsetenv("TRELLIN_LOG");
    log::init_from_env();
    log::Capture capture;
    log::get("trellin.test.default")->debug("hidden");
    log::get("trellin.test.default")->warn("shown");
    EXPECT_EQ(capture.count("hidden"), 0u);
    EXPECT_EQ(capture.count("shown"), 1u);
}

}  // namespace
}  // namespace trellin
