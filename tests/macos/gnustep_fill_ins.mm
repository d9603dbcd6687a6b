// What GNUstep 0.29 lacks of the AppKit calls the shell makes, filled in for
// the tests only (this file is never built on a Mac): the template flag of an
// image, of a scroll event what a wheel on a Mac without natural scrolling
// sends (GNUstep's plain delta, in lines, not inverted), and the application's
// activation policy (GNUstep has no Dock to keep an app out of).
#import <AppKit/AppKit.h>

#include "platform/macos/gnustep_compat.h"

#include <set>

namespace {
// Images are compared by address: every test image is alive while it is asked.
std::set<const void*>& template_images() {
    static std::set<const void*> images;
    return images;
}
}  // namespace

@implementation NSImage (TrellinTestFillIns)
- (void)setTemplate:(BOOL)isTemplate {
    if (isTemplate) {
        template_images().insert((__bridge const void*)self);
    } else {
        template_images().erase((__bridge const void*)self);
    }
}
- (BOOL)isTemplate {
    return template_images().count((__bridge const void*)self) ? YES : NO;
}
@end

@implementation NSEvent (TrellinTestFillIns)
- (CGFloat)scrollingDeltaY {
    return [self deltaY];
}
- (BOOL)hasPreciseScrollingDeltas {
    return NO;
}
- (BOOL)isDirectionInvertedFromDevice {
    return NO;
}
@end

@implementation NSApplication (TrellinTestFillIns)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy {
    (void)activationPolicy;
    return YES;
}
@end
