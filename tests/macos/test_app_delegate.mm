// The application's delegate and main menu as AppKit calls them.
#import <AppKit/AppKit.h>

#include "platform/macos/app_delegate.h"
#include "platform/macos/gnustep_compat.h"
#include "platform/macos/main_menu.h"
#include "platform/macos/menu_renderer.h"
#include "platform/macos/ns_text.h"
#include "platform/macos/objc_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace trellin::platform::macos {
namespace {

TEST(AppDelegate, ReopeningShowsAndTerminatingStopsOnce) {
    int reopened = 0;
    int stopped = 0;
    Strong<TRAppDelegate> delegate(TR_AUTORELEASE([[TRAppDelegate alloc] initWithReopened:[&] { ++reopened; }
        terminating:[&] { ++stopped; }]));
    EXPECT_FALSE([delegate.get() applicationShouldHandleReopen:NSApp hasVisibleWindows:NO]);
    EXPECT_FALSE([delegate.get() applicationShouldHandleReopen:NSApp hasVisibleWindows:YES]);
    EXPECT_EQ(reopened, 2);
    // The session ending may ask again after a cancelled logout: the core stops once.
    EXPECT_EQ([delegate.get() applicationShouldTerminate:NSApp], NSTerminateNow);
    EXPECT_EQ([delegate.get() applicationShouldTerminate:NSApp], NSTerminateNow);
    EXPECT_EQ(stopped, 1);
}

TEST(MainMenu, QuitCloseAndCopyByTheirKeys) {
    int quits = 0;
    MenuActions actions;
    actions.quit = [&] { ++quits; };
    Strong<TRMenuTarget> target(TR_AUTORELEASE([[TRMenuTarget alloc] initWithActions:actions]));
    Strong<NSMenu> menu(make_main_menu(target.get(), @selector(handleQuit:)));
    struct Expected {
        std::string key;
        SEL action;
        bool ours;  // sent to our target, else to the first responder
    } expected[] = {
        {"q", @selector(handleQuit:), true}, {"w", @selector(performClose:), false}, {"c", @selector(copy:), false}};
    ASSERT_EQ([menu.get() numberOfItems], 3);
    for (NSInteger i = 0; i < 3; ++i) {
        NSMenu* submenu = [[menu.get() itemAtIndex:i] submenu];
        ASSERT_NE(submenu, nil);
        ASSERT_EQ([submenu numberOfItems], 1);
        NSMenuItem* item = [submenu itemAtIndex:0];
        const Expected& e = expected[i];
        EXPECT_EQ(std_text([item keyEquivalent]), e.key);
        EXPECT_EQ([item keyEquivalentModifierMask] & NSEventModifierFlagCommand,
                  static_cast<NSUInteger>(NSEventModifierFlagCommand));
        EXPECT_TRUE(sel_isEqual([item action], e.action)) << e.key;
        EXPECT_EQ([item target], e.ours ? (id)target.get() : nil) << e.key;
    }
    [[[menu.get() itemAtIndex:0] submenu] performActionForItemAtIndex:0];
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace trellin::platform::macos
