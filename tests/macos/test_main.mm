// The tests' entry: AppKit's menus need the shared application (and a
// display: the lane runs this under Xvfb).
#import <AppKit/AppKit.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    @autoreleasepool {
        [NSApplication sharedApplication];
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
}
