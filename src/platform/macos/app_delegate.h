#pragma once
// The application's delegate: opening the app again while it runs (Finder,
// Spotlight, the Dock) and the system ending it (logout, restart, shutdown).
#import <AppKit/AppKit.h>

#include <functional>

// NSApp does not retain its delegate: keep this one as long as the loop runs.
@interface TRAppDelegate : NSObject <NSApplicationDelegate> {
    std::function<void()> reopened_;
    std::function<void()> terminating_;
}
// `reopened` runs for each reopen event; `terminating` runs once AppKit is
// about to end the process (terminate:), before it does.
- (id)initWithReopened:(std::function<void()>)reopened terminating:(std::function<void()>)terminating;
@end
