#include "platform/macos/app_delegate.h"

#include <utility>

@implementation TRAppDelegate

- (id)initWithReopened:(std::function<void()>)reopened terminating:(std::function<void()>)terminating {
    self = [super init];
    if (self != nil) {
        reopened_ = std::move(reopened);
        terminating_ = std::move(terminating);
    }
    return self;
}

// A second launch of a running app reaches the running copy as this event,
// not as a second process.
// https://developer.apple.com/documentation/appkit/nsapplicationdelegate/applicationshouldhandlereopen(_:hasvisiblewindows:)
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag {
    (void)sender;
    (void)flag;
    if (reopened_) reopened_();
    return NO;  // handled here: AppKit has nothing more to do
}

// Logout and shutdown end the app through terminate:, which exits the
// process once this returns NSTerminateNow; the core stops first.
// https://developer.apple.com/documentation/appkit/nsapplicationdelegate/applicationshouldterminate(_:)
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
    (void)sender;
    std::function<void()> terminating = std::move(terminating_);
    if (terminating) terminating();
    return NSTerminateNow;
}

@end
