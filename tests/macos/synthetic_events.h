#pragma once
// Events as the tests synthesize them for AppKit.
#import <AppKit/AppKit.h>

#include "platform/macos/gnustep_compat.h"

#include <gtest/gtest.h>

namespace trellin::platform::macos::test {

// Makes `event` the application's current event, as the run loop does
// before it hands the event to a control.
inline void make_current(NSEvent* event) {
    [NSApp postEvent:event atStart:YES];
    NSEvent* fetched = [NSApp nextEventMatchingMask:NSEventMaskAny
                                          untilDate:[NSDate distantPast]
                                             inMode:NSDefaultRunLoopMode
                                            dequeue:YES];
    ASSERT_EQ(fetched, event);
    ASSERT_EQ([NSApp currentEvent], event);
}

inline NSEvent* mouse_event(NSEventType type, NSEventModifierFlags modifiers, NSInteger window = 0) {
    return [NSEvent mouseEventWithType:type
                              location:NSMakePoint(5, 5)
                         modifierFlags:modifiers
                             timestamp:0
                          windowNumber:window
                               context:nil
                           eventNumber:0
                            clickCount:1
                              pressure:0];
}

#ifdef GNUSTEP
// A wheel's event (lines, the device's own direction), with GNUstep's own
// constructor.
inline NSEvent* scroll_event(NSInteger window, double delta_y) {
    return [NSEvent mouseEventWithType:NSEventTypeScrollWheel
                              location:NSMakePoint(5, 5)
                         modifierFlags:0
                             timestamp:0
                          windowNumber:window
                               context:nil
                           eventNumber:0
                            clickCount:0
                              pressure:0
                          buttonNumber:0
                                deltaX:0
                                deltaY:delta_y
                                deltaZ:0];
}
#endif

}  // namespace trellin::platform::macos::test
