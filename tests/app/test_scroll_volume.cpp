/*
 * Feeds sequences of scroll deltas to a fresh accumulator per case and checks, after each delta,
 * the whole steps returned and the remainder carried into the next. A step is worth 5.0, fractions
 * truncate toward zero, and the sign flips unless `invert` is set.
 */
#include "app/commands/scroll_volume.h"

#include <gtest/gtest.h>

#include <limits>

namespace trellin::app {
namespace {

TEST(ScrollAccumulator, StepsAndRemainder) {
    struct Event {
        double delta;
        bool invert;
        int steps;
        double remainder;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"two small deltas make one step down", {{3.0, false, 0, -3.0}, {3.0, false, -1, -1.0}}},
        {"a large delta gives several steps", {{12.0, true, 2, 2.0}}},
        {"one notch up raises by one", {{-5.0, false, 1, 0.0}}},
        {"direction change cancels", {{3.0, true, 0, 3.0}, {-4.0, true, 0, -1.0}, {-4.0, true, -1, 0.0}}},
        {"remainder keeps its sign", {{-7.5, true, -1, -2.5}}},
        {"not a number is ignored",
         {{2.0, true, 0, 2.0}, {std::numeric_limits<double>::quiet_NaN(), true, 0, 2.0}, {3.0, true, 1, 0.0}}},
        {"infinity is ignored", {{std::numeric_limits<double>::infinity(), false, 0, 0.0}}},
        {"a huge delta saturates and resets", {{1e300, true, 1000, 0.0}, {-1e300, true, -1000, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollAccumulator acc;
        // Order matters, because the events share `acc`: inverted, 3.0 then -4.0 leaves -1.0, and
        // another -4.0 makes -5.0, one step down.
        for (const Event& e : c.events) {
            EXPECT_EQ(acc.add(e.delta, e.invert), e.steps);
            EXPECT_DOUBLE_EQ(acc.remainder(), e.remainder);
        }
    }
}

}  // namespace
}  // namespace trellin::app
