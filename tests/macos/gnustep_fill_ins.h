#pragma once
// Declares what gnustep_fill_ins.mm adds to GNUstep for the tests.
#import <AppKit/AppKit.h>

@interface NSImage (TrellinTestFillIns)
- (void)setTemplate:(BOOL)isTemplate;
- (BOOL)isTemplate;
@end

@interface NSEvent (TrellinTestFillIns)
- (CGFloat)scrollingDeltaY;
@end
