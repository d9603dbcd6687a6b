#pragma once
// The AppKit calls of the Apple-only files that take a block, and those of
// macOS 14 that GNUstep lacks (ahead of each such file: -include).
#import <AppKit/AppKit.h>

@interface NSEvent (AppleBlockMonitors)
// https://developer.apple.com/documentation/appkit/nsevent/addlocalmonitorforevents(matching:handler:)
+ (id)addLocalMonitorForEventsMatchingMask:(NSEventMask)mask handler:(NSEvent* (^)(NSEvent* event))block;
@end

// https://developer.apple.com/documentation/appkit/nsevent/eventtypemask/scrollwheel
// (macOS 10.12; GNUstep knows the older name, of the same value).
static const NSEventMask NSEventMaskScrollWheel = NSScrollWheelMask;

@interface NSApplication (AppleActivationSince14)
// https://developer.apple.com/documentation/appkit/nsapplication/activate()
- (void)activate;
// https://developer.apple.com/documentation/appkit/nsapplication/yieldactivation(to:)
- (void)yieldActivationToApplication:(NSRunningApplication*)application;
@end
