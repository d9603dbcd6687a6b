#include "platform/macos/status_item.h"

#include "platform/macos/gnustep_compat.h"
#include "platform/macos/ns_text.h"

#include <cstring>
#include <utility>

@implementation NSStatusBarButton (TRStatusButton)
@end

@implementation TRButtonTarget

- (void)setClicked:(std::function<void(trellin::platform::macos::StatusClick)>)clicked {
    clicked_ = std::move(clicked);
}

- (void)handleClick:(id)sender {
    (void)sender;
    using trellin::platform::macos::StatusClick;
    // https://developer.apple.com/documentation/appkit/nsapplication/currentevent
    const StatusClick click = trellin::platform::macos::classify_status_click([NSApp currentEvent]);
    if (click != StatusClick::none && clicked_) clicked_(click);
}

@end

namespace trellin::platform::macos {

NSImage* status_image(const Image& image, bool template_image) {
    if (image.width <= 0 || image.height <= 0) return nil;
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    if (image.rgba.size() != row * static_cast<std::size_t>(image.height)) return nil;

    NSBitmapImageRep* pixels =
        TR_AUTORELEASE([[NSBitmapImageRep alloc] initWithBitmapDataPlanes:NULL
                                                               pixelsWide:image.width
                                                               pixelsHigh:image.height
                                                            bitsPerSample:8
                                                          samplesPerPixel:4
                                                                 hasAlpha:YES
                                                                 isPlanar:NO
                                                           colorSpaceName:NSDeviceRGBColorSpace
                                                             bitmapFormat:NSBitmapFormatAlphaNonpremultiplied
                                                              bytesPerRow:static_cast<NSInteger>(row)
                                                             bitsPerPixel:32]);
    if (pixels == nil || [pixels bitmapData] == NULL) return nil;
    std::memcpy([pixels bitmapData], image.rgba.data(), image.rgba.size());

    NSSize points = NSMakeSize(image.width / status_image_scale, image.height / status_image_scale);
    [pixels setSize:points];
    NSImage* result = TR_AUTORELEASE([[NSImage alloc] initWithSize:points]);
    [result addRepresentation:pixels];
    [result setTemplate:template_image ? YES : NO];
    return result;
}

StatusItem::StatusItem(NSObject<TRStatusButton>* button, bool template_images)
    : button_(button), target_(TR_AUTORELEASE([[TRButtonTarget alloc] init])), template_images_(template_images) {
    // The title stands beside the image, not over it.
    // https://developer.apple.com/documentation/appkit/nsbutton/imageposition
    [button_.get() setImagePosition:NSImageLeading];
}

Result<> StatusItem::set_image(const Image& image) {
    NSImage* picture = status_image(image, template_images_);
    if (picture == nil) return fail("the status item's image has no pixels");
    [button_.get() setImage:picture];
    return {};
}

void StatusItem::set_title(const std::string& title) { [button_.get() setTitle:ns_text(title)]; }

void StatusItem::set_tooltip(const std::string& tooltip) {
    [button_.get() setToolTip:tooltip.empty() ? nil : ns_text(tooltip)];
}

void StatusItem::set_click_handler(std::function<void(StatusClick)> clicked) {
    [target_.get() setClicked:std::move(clicked)];
    [button_.get() setTarget:target_.get()];
    [button_.get() setAction:@selector(handleClick:)];
    // https://developer.apple.com/documentation/appkit/nscontrol/sendaction(on:)
    [button_.get() sendActionOn:status_click_mask()];
}

void StatusItem::show_menu(NSStatusItem* item, NSMenu* menu) {
    // With a menu set, a click on the item opens it instead of sending the
    // action; the click is made here, and tracking the menu returns once it
    // has closed. https://developer.apple.com/documentation/appkit/nsstatusitem/menu
    [item setMenu:menu];
    [button_.get() performClick:nil];
    [item setMenu:nil];
}

std::optional<NSInteger> StatusItem::window_number() const {
    NSWindow* window = [button_.get() window];
    if (window == nil) return std::nullopt;
    // https://developer.apple.com/documentation/appkit/nswindow/windownumber:
    // 0 or less while the window has no window device.
    NSInteger number = [window windowNumber];
    if (number <= 0) return std::nullopt;
    return number;
}

}  // namespace trellin::platform::macos
