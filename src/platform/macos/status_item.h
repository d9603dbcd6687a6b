#pragma once
// The status item's button as this shell drives it: image, title, tooltip and
// its clicks (status_click.h tells them apart). The button is reached through a protocol so that the
// Debian tests hand in a stand-in (GNUstep's status item is a placeholder).
#import <AppKit/AppKit.h>

#include "platform/macos/objc_memory.h"
#include "platform/macos/status_click.h"
#include "platform/shell.h"

#include <functional>
#include <optional>
#include <string>

// What this shell calls on NSStatusBarButton.
@protocol TRStatusButton <NSObject>
- (void)setImage:(NSImage*)image;
- (void)setTitle:(NSString*)title;
- (void)setToolTip:(NSString*)toolTip;
- (void)setTarget:(id)target;
- (void)setAction:(SEL)action;
- (NSInteger)sendActionOn:(NSEventMask)mask;
- (void)setImagePosition:(NSCellImagePosition)imagePosition;
- (void)performClick:(id)sender;
- (NSWindow*)window;
@end

@interface NSStatusBarButton (TRStatusButton) <TRStatusButton>
@end

// Receives the button's action for a C++ handler, with what the click that
// sent it means.
@interface TRButtonTarget : NSObject {
    std::function<void(trellin::platform::macos::StatusClick)> clicked_;
}
- (void)setClicked:(std::function<void(trellin::platform::macos::StatusClick)>)clicked;
- (void)handleClick:(id)sender;
@end

namespace trellin::platform::macos {

// The menu bar's height in points is half the tray images' pixels: the
// core's 44 x 44 images are the @2x representation of a 22 x 22 pt image.
inline constexpr double status_image_scale = 2.0;

// An image for the menu bar: one bitmap representation of `image` (straight
// alpha), sized at 1/status_image_scale of its pixels. A template image is
// drawn by AppKit in the menu bar's own colours from its alpha alone.
// Autoreleased; nil for an empty or inconsistent image.
NSImage* status_image(const Image& image, bool template_image);

class StatusItem {
public:
    // Main thread. `template_images` holds for every image it is given later.
    StatusItem(NSObject<TRStatusButton>* button, bool template_images);

    Result<> set_image(const Image& image);
    void set_title(const std::string& title);  // empty: none
    void set_tooltip(const std::string& tooltip);
    // The button sends its action on either mouse button's release; `clicked`
    // hears what each click means (never StatusClick::none).
    void set_click_handler(std::function<void(StatusClick)> clicked);
    // Shows `menu` from the item as a click on it would (main thread; returns
    // once the menu has closed). The item keeps no menu: the next click
    // reaches the click handler again.
    void show_menu(NSStatusItem* item, NSMenu* menu);
    // The number of the window that holds the button; nullopt without one.
    std::optional<NSInteger> window_number() const;

private:
    Strong<NSObject<TRStatusButton>> button_;
    Strong<TRButtonTarget> target_;
    bool template_images_;
};

}  // namespace trellin::platform::macos
