#include "platform/linux/icon_pixmap.h"

#include <gtest/gtest.h>

namespace trellin::platform::linux_shell {
namespace {

Image two_pixels() {
    // An opaque red pixel, then a half-transparent green one.
    return Image{2, 1, {0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x80}};
}

TEST(IconPixmap, TemplateKeepsAlphaAndDrawsInLightGrey) {
    auto pixmap = to_icon_pixmap(two_pixels(), true);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->width, 2);
    EXPECT_EQ(pixmap->height, 1);
    EXPECT_EQ(pixmap->argb, (std::vector<std::uint8_t>{0xFF, 0xDC, 0xDC, 0xDC, 0x80, 0xDC, 0xDC, 0xDC}));
}

TEST(IconPixmap, ColourImageBecomesNetworkOrderArgb) {
    auto pixmap = to_icon_pixmap(two_pixels(), false);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->argb, (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0xFF, 0x00}));
}

TEST(IconPixmap, FullyTransparentPixelsStayTransparent) {
    auto pixmap = to_icon_pixmap(Image{1, 1, {0x12, 0x34, 0x56, 0x00}}, true);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->argb[0], 0x00);
}

TEST(IconPixmap, RejectsMismatchedBuffers) {
    struct Case {
        Image image;
        const char* why;
    } cases[] = {
        {Image{2, 2, std::vector<std::uint8_t>(15)}, "one byte short"},
        {Image{2, 2, std::vector<std::uint8_t>(17)}, "one byte over"},
        {Image{0, 4, {}}, "no width"},
        {Image{-1, 1, std::vector<std::uint8_t>(4)}, "negative width"},
        {Image{100000, 1, {}}, "absurd width"},
    };
    for (const auto& c : cases) {
        auto pixmap = to_icon_pixmap(c.image, true);
        EXPECT_FALSE(pixmap) << c.why;
    }
}

}  // namespace
}  // namespace trellin::platform::linux_shell
