#include "platform/macos/status_item.h"

#include "platform/macos/gnustep_compat.h"
#include "platform/macos/ns_text.h"

#include <cstring>
#include <utility>

@implementation NSStatusBarButton (TRStatusButton)
@end

@implementation TRButtonTarget

- (void)setClicked:(std::function<void()>)clicked {
    clicked_ = std::move(clicked);
}

- (void)handleLeftClick:(id)sender {
    (void)sender;
    if (clicked_) clicked_();
}

@end

namespace trellin::platform::macos {

NSImage* status_image(const Image& image, bool template_image) {
    if (image.width <= 0 || image.height <= 0) return nil;
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    if (image.rgba.size() != row * static_cast<std::size_t>(image.height)) return nil;

    NSBitmapImageRep* pixels = TR_AUTORELEASE([[NSBitmapImageRep alloc]
        initWithBitmapDataPlanes:NULL
                      pixelsWide:image.width
                      pixelsHigh:image.height
                   bitsPerSample:8
                 samplesPerPixel:4
                        hasAlpha:YES
                        isPlanar:NO
                  colorSpaceName:NSDeviceRGBColorSpace
                    bitmapFormat:NSAlphaNonpremultipliedBitmapFormat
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
    : button_(button), target_(TR_AUTORELEASE([[TRButtonTarget alloc] init])), template_images_(template_images) {}

Result<> StatusItem::set_image(const Image& image) {
    NSImage* picture = status_image(image, template_images_);
    if (picture == nil) return fail("the status item's image has no pixels");
    [button_.get() setImage:picture];
    return {};
}

void StatusItem::set_title(const std::string& title) {
    [button_.get() setTitle:ns_text(title)];
}

void StatusItem::set_tooltip(const std::string& tooltip) {
    [button_.get() setToolTip:tooltip.empty() ? nil : ns_text(tooltip)];
}

void StatusItem::set_left_click(std::function<void()> clicked) {
    [target_.get() setClicked:std::move(clicked)];
    [button_.get() setTarget:target_.get()];
    [button_.get() setAction:@selector(handleLeftClick:)];
}

std::optional<NSInteger> StatusItem::window_number() const {
    NSWindow* window = [button_.get() window];
    if (window == nil) return std::nullopt;
    return [window windowNumber];
}

}  // namespace trellin::platform::macos
