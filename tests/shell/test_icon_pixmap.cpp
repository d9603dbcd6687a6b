/*
 * Checks the conversion of an RGBA image into the ARGB bytes of a tray pixmap. A template image
 * counts by its alpha alone and comes out as a glyph colour with an outline colour around it;
 * other images keep their colours. The helpers build small images with known pixels and read
 * single pixels back.
 */
#include "platform/linux/icon_pixmap.h"

#include <gtest/gtest.h>

namespace trellin::platform::linux_shell {
namespace {

Image two_pixels() {
    // An opaque red pixel, then a half-transparent green one.
    return Image{2, 1, {0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x80}};
}

// A 44x44 template with one opaque pixel at (22, 22).
Image one_dot() {
    Image image{44, 44, std::vector<std::uint8_t>(44 * 44 * 4, 0)};
    // Rows come first and a pixel has four bytes with alpha last: (22 * 44 + 22) * 4 + 3 = 3963.
    image.rgba[(22 * 44 + 22) * 4 + 3] = 0xFF;
    return image;
}

// Returns the four bytes A, R, G, B of one pixel. The coordinates are not checked, so they must
// lie inside the pixmap.
std::vector<std::uint8_t> pixel(const IconPixmap& pixmap, int x, int y) {
    auto at = pixmap.argb.begin() + (static_cast<std::ptrdiff_t>(y) * pixmap.width + x) * 4;
    return {at, at + 4};
}

TEST(IconPixmap, TemplateIsADarkGlyphInALightOutline) {
    auto pixmap = to_icon_pixmap(one_dot(), true);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->width, 44);
    EXPECT_EQ(pixmap->height, 44);
    const std::vector<std::uint8_t> glyph{0xFF, template_glyph[0], template_glyph[1], template_glyph[2]};
    const std::vector<std::uint8_t> rim{0xFF, template_outline[0], template_outline[1], template_outline[2]};
    EXPECT_EQ(pixel(*pixmap, 22, 22), glyph);
    struct Case {
        int x, y;
        std::uint8_t alpha;
        const char* where;
    } cases[] = {
        {23, 22, 0xFF, "next to the drawing"}, {24, 22, 0xFF, "two pixels away"}, {22, 20, 0xFF, "two pixels above"},
        {25, 22, 0x00, "beyond the outline"},  {0, 0, 0x00, "far away"},
    };
    for (const auto& c : cases) {
        auto px = pixel(*pixmap, c.x, c.y);
        EXPECT_EQ(px[0], c.alpha) << c.where;
        // Where alpha is zero the colour does not show, so it is not compared.
        if (c.alpha) {
            EXPECT_EQ(px, rim) << c.where;
        }
    }
}

TEST(IconPixmap, TemplateOutlineScalesWithTheImage) {
    // Twice 44 doubles the outline from two pixels to four: x = 48 is four from the dot and
    // covered, x = 50 is six away and clear.
    Image big{88, 88, std::vector<std::uint8_t>(88 * 88 * 4, 0)};
    big.rgba[(44 * 88 + 44) * 4 + 3] = 0xFF;
    auto pixmap = to_icon_pixmap(big, true);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixel(*pixmap, 48, 44)[0], 0xFF) << "four pixels away at twice the size";
    EXPECT_EQ(pixel(*pixmap, 50, 44)[0], 0x00);
}

TEST(IconPixmap, HalfTransparentTemplatePixelMixesGlyphOverOutline) {
    Image image = one_dot();
    image.rgba[(22 * 44 + 22) * 4 + 3] = 0x80;
    auto pixmap = to_icon_pixmap(image, true);
    ASSERT_TRUE(pixmap);
    auto px = pixel(*pixmap, 22, 22);
    // With 128 for both layers: 128 + 127 * 128 / 255 = 191.75, rounded to 192, which is 0xC0.
    EXPECT_EQ(px[0], 0xC0) << "half the glyph over a half-covered outline: three quarters";
    EXPECT_GT(px[1], template_glyph[0]);
    EXPECT_LT(px[1], template_outline[0]);
}

TEST(IconPixmap, ColourImageBecomesNetworkOrderArgb) {
    auto pixmap = to_icon_pixmap(two_pixels(), false);
    ASSERT_TRUE(pixmap);
    // Alpha moves from last to first. The green stays 0xFF beside alpha 0x80, so colours are not
    // multiplied by alpha.
    EXPECT_EQ(pixmap->argb, (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0xFF, 0x00}));
}

TEST(IconPixmap, FullyTransparentPixelsStayTransparent) {
    auto pixmap = to_icon_pixmap(Image{1, 1, {0x12, 0x34, 0x56, 0x00}}, true);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->argb[0], 0x00);
    pixmap = to_icon_pixmap(Image{1, 1, {0x12, 0x34, 0x56, 0x00}}, false);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->argb[0], 0x00);
}

TEST(IconPixmap, RejectsMismatchedBuffers) {
    // A 2x2 image needs exactly 16 bytes. For width 0 the empty buffer does match the size, so the
    // width itself has to be refused.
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
