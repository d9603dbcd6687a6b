// A status bar for the shell under GNUstep, whose own is a placeholder that
// makes no items: each item's button sits in a window of its own, and a
// click on it while the item has a menu shows that menu (records it) instead
// of sending the button's action, as AppKit's status items do.
#import <AppKit/AppKit.h>

#include "macos/stand_ins/stand_ins.h"
#include "platform/macos/gnustep_compat.h"
#include "platform/macos/objc_memory.h"

using trellin::platform::macos::Strong;

@class TRStandInStatusItem;

@interface TRStandInStatusBarButton : NSStatusBarButton {
    TRStandInStatusItem* item_;  // not retained: the item holds the button
}
- (void)setItem:(TRStandInStatusItem*)item;
@end

@interface TRStandInStatusItem : NSStatusItem {
    Strong<TRStandInStatusBarButton> button_;
    Strong<NSWindow> window_;
    Strong<NSMenu> menu_;
}
@end

@implementation TRStandInStatusBarButton
- (void)setItem:(TRStandInStatusItem*)item {
    item_ = item;
}
- (void)performClick:(id)sender {
    NSMenu* menu = [item_ menu];
    if (menu == nil) {
        [super performClick:sender];
        return;
    }
    trellin::platform::macos::stand_in::record().menus_shown.push_back(menu);
    if (trellin::platform::macos::stand_in::record().while_menu_open) {
        trellin::platform::macos::stand_in::record().while_menu_open(menu);
    }
}
@end

@implementation TRStandInStatusItem
- (id)init {
    self = [super init];
    if (self != nil) {
        window_.reset(TR_AUTORELEASE([[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 60, 22)
                                                                 styleMask:NSWindowStyleMaskBorderless
                                                                   backing:NSBackingStoreBuffered
                                                                     defer:NO]));
        button_.reset(TR_AUTORELEASE([[TRStandInStatusBarButton alloc] initWithFrame:NSMakeRect(0, 0, 60, 22)]));
        [button_.get() setItem:self];
        [window_.get() setContentView:button_.get()];
    }
    return self;
}
- (NSStatusBarButton*)button {
    return button_.get();
}
- (NSMenu*)menu {
    return menu_.get();
}
- (void)setMenu:(NSMenu*)menu {
    menu_.reset(menu);
}
@end

// GNUstep's own are replaced on purpose: there is no system status bar, and
// it would make and remove nothing.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wobjc-protocol-method-implementation"
@implementation NSStatusBar (TrellinStandIn)
+ (NSStatusBar*)systemStatusBar {
    static NSStatusBar* bar = [[NSStatusBar alloc] init];  // for the whole run
    return bar;
}
- (NSStatusItem*)statusItemWithLength:(CGFloat)length {
    (void)length;
    TRStandInStatusItem* item = TR_AUTORELEASE([[TRStandInStatusItem alloc] init]);
    trellin::platform::macos::stand_in::record().status_items.push_back(item);
    return item;
}
- (void)removeStatusItem:(NSStatusItem*)item {
    (void)item;
}
@end
#pragma clang diagnostic pop
