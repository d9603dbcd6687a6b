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
- (BOOL)hasPreciseScrollingDeltas;
- (BOOL)isDirectionInvertedFromDevice;
@end

@interface NSApplication (TrellinAppleDeclarations)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
@end

@interface NSApplication (TrellinAppleDeclarationsSince14)
// https://developer.apple.com/documentation/appkit/nsapplication/activate()
- (void)activate;
@end

// Named this way since macOS 10.12; GNUstep knows the older names, of the
// same values.
static const NSEventType NSEventTypeApplicationDefined = NSApplicationDefined;
static const NSEventType NSEventTypeLeftMouseDown = NSLeftMouseDown;
static const NSEventType NSEventTypeLeftMouseUp = NSLeftMouseUp;
static const NSEventType NSEventTypeRightMouseDown = NSRightMouseDown;
static const NSEventType NSEventTypeRightMouseUp = NSRightMouseUp;
static const NSEventType NSEventTypeKeyDown = NSKeyDown;
static const NSEventType NSEventTypeScrollWheel = NSScrollWheel;
static const NSEventMask NSEventMaskLeftMouseUp = NSLeftMouseUpMask;
static const NSEventMask NSEventMaskRightMouseUp = NSRightMouseUpMask;
static const NSEventMask NSEventMaskAny = NSAnyEventMask;
static const NSEventModifierFlags NSEventModifierFlagControl = NSControlKeyMask;
static const NSEventModifierFlags NSEventModifierFlagShift = NSShiftKeyMask;
static const NSEventModifierFlags NSEventModifierFlagCommand = NSCommandKeyMask;
static const NSBitmapFormat NSBitmapFormatAlphaNonpremultiplied = NSAlphaNonpremultipliedBitmapFormat;
// https://developer.apple.com/documentation/appkit/nscontrol/imageposition/imageleading
// (macOS 10.12): 7 in Apple's NSCellImagePosition, which GNUstep ends at 6.
static const NSCellImagePosition NSImageLeading = static_cast<NSCellImagePosition>(7);
#endif
