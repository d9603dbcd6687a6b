// Tasks posted from the core's worker threads run on the main run loop, in
// the order they were posted.
#import <Foundation/Foundation.h>

#include "platform/macos/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace trellin::platform::macos {
namespace {

// Turns the main run loop until `done` or the deadline (a guard against a
// lost task, never a wait the test relies on).
template <class Done>
void run_main_loop_until(Done done) {
    NSDate* deadline = [NSDate dateWithTimeIntervalSinceNow:10.0];
    while (!done() && [deadline timeIntervalSinceNow] > 0) {
        @autoreleasepool {
            [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode
                                     beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.05]];
        }
    }
}

TEST(MainThread, TasksFromAnotherThreadRunOnTheMainLoopInOrder) {
    ASSERT_TRUE(on_main_thread());
    constexpr int count = 200;
    std::vector<int> ran;  // touched on the main thread only
    std::atomic<int> off_main{0};
    std::thread worker([&] {
        EXPECT_FALSE(on_main_thread());
        for (int i = 0; i < count; ++i) {
            post_to_main_loop([&ran, &off_main, i] {
                if (!on_main_thread()) ++off_main;
                ran.push_back(i);
            });
        }
    });
    worker.join();
    EXPECT_TRUE(ran.empty());  // nothing runs before the loop turns
    run_main_loop_until([&] { return ran.size() == count; });
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(off_main.load(), 0);
}

}  // namespace
}  // namespace trellin::platform::macos
