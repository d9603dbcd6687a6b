/*
 * Checks two pure helpers behind the menu commands: one turns the text of a volume entry and the
 * current volume into the requested volume, the other quotes a name for the log.
 */
#include "app/commands/menu_actions.h"

#include "app/commands/play_favorite.h"

#include <gtest/gtest.h>

#include <limits>

namespace trellin::app {
namespace {

TEST(RequestedVolume, StepsPresetsAndNonsense) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* rest;
        std::int32_t current;
        std::int32_t requested;
    };
    // Steps are 5 and the result is not clamped to 0..100: 98 up gives 103, 3 down gives -2. Text
    // that is not entirely a number, or does not fit, keeps the current volume, and a step up from
    // kMax stays there.
    for (const Case& c :
         {Case{"up", 98, 103}, Case{"down", 3, -2}, Case{"up", -1, 4}, Case{"down", -1, -6}, Case{"50", 7, 50},
          Case{"+25", 7, 25}, Case{"-3", 7, -3}, Case{"130", 7, 130}, Case{"abc", 42, 42}, Case{"", 42, 42},
          Case{" 50", 42, 42}, Case{"Up", 42, 42}, Case{"99999999999", 42, 42}, Case{"up", kMax, kMax}}) {
        SCOPED_TRACE(testing::Message() << "vol:" << c.rest << " at " << c.current);
        EXPECT_EQ(requested_volume(c.rest, c.current), c.requested);
    }
}

TEST(QuotedForLog, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(quoted_for_log("Radio 1"), "\"Radio 1\"");
    EXPECT_EQ(quoted_for_log("Say \"hi\" \\ bye"), "\"Say \\\"hi\\\" \\\\ bye\"");
    EXPECT_EQ(quoted_for_log("a\nb\tc\x01"), "\"a\\nb\\tc\\u{1}\"");
    EXPECT_EQ(quoted_for_log("Kids' <Songs> & Café"), "\"Kids' <Songs> & Café\"");
}

}  // namespace
}  // namespace trellin::app
