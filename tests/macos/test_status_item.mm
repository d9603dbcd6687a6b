// The status item's button as the shell drives it, through a stand-in button
// (GNUstep's status item is a placeholder): template images at half their
// pixels, titles, the clicks.
#import <AppKit/AppKit.h>

#include "macos/synthetic_events.h"
#include "platform/macos/gnustep_compat.h"
#include "platform/macos/ns_text.h"
#include "platform/macos/status_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Records what the shell set on the button.
@interface TRFakeButton : NSObject <TRStatusButton> {
    trellin::platform::macos::Strong<NSImage> image_;
    std::string title_;
    std::string tooltip_;
    trellin::platform::macos::Strong<NSWindow> window_;
    id target_;
    SEL action_;
    NSInteger action_mask_;
    NSCellImagePosition image_position_;
}
- (NSImage*)image;
- (const std::string&)titleText;
- (const std::string&)tooltipText;
- (void)setWindow:(NSWindow*)window;
- (NSInteger)actionMask;
- (NSCellImagePosition)imagePosition;
- (void)click;
@end

@implementation TRFakeButton
- (void)setImage:(NSImage*)image {
    image_.reset(image);
}
- (void)setTitle:(NSString*)title {
    title_ = trellin::platform::macos::std_text(title);
}
- (void)setToolTip:(NSString*)toolTip {
    tooltip_ = trellin::platform::macos::std_text(toolTip);
}
- (void)setTarget:(id)target {
    target_ = target;
}
- (void)setAction:(SEL)action {
    action_ = action;
}
- (NSInteger)sendActionOn:(NSEventMask)mask {
    NSInteger before = action_mask_;
    action_mask_ = static_cast<NSInteger>(mask);
    return before;
}
- (void)setImagePosition:(NSCellImagePosition)imagePosition {
    image_position_ = imagePosition;
}
- (void)performClick:(id)sender {
    [self click];
}
- (NSInteger)actionMask {
    return action_mask_;
}
- (NSCellImagePosition)imagePosition {
    return image_position_;
}
- (NSWindow*)window {
    return window_.get();
}
- (NSImage*)image {
    return image_.get();
}
- (const std::string&)titleText {
    return title_;
}
- (const std::string&)tooltipText {
    return tooltip_;
}
- (void)setWindow:(NSWindow*)window {
    window_.reset(window);
}
- (void)click {
    [NSApp sendAction:action_ to:target_ from:self];
}
@end

namespace trellin::platform::macos {
namespace {

using test::make_current;
using test::mouse_event;

// A 44 x 44 drawing whose alpha varies across the image, as the tray's do.
Image tray_image(int size = 44) {
    Image image{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4), ""};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint8_t* px = &image.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            px[0] = px[1] = px[2] = 0;
            px[3] = static_cast<std::uint8_t>((x * 5 + y) & 0xFF);
        }
    }
    return image;
}

class StatusItemTest : public ::testing::Test {
protected:
    StatusItemTest() : button_(TR_AUTORELEASE([[TRFakeButton alloc] init])) {}
    TRFakeButton* button() const { return button_.get(); }
    Strong<TRFakeButton> button_;
};

TEST_F(StatusItemTest, EveryImageIsATemplateAtHalfItsPixels) {
    StatusItem item(button(), true);
    for (int round = 0; round < 3; ++round) {  // creation's mode holds for later images
        ASSERT_TRUE(item.set_image(tray_image()));
        NSImage* image = [button() image];
        ASSERT_NE(image, nil);
        EXPECT_TRUE([image isTemplate]);
        EXPECT_EQ([image size].width, 22.0);
        EXPECT_EQ([image size].height, 22.0);
        NSArray* reps = [image representations];
        ASSERT_EQ([reps count], 1u);
        NSBitmapImageRep* rep = [reps objectAtIndex:0];
        EXPECT_EQ([rep pixelsWide], 44);
        EXPECT_EQ([rep pixelsHigh], 44);
        EXPECT_EQ([rep size].width, 22.0);
        EXPECT_EQ([rep bitmapFormat] & NSBitmapFormatAlphaNonpremultiplied, NSBitmapFormatAlphaNonpremultiplied);
        // The alpha channel, which alone draws a template image, arrives unchanged.
        const Image expected = tray_image();
        EXPECT_EQ(std::vector<std::uint8_t>([rep bitmapData], [rep bitmapData] + expected.rgba.size()), expected.rgba);
    }
}

TEST_F(StatusItemTest, ImagesAreNotTemplatesWhenCreatedSo) {
    StatusItem item(button(), false);
    ASSERT_TRUE(item.set_image(tray_image()));
    EXPECT_FALSE([[button() image] isTemplate]);
}

TEST_F(StatusItemTest, AnImageWithoutPixelsIsRefusedAndTheOldOneStays) {
    StatusItem item(button(), true);
    ASSERT_TRUE(item.set_image(tray_image()));
    NSImage* before = [button() image];
    Image short_of_pixels = tray_image();
    short_of_pixels.rgba.pop_back();
    for (const Image& bad : {Image{}, short_of_pixels, Image{-4, 4, {}, ""}}) {
        EXPECT_FALSE(item.set_image(bad));
        EXPECT_EQ([button() image], before);
    }
}

TEST_F(StatusItemTest, TitleAndTooltip) {
    StatusItem item(button(), true);
    item.set_title("Kitchen 35%");
    EXPECT_EQ([button() titleText], "Kitchen 35%");
    item.set_title("");
    EXPECT_EQ([button() titleText], "");
    item.set_tooltip("Kitchen\nBlue in Green — Miles Davis");
    EXPECT_EQ([button() tooltipText], "Kitchen\nBlue in Green — Miles Davis");
}

TEST_F(StatusItemTest, TheImageStandsBesideTheTitle) {
    StatusItem item(button(), true);
    EXPECT_EQ([button() imagePosition], NSImageLeading);
}

TEST_F(StatusItemTest, EachClickThroughTheButtonsActionSaysWhatItMeans) {
    StatusItem item(button(), true);
    std::vector<StatusClick> clicks;
    item.set_click_handler([&](StatusClick click) { clicks.push_back(click); });
    EXPECT_EQ(static_cast<NSEventMask>([button() actionMask]), NSEventMaskLeftMouseUp | NSEventMaskRightMouseUp);
    make_current(mouse_event(NSEventTypeLeftMouseUp, 0));
    [button() click];
    make_current(mouse_event(NSEventTypeRightMouseUp, 0));
    [button() click];
    make_current(mouse_event(NSEventTypeLeftMouseUp, NSEventModifierFlagControl));
    [button() click];
    EXPECT_EQ(clicks, (std::vector<StatusClick>{StatusClick::play_pause, StatusClick::menu, StatusClick::menu}));
}

TEST_F(StatusItemTest, WindowNumberOfTheButtonsWindow) {
    StatusItem item(button(), true);
    EXPECT_FALSE(item.window_number());
    NSWindow* window = TR_AUTORELEASE([[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 40, 22)
                                                                  styleMask:NSWindowStyleMaskBorderless
                                                                    backing:NSBackingStoreBuffered
                                                                      defer:NO]);
    [button() setWindow:window];
    ASSERT_TRUE(item.window_number());
    EXPECT_EQ(*item.window_number(), [window windowNumber]);
}

}  // namespace
}  // namespace trellin::platform::macos
