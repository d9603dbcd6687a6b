/*
 * Tests how TRELLIN_LOG filters messages by target and how a line's timestamp is written. The
 * filter tests follow one order: set the variable, call init_from_env so that it is read, then
 * open a Capture and log. The filter is shared state, which is why both set it up afresh.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace trellin {
namespace {

TEST(Log, DirectivesSetLevelsPerTarget) {
    ::setenv("TRELLIN_LOG", "info,trellin.sonos.topology=debug", 1);
    log::init_from_env();
    log::Capture capture;
    log::get("trellin")->debug("root debug hidden");
    log::get("trellin")->info("root info shown");
    log::get("trellin.sonos.topology")->debug("topology debug shown");
    // The directive names a longer target, so trellin.sonos stays at the general info level and
    // its debug message is dropped.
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
    // Reading the environment again replaces the filter an earlier test may have set.
    log::init_from_env();
    log::Capture capture;
    log::get("trellin.test.default")->debug("hidden");
    log::get("trellin.test.default")->warn("shown");
    EXPECT_EQ(capture.count("hidden"), 0u);
    EXPECT_EQ(capture.count("shown"), 1u);
}

TEST(Log, LineTimeIsUtcWithItsZ) {
    // Local time nine hours ahead of UTC: a local timestamp would read 12:04.
    const char* old_tz = std::getenv("TZ");
    // Copied because the setenv below may invalidate the pointer from getenv.
    const std::string saved = old_tz ? old_tz : "";
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    const auto when =
        spdlog::log_clock::time_point(std::chrono::milliseconds(1704164645678));  // 2024-01-02T03:04:05.678Z
    // Built by hand with a fixed time, so the output does not depend on the clock.
    spdlog::details::log_msg msg(when, spdlog::source_loc{}, "trellin.test", spdlog::level::info, "hello");
    spdlog::memory_buf_t out;
    log::line_formatter()->format(msg, out);
    // The buffer is not null-terminated, so its size has to be passed.
    const std::string line(out.data(), out.size());
    if (old_tz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_TRUE(line.starts_with("2024-01-02T03:04:05.678Z ")) << line;
    EXPECT_NE(line.find("trellin.test: hello"), std::string::npos) << line;
}

}  // namespace
}  // namespace trellin
