#pragma once
// The AppKit calls this shell makes that GNUstep 0.29 does not declare,
// declared exactly as Apple documents them, so that the Debian build checks
// every other call against GNUstep's headers. macOS declares them itself.
#import <AppKit/AppKit.h>

#ifdef GNUSTEP
@interface NSStatusItem (TrellinAppleDeclarations)
- (NSStatusBarButton*)button;
@end

@interface NSImage (TrellinAppleDeclarations)
- (void)setTemplate:(BOOL)isTemplate;
- (BOOL)isTemplate;
@end

@interface NSEvent (TrellinAppleDeclarations)
- (CGFloat)scrollingDeltaY;
@end

@interface NSApplication (TrellinAppleDeclarations)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
@end

// Named this way since macOS 10.12; GNUstep knows the older name.
static const NSEventType NSEventTypeApplicationDefined = NSApplicationDefined;
#endif
